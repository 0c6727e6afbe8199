/*
 * Holds the drawing state of each device context and passes drawing and document calls on to the
 * backend the context owns. A handle is entered in a process-wide set when created, and calls look
 * it up there first, so an unknown or deleted handle yields a failure value. CDC owns the handle
 * attached to it and deletes it on destruction unless Detach has released it. The lock covers the
 * set alone, so a context must not be deleted while another thread is using it.
 */
#include "afx/dc.h"

#include <mutex>
#include <unordered_set>

#include "gdi_object.h"

struct HDC__ {
    std::unique_ptr<CDCBackend> device;
    CPoint position;
    UINT align = TA_LEFT | TA_TOP;
    // Kept to be handed back by the next SelectObject; metrics and text use the copy in font.
    CFont* selectedFont = nullptr;
    LOGFONT font{};
};

namespace {

// The mutex and the set are never destroyed, so contexts deleted by static destructors at exit can
// still use them.
std::mutex& g_lock = *new std::mutex;
std::unordered_set<const HDC__*>& Live() {
    static auto* live = new std::unordered_set<const HDC__*>;
    return *live;
}

// Compares the pointer without dereferencing it, so a stale handle can be passed in.
HDC__* Checked(HDC h) {
    std::lock_guard<std::mutex> lock(g_lock);
    return Live().count(h) ? h : nullptr;
}

// The font a new context starts with; a process-wide object, like the stock font it wraps.
CFont* DefaultFont() {
    static CFont* font = [] {
        auto* f = new CFont;
        f->Attach(GetStockObject(SYSTEM_FONT));
        return f;
    }();
    return font;
}

} // namespace

// Takes ownership of the backend. The handle is registered last, once its fields are set. The
// backend gets no OnSelectFont for the starting font; it sees that font as an argument of
// GetTextMetrics and Text.
HDC AfxCreateDC(std::unique_ptr<CDCBackend> device) {
    if (device == nullptr)
        return nullptr;
    auto* dc = new HDC__;
    dc->device = std::move(device);
    dc->selectedFont = DefaultFont();
    dc->font = *AfxFontOf(DefaultFont()->GetSafeHandle());
    std::lock_guard<std::mutex> lock(g_lock);
    Live().insert(dc);
    return dc;
}

CDCBackend* AfxGetDCBackend(HDC hDC) {
    HDC__* dc = Checked(hDC);
    return dc != nullptr ? dc->device.get() : nullptr;
}

BOOL DeleteDC(HDC hDC) {
    {
        // Erasing under the lock lets just one of two competing calls go on to delete. The lock is
        // released before the delete, so the backend's destructor runs without holding it.
        std::lock_guard<std::mutex> lock(g_lock);
        if (!Live().erase(hDC))
            return FALSE;
    }
    delete hDC; // the device finishes or abandons its output as it goes
    return TRUE;
}

CDC::~CDC() {
    DeleteDC();
}

BOOL CDC::Attach(HDC hDC) {
    // An occupied CDC refuses a second handle, since overwriting the first would leak it.
    if (m_hDC != nullptr || Checked(hDC) == nullptr)
        return FALSE;
    m_hDC = hDC;
    return TRUE;
}

HDC CDC::Detach() {
    HDC h = m_hDC;
    m_hDC = nullptr;
    return h;
}

BOOL CDC::DeleteDC() {
    if (m_hDC == nullptr)
        return FALSE;
    // Detaching first clears m_hDC, so a repeated call or the destructor finds nothing to delete.
    return ::DeleteDC(Detach());
}

int CDC::GetDeviceCaps(int nIndex) const {
    HDC__* dc = Checked(m_hDC);
    return dc != nullptr ? dc->device->GetDeviceCaps(nIndex) : 0;
}

// Returns the font it replaces so the caller can select it again later; on failure the current
// font stays.
CFont* CDC::SelectObject(CFont* pFont) {
    HDC__* dc = Checked(m_hDC);
    const LOGFONT* font = pFont != nullptr ? AfxFontOf(pFont->GetSafeHandle()) : nullptr;
    if (dc == nullptr || font == nullptr)
        return nullptr;
    CFont* previous = dc->selectedFont;
    dc->selectedFont = pFont;
    dc->font = *font; // kept by value: the context never follows a deleted font
    dc->device->OnSelectFont(dc->font);
    return previous;
}

BOOL CDC::GetTextMetrics(LPTEXTMETRIC lpMetrics) const {
    HDC__* dc = Checked(m_hDC);
    if (dc == nullptr || lpMetrics == nullptr)
        return FALSE;
    *lpMetrics = dc->device->GetTextMetrics(dc->font);
    return TRUE;
}

// Returns the old position; an invalid context gives (0, 0), which is also where a new one starts.
CPoint CDC::MoveTo(int x, int y) {
    HDC__* dc = Checked(m_hDC);
    if (dc == nullptr)
        return CPoint();
    CPoint previous = dc->position;
    dc->position = CPoint(x, y);
    dc->device->OnMoveTo(x, y);
    return previous;
}

BOOL CDC::LineTo(int x, int y) {
    HDC__* dc = Checked(m_hDC);
    if (dc == nullptr)
        return FALSE;
    dc->device->Line(dc->position, CPoint(x, y));
    // The end becomes the next start: after MoveTo(0, 0) and LineTo(10, 0), LineTo(10, 5) draws
    // from (10, 0).
    dc->position = CPoint(x, y);
    return TRUE;
}

UINT CDC::SetTextAlign(UINT nFlags) {
    HDC__* dc = Checked(m_hDC);
    if (dc == nullptr)
        return (UINT)-1; // GDI_ERROR
    UINT previous = dc->align;
    dc->align = nFlags;
    dc->device->OnSetTextAlign(nFlags);
    return previous;
}

UINT CDC::GetTextAlign() const {
    HDC__* dc = Checked(m_hDC);
    return dc != nullptr ? dc->align : (UINT)-1;
}

BOOL CDC::TextOut(int x, int y, LPCTSTR lpszString, int nCount) {
    HDC__* dc = Checked(m_hDC);
    // Null text is accepted with a zero count and reaches the backend as an empty string.
    // Otherwise the caller must supply nCount readable characters.
    if (dc == nullptr || nCount < 0 || (lpszString == nullptr && nCount > 0))
        return FALSE;
    dc->device->Text(x, y, dc->align, dc->font, lpszString != nullptr ? lpszString : L"", nCount);
    return TRUE;
}

int CDC::StartDoc(LPDOCINFO lpDocInfo) {
    HDC__* dc = Checked(m_hDC);
    if (dc == nullptr || lpDocInfo == nullptr)
        return SP_ERROR;
    return dc->device->StartDoc(*lpDocInfo);
}

int CDC::StartDoc(LPCTSTR lpszDocName) {
    // This structure lives only for the call, so a backend must copy what it needs later.
    DOCINFO info{(int)sizeof(DOCINFO), lpszDocName, nullptr, nullptr, 0};
    return StartDoc(&info);
}

// The order of document and page calls is not checked here; that is left to the backend.
int CDC::StartPage() {
    HDC__* dc = Checked(m_hDC);
    return dc != nullptr ? dc->device->StartPage() : SP_ERROR;
}

int CDC::EndPage() {
    HDC__* dc = Checked(m_hDC);
    return dc != nullptr ? dc->device->EndPage() : SP_ERROR;
}

int CDC::EndDoc() {
    HDC__* dc = Checked(m_hDC);
    return dc != nullptr ? dc->device->EndDoc() : SP_ERROR;
}

// The context stays registered after an abort and still has to be deleted.
int CDC::AbortDoc() {
    HDC__* dc = Checked(m_hDC);
    return dc != nullptr ? dc->device->AbortDoc() : SP_ERROR;
}
