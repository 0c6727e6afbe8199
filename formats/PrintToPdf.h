// Printing as the command line and the viewer do it: confirming the print dialog prints to a PDF file.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "afx/printdlg.h"

namespace msnav::formats {

// For as long as the object lives (print hosts are per thread), the engine's print dialog prints to
// the PDF file at path; the previous print host comes back afterwards. When pageDone is given, it is
// called with the number of pages finished after each page.
class PrintToPdf {
public:
    explicit PrintToPdf(const std::string& path, std::function<void(long long pages)> pageDone = {});
    ~PrintToPdf() { AfxSetPrintHost(std::move(m_previous)); }
    PrintToPdf(const PrintToPdf&) = delete;
    PrintToPdf& operator=(const PrintToPdf&) = delete;

private:
    AFX_PRINT_HOST m_previous;
};

} // namespace msnav::formats
