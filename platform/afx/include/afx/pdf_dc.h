// A printer device context that renders its pages into a PDF file.
//
// Device units are the printer's dots: a page of horzRes by vertRes dots at dpiX by dpiY dots per
// inch (A4 at 300 dots per inch unless said otherwise). Fixed-pitch fonts are drawn in DejaVu Sans
// Mono, others in DejaVu Sans. The file is written beside the target and renamed into place when
// the document ends, so an abandoned or failed job leaves no partial file; StartDoc fails when the
// file cannot be written. Pages of rules and ASCII text in one font are written directly, in the bytes
// cairo gives them; anything else is drawn through cairo.
#pragma once

#include "afx/dc.h"

struct AFX_PDF_PAGE {
    int horzRes = 2480;
    int vertRes = 3508;
    int dpiX = 300;
    int dpiY = 300;
    // false: every page is drawn through cairo (the reference the directly written pages match).
    bool writeTextPagesDirectly = true;
};

HDC AfxCreatePdfDC(const CString& path, const AFX_PDF_PAGE& page = AFX_PDF_PAGE());
