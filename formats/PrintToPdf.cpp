/*
 * Replaces the print host with one that prints to a PDF file and, on request, counts the pages as
 * they end. The host is built first and then installed by the constructor, which keeps the
 * displaced host for the destructor to put back. With a callback, the host's device creator is
 * wrapped so that the DC it hands out forwards each call to the PDF device.
 */
#include "formats/PrintToPdf.h"

#include <memory>

namespace msnav::formats {

namespace {

// A printer device in front of another that counts the pages as they end and passes every call on.
class PageCountingDevice : public CDCBackend {
public:
    // The backend pointer is borrowed from the inner DC, so that DC has to outlive every forwarded
    // call; the destructor is what deletes it.
    PageCountingDevice(HDC inner, std::function<void(long long)> pageDone)
        : m_inner(inner), m_device(AfxGetDCBackend(inner)), m_pageDone(std::move(pageDone)) {}
    ~PageCountingDevice() override { ::DeleteDC(m_inner); }
    PageCountingDevice(const PageCountingDevice&) = delete;
    PageCountingDevice& operator=(const PageCountingDevice&) = delete;

    int GetDeviceCaps(int nIndex) override { return m_device->GetDeviceCaps(nIndex); }
    TEXTMETRIC GetTextMetrics(const LOGFONT& font) override { return m_device->GetTextMetrics(font); }
    int StartDoc(const DOCINFO& info) override { return m_device->StartDoc(info); }
    int StartPage() override { return m_device->StartPage(); }
    int EndPage() override {
        const int result = m_device->EndPage();
        // A page whose end fails is not counted. The count is raised before the call, so the first
        // page reports 1.
        if (result > 0)
            m_pageDone(++m_pages);
        return result;
    }
    int EndDoc() override { return m_device->EndDoc(); }
    int AbortDoc() override { return m_device->AbortDoc(); }
    void Line(const POINT& from, const POINT& to) override { m_device->Line(from, to); }
    void Text(int x, int y, UINT align, const LOGFONT& font, const wchar_t* text, int count) override {
        m_device->Text(x, y, align, font, text, count);
    }
    void OnMoveTo(int x, int y) override { m_device->OnMoveTo(x, y); }
    void OnSetTextAlign(UINT align) override { m_device->OnSetTextAlign(align); }
    void OnSelectFont(const LOGFONT& font) override { m_device->OnSelectFont(font); }

private:
    HDC m_inner;
    CDCBackend* m_device;
    std::function<void(long long)> m_pageDone;
    long long m_pages = 0;
};

AFX_PRINT_HOST PdfHost(const std::string& path, std::function<void(long long)> pageDone) {
    AFX_PRINT_HOST pdf = AfxPrintToPdfHost(AfxPathToCString(path));
    // An empty callback must not reach the counting device, since calling an empty std::function
    // throws.
    if (!pageDone)
        return pdf;
    AFX_PRINT_HOST counting = pdf;
    // The original creator is captured apart because this assignment replaces the copy's own. Each
    // DC gets its own copy of the callback and counts from 1 again.
    counting.createPrinterDC = [make = pdf.createPrinterDC, pageDone = std::move(pageDone)]() -> HDC {
        HDC inner = make ? make() : nullptr;
        // The counting device calls through the backend unchecked, so a DC without one is handed
        // back unwrapped.
        if (inner == nullptr || AfxGetDCBackend(inner) == nullptr)
            return inner;
        return AfxCreateDC(std::make_unique<PageCountingDevice>(inner, pageDone));
    };
    return counting;
}

} // namespace

PrintToPdf::PrintToPdf(const std::string& path, std::function<void(long long pages)> pageDone)
    : m_previous(AfxSetPrintHost(PdfHost(path, std::move(pageDone)))) {}

} // namespace msnav::formats
