/*
 * Runs the print dialog through a per-thread host made of callbacks. DoModal asks the host's
 * confirm callback first and creates the printer DC only if it agrees.
 */
#include "afx/printdlg.h"

namespace {
thread_local AFX_PRINT_HOST t_host;
}

// Hands back the former host so that the caller can restore it.
AFX_PRINT_HOST AfxSetPrintHost(AFX_PRINT_HOST host) {
    AFX_PRINT_HOST previous = std::move(t_host);
    t_host = std::move(host);
    return previous;
}

AFX_PRINT_HOST AfxPrintToPdfHost(const CString& path, const AFX_PDF_PAGE& page) {
    return {[](const PRINTDLG&) { return true; }, [path, page] { return AfxCreatePdfDC(path, page); }};
}

AFX_PRINT_HOST AfxPrintCancelHost() {
    // An empty host has no confirm callback, which DoModal treats as a cancel.
    return {};
}

CPrintDialog::CPrintDialog(BOOL bPrintSetupOnly, DWORD dwFlags, CWnd* pParentWnd) : m_pd{} {
    m_pd.lStructSize = (DWORD)sizeof(PRINTDLG);
    m_pd.hwndOwner = pParentWnd != nullptr ? pParentWnd->GetSafeHwnd() : nullptr;
    m_pd.Flags = dwFlags | (bPrintSetupOnly ? PD_PRINTSETUP : PD_RETURNDC);
    m_pd.nCopies = 1;
}

INT_PTR CPrintDialog::DoModal() {
    if (!t_host.confirm || !t_host.confirm(m_pd))
        return IDCANCEL;
    // PD_PRINTSETUP wins if both flags are set. A null DC still ends in IDOK, so callers must test
    // GetPrinterDC.
    if ((m_pd.Flags & PD_RETURNDC) && !(m_pd.Flags & PD_PRINTSETUP))
        CreatePrinterDC();
    return IDOK;
}

HDC CPrintDialog::GetPrinterDC() const {
    return m_pd.hDC;
}

HDC CPrintDialog::CreatePrinterDC() {
    m_pd.hDC = t_host.createPrinterDC ? t_host.createPrinterDC() : nullptr;
    return m_pd.hDC;
}
