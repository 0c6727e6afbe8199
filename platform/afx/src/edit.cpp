/*
 * Splits an edit control's text into lines and answers line queries from the result. Create and
 * SetWindowText rebuild m_lines, a table of offsets and lengths into m_text, so its entries hold
 * only while m_text stays as it was at the last split. The queries need a window and an index
 * within the table.
 */
#include "afx/edit.h"

#include <algorithm>

BOOL CEdit::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    if (!CreateChild(dwStyle, rect, pParentWnd, nID))
        return FALSE;
    SplitLines();
    return TRUE;
}

void CEdit::SetWindowText(LPCTSTR lpszString) {
    CWnd::SetWindowText(lpszString != nullptr ? lpszString : L"");
    SplitLines();
}

// Only a CR LF pair ends a line, and its two characters belong to neither neighbour. With
// ES_MULTILINE, "ab\r\nc" gives {0, 2} and {4, 1}; empty text still gives one line, {0, 0}.
void CEdit::SplitLines() {
    m_lines.clear();
    const int length = m_text.GetLength();
    const wchar_t* text = m_text.GetString();
    int start = 0;
    if (GetStyle() & ES_MULTILINE) {
        for (int i = 0; i + 1 < length; ++i)
            if (text[i] == L'\r' && text[i + 1] == L'\n') {
                m_lines.push_back({start, i - start});
                start = i + 2;
                ++i;
            }
    }
    m_lines.push_back({start, length - start});
}

int CEdit::GetLineCount() const {
    return GetSafeHwnd() != nullptr ? (int)m_lines.size() : 0;
}

int CEdit::GetLine(int nIndex, LPTSTR lpszBuffer, int nMaxLength) const {
    if (GetSafeHwnd() == nullptr || lpszBuffer == nullptr || nMaxLength <= 0 || nIndex < 0 ||
        nIndex >= (int)m_lines.size())
        return 0;
    const Line& line = m_lines[(size_t)nIndex];
    const int count = std::min(line.length, nMaxLength);
    // No terminating null is added, so the caller must rely on the returned count.
    std::copy_n(m_text.GetString() + line.start, count, lpszBuffer);
    return count;
}

int CEdit::GetLine(int nIndex, LPTSTR lpszBuffer) const {
    if (lpszBuffer == nullptr)
        return 0;
    // The caller passes the buffer's capacity in its first element, which is read before the copy
    // overwrites it.
    return GetLine(nIndex, lpszBuffer, (int)(WORD)lpszBuffer[0]);
}

int CEdit::LineIndex(int nLine) const {
    if (GetSafeHwnd() == nullptr || nLine < 0 || nLine >= (int)m_lines.size())
        return -1;
    return m_lines[(size_t)nLine].start;
}

int CEdit::LineLength(int nLine) const {
    if (GetSafeHwnd() == nullptr || nLine < 0 || nLine >= (int)m_lines.size())
        return 0;
    return m_lines[(size_t)nLine].length;
}
