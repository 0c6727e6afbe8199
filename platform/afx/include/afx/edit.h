// CEdit: the edit control as a line store.
//
// A multi-line control splits its text at each "\r\n"; the line count therefore includes the empty
// line after a final line break, and an empty text is one empty line. Lines are never wrapped: the
// stand-in shows no text, so it behaves as a control with a horizontal scroll bar. A control that is
// not multi-line holds its whole text as one line.
#pragma once

#include <vector>

#include "afx/window.h"

#define ES_LEFT 0x0000u
#define ES_MULTILINE 0x0004u
#define ES_AUTOVSCROLL 0x0040u
#define ES_AUTOHSCROLL 0x0080u
#define ES_READONLY 0x0800u
#define ES_WANTRETURN 0x1000u

class CEdit : public CWnd {
public:
    // Creates the control as a child of pParentWnd; fails without a parent window.
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    // Replaces the control's text (the lines follow this text only).
    void SetWindowText(LPCTSTR lpszString);

    // Number of lines; 0 when the control has no window.
    int GetLineCount() const;
    // Copies at most nMaxLength characters of line nIndex into the buffer, without a terminating
    // zero, and returns the number copied: 0 for a line that does not exist.
    int GetLine(int nIndex, LPTSTR lpszBuffer, int nMaxLength) const;
    // As above, the buffer's capacity read from its first character (a WORD), as the control's
    // message takes it.
    int GetLine(int nIndex, LPTSTR lpszBuffer) const;
    // Character index of the start of a line, or -1; length of a line, 0 when it does not exist.
    int LineIndex(int nLine) const;
    int LineLength(int nLine) const;

private:
    struct Line {
        int start;
        int length;
    };
    void SplitLines();

    std::vector<Line> m_lines{{0, 0}};
};
