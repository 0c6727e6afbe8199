// CPrintDialog: the standard print dialog.
//
// Stand-in: nothing is shown. The host decides, per thread, what showing a dialog means
// (AfxSetPrintHost): whether the user confirms it, and the printer's device context that a
// confirmed dialog returns. Without a host every dialog is cancelled.
#pragma once

#include <cstdint>
#include <functional>

#include "afx/dc.h"
#include "afx/pdf_dc.h"
#include "afx/window.h"

typedef std::intptr_t INT_PTR;

#ifndef IDOK
#define IDOK 1
#define IDCANCEL 2
#endif

#define PD_ALLPAGES 0x00000000u
#define PD_SELECTION 0x00000001u
#define PD_PAGENUMS 0x00000002u
#define PD_NOSELECTION 0x00000004u
#define PD_NOPAGENUMS 0x00000008u
#define PD_COLLATE 0x00000010u
#define PD_PRINTTOFILE 0x00000020u
#define PD_PRINTSETUP 0x00000040u
#define PD_NOWARNING 0x00000080u
#define PD_RETURNDC 0x00000100u
#define PD_RETURNIC 0x00000200u
#define PD_RETURNDEFAULT 0x00000400u
#define PD_USEDEVMODECOPIES 0x00040000u
#define PD_USEDEVMODECOPIESANDCOLLATE 0x00040000u
#define PD_DISABLEPRINTTOFILE 0x00080000u
#define PD_HIDEPRINTTOFILE 0x00100000u

struct PRINTDLG {
    DWORD lStructSize;
    HWND hwndOwner;
    HDC hDC;
    DWORD Flags;
    WORD nFromPage;
    WORD nToPage;
    WORD nMinPage;
    WORD nMaxPage;
    WORD nCopies;
};

// What the host makes of a print dialog.
struct AFX_PRINT_HOST {
    // Whether the user confirms the dialog shown with these settings; none: cancelled.
    std::function<bool(const PRINTDLG& shown)> confirm;
    // The device context of the chosen printer; none: no printer.
    std::function<HDC()> createPrinterDC;
};

// Sets the calling thread's print host; returns the one it replaces.
AFX_PRINT_HOST AfxSetPrintHost(AFX_PRINT_HOST host);
// Hosts: confirm and print to a PDF file, or cancel every dialog.
AFX_PRINT_HOST AfxPrintToPdfHost(const CString& path, const AFX_PDF_PAGE& page = AFX_PDF_PAGE());
AFX_PRINT_HOST AfxPrintCancelHost();

class CPrintDialog {
public:
    explicit CPrintDialog(BOOL bPrintSetupOnly,
                          DWORD dwFlags = PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS |
                                          PD_HIDEPRINTTOFILE | PD_NOSELECTION,
                          CWnd* pParentWnd = nullptr);
    virtual ~CPrintDialog() = default;
    CPrintDialog(const CPrintDialog&) = delete;
    CPrintDialog& operator=(const CPrintDialog&) = delete;

    // IDOK when the host confirms; a dialog that returns a device context (not a print-setup
    // dialog) then holds the printer's context in m_pd.hDC, which the caller deletes.
    virtual INT_PTR DoModal();
    HDC GetPrinterDC() const;
    // A new context for the chosen printer, also stored in m_pd.hDC; the caller deletes it.
    HDC CreatePrinterDC();

    PRINTDLG m_pd;
};
