// Printing the tree's text summary: a fixed-pitch font sized to the page, rules at the top and the
// bottom of every page, and the page number on the top rule.
#include "afx/dc.h"
#include "afx/edit.h"
#include "afx/gdi.h"
#include "afx/printdlg.h"
#include "engine/MSnData.h"

namespace {
constexpr UINT kLineStoreId = 20000;
constexpr int kMaxPrintedLine = 255;
constexpr int kLinesPerFontHeight = 60; // the character height is a sixtieth of the usable height
const wchar_t kDocumentName[] = L"MSn Experiment Summary";
} // namespace

void CMSnData::PrintTree(CWnd* pParentWnd, CString strTitle) {
    CString strText = strTitle + L"\r\n";
    CreateTreeOutput(strText);

    // A hidden multi-line control splits the text into lines and serves them while printing; with a
    // horizontal scroll bar it does not wrap.
    CEdit lineStore;
    if (!lineStore.Create(ES_MULTILINE | WS_DISABLED | WS_HSCROLL | WS_VSCROLL, CRect(0, 0, 100, 100),
                          pParentWnd, kLineStoreId))
        return;
    lineStore.SetWindowText(strText);

    CPrintDialog dialog(
        FALSE, PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE | PD_NOSELECTION,
        pParentWnd);
    if (dialog.DoModal() != IDOK)
        return;
    CDC dc; // releases the printer's context on every way out
    if (!dc.Attach(dialog.GetPrinterDC()))
        return;

    const int W = dc.GetDeviceCaps(HORZRES), H = dc.GetDeviceCaps(VERTRES);
    const int Rx = dc.GetDeviceCaps(LOGPIXELSX), Ry = dc.GetDeviceCaps(LOGPIXELSY);
    const int U = H - (5 * Ry) / 4;

    LOGFONT logFont;
    if (::GetObject(::GetStockObject(ANSI_FIXED_FONT), (int)sizeof(LOGFONT), &logFont) !=
        (int)sizeof(LOGFONT))
        return;
    logFont.lfHeight = -(U / kLinesPerFontHeight);
    logFont.lfWidth = 0;
    CFont font;
    if (!font.CreateFontIndirect(&logFont))
        return;
    CFont* pOldFont = dc.SelectObject(&font);
    TEXTMETRIC metrics;
    dc.GetTextMetrics(&metrics);
    const int h = (int)metrics.tmHeight, a = (int)metrics.tmAveCharWidth;

    // A page that cannot hold one line between its rules (usable height below the line height, as
    // on a page less than one and a quarter inch high) could only show text written over the
    // bottom rule or off the paper, so such a device gets no job at all rather than pages of
    // misplaced lines; this also keeps the page count from dividing by zero.
    const int L = h > 0 ? U / h : 0;
    if (L < 1) {
        dc.SelectObject(pOldFont);
        return;
    }
    const int X = Rx + 2 * a;
    const int N = lineStore.GetLineCount();
    const int P = N / L + (N % L != 0 ? 1 : 0);

    DOCINFO info{(int)sizeof(DOCINFO), kDocumentName, nullptr, nullptr, 0};
    if (dc.StartDoc(&info) <= 0) {
        dc.SelectObject(pOldFont);
        return;
    }

    int k = 0; // the running line number, across pages
    for (int p = 0; p < P; ++p) {
        if (dc.StartPage() <= 0)
            break; // the document ends with the pages printed so far
        const int y1 = Ry / 2, x1 = Rx, x2 = W - Rx / 2;
        dc.MoveTo(x1, y1);
        dc.LineTo(x2, y1);
        const int y2 = (int)((H - y1) - 0.02 * Rx);
        dc.MoveTo(x1, y2);
        dc.LineTo(x2, y2);

        CString pageNumber;
        pageNumber.Format(L"Page %d of %d", p + 1, P);
        dc.SetTextAlign(TA_BOTTOM | TA_RIGHT);
        dc.TextOut(x2, y1, pageNumber);

        dc.SetTextAlign(TA_BOTTOM | TA_LEFT);
        int y = (3 * Ry) / 4;
        for (int i = 0; i < L; ++i) {
            wchar_t line[kMaxPrintedLine + 1];
            const int length = lineStore.GetLine(k, line, kMaxPrintedLine);
            line[length] = L'\0';
            dc.TextOut(X, y, line, length);
            y += h;
            ++k;
        }
        dc.EndPage();
    }
    dc.EndDoc();
    dc.SelectObject(pOldFont);
    font.DeleteObject();
    dc.DeleteDC();
}
