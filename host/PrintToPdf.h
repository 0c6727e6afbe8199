// Printing as the command line and the viewer do it: confirming the print dialog prints to a PDF file.
#pragma once

#include <string>
#include <utility>

#include "afx/printdlg.h"

namespace msnav::host {

// For as long as the object lives (print hosts are per thread), the engine's print dialog prints to
// the PDF file at path; the previous print host comes back afterwards.
class PrintToPdf {
public:
    explicit PrintToPdf(const std::string& path)
        : m_previous(AfxSetPrintHost(AfxPrintToPdfHost(CString(path.c_str())))) {}
    ~PrintToPdf() { AfxSetPrintHost(std::move(m_previous)); }
    PrintToPdf(const PrintToPdf&) = delete;
    PrintToPdf& operator=(const PrintToPdf&) = delete;

private:
    AFX_PRINT_HOST m_previous;
};

} // namespace msnav::host
