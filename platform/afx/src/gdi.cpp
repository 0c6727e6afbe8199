/*
 * Implements font and bitmap handles as heap objects whose addresses are kept in a registry of
 * live handles. Creation ends in Register, look-ups go through Checked, and DeleteObject takes an
 * object off the registry before freeing it. One mutex guards the registry but not the objects, so
 * a pointer from AfxFontOf or AfxGetBitmapPixels is valid only until its handle is deleted.
 * CGdiObject, CFont and CBitmap wrap a single handle on top of these functions.
 */
#include <cstring>
#include <cwchar>
#include <mutex>
#include <unordered_set>

#include "afx/bmp.h"
#include "gdi_object.h"

namespace {

// Live handles, so that a deleted or foreign handle is refused instead of followed. Never destroyed:
// objects may be released from other libraries' finalisers.
std::mutex& g_lock = *new std::mutex;
std::unordered_set<const HGDIOBJ__*>& Live() {
    static auto* live = new std::unordered_set<const HGDIOBJ__*>;
    return *live;
}

HGDIOBJ Register(HGDIOBJ__* object) {
    std::lock_guard<std::mutex> lock(g_lock);
    Live().insert(object);
    return object;
}

// Looks the handle up by address without dereferencing it, so a null or deleted handle gives null.
// The lock ends on return, so callers must keep the handle from being deleted while they use the
// result.
HGDIOBJ__* Checked(HGDIOBJ h) {
    std::lock_guard<std::mutex> lock(g_lock);
    return Live().count(h) ? h : nullptr;
}

LOGFONT StockFont(LONG height, LONG width, BYTE pitchAndFamily, const wchar_t* face) {
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = ANSI_CHARSET;
    lf.lfPitchAndFamily = pitchAndFamily;
    // lf starts zeroed, so copying at most LF_FACESIZE - 1 characters leaves the name terminated.
    std::wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return lf;
}

HGDIOBJ MakeStockFont(const LOGFONT& lf) {
    auto* object = new HGDIOBJ__(HGDIOBJ__::Kind::Font);
    object->stock = true;
    object->font = lf;
    return Register(object);
}

} // namespace

const LOGFONT* AfxFontOf(HGDIOBJ h) {
    HGDIOBJ__* object = Checked(h);
    return object != nullptr && object->kind == HGDIOBJ__::Kind::Font ? &object->font : nullptr;
}

HGDIOBJ GetStockObject(int index) {
    // Made once, on first use, and kept for the life of the process.
    static const HGDIOBJ ansiFixed = MakeStockFont(StockFont(12, 9, FIXED_PITCH | FF_MODERN, L"Courier"));
    static const HGDIOBJ ansiVar =
        MakeStockFont(StockFont(12, 9, VARIABLE_PITCH | FF_SWISS, L"MS Sans Serif"));
    static const HGDIOBJ system = MakeStockFont(StockFont(16, 7, VARIABLE_PITCH | FF_SWISS, L"System"));
    static const HGDIOBJ systemFixed = MakeStockFont(StockFont(16, 8, FIXED_PITCH | FF_MODERN, L"Fixedsys"));
    // Some indexes share a handle, so comparing handles cannot tell OEM_FIXED_FONT from
    // ANSI_FIXED_FONT.
    switch (index) {
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
        return ansiFixed;
    case ANSI_VAR_FONT:
    case DEFAULT_GUI_FONT:
        return ansiVar;
    case SYSTEM_FONT:
        return system;
    case SYSTEM_FIXED_FONT:
        return systemFixed;
    default:
        return nullptr;
    }
}

// Returns the number of bytes copied, at most the size of the structure; a smaller cb receives
// only its leading bytes.
int GetObject(HGDIOBJ h, int cb, void* pv) {
    HGDIOBJ__* object = Checked(h);
    if (object == nullptr || cb <= 0 || pv == nullptr)
        return 0;
    if (object->kind == HGDIOBJ__::Kind::Font) {
        int n = cb < (int)sizeof(LOGFONT) ? cb : (int)sizeof(LOGFONT);
        std::memcpy(pv, &object->font, (size_t)n);
        return n;
    }
    BITMAP bm{};
    bm.bmWidth = object->bitmap.width;
    bm.bmHeight = object->bitmap.height;
    bm.bmPlanes = 1;
    bm.bmBitsPixel = (WORD)object->bitmap.bitsPerPixel;
    // Rows are padded to 16 bits: 3 pixels at 24 bits are 72 bits, which round up to 5 words, or
    // 10 bytes.
    bm.bmWidthBytes = ((bm.bmWidth * bm.bmBitsPixel + 15) / 16) * 2;
    int n = cb < (int)sizeof(BITMAP) ? cb : (int)sizeof(BITMAP);
    std::memcpy(pv, &bm, (size_t)n);
    return n;
}

BOOL DeleteObject(HGDIOBJ h) {
    // Held across the test, the erase and the delete, so two threads cannot both free one handle.
    // Checked is not used here because it would lock the same non-recursive mutex again.
    std::lock_guard<std::mutex> lock(g_lock);
    if (!Live().count(h))
        return FALSE;
    // Stock objects report success but stay alive, since GetStockObject keeps returning the same
    // handles.
    if (!h->stock) {
        Live().erase(h);
        delete h;
    }
    return TRUE;
}

HFONT CreateFontIndirect(const LOGFONT* lplf) {
    if (lplf == nullptr)
        return nullptr;
    auto* object = new HGDIOBJ__(HGDIOBJ__::Kind::Font);
    object->font = *lplf;
    object->font.lfFaceName[LF_FACESIZE - 1] = L'\0'; // a name that fills the field is cut, not overrun
    return Register(object);
}

HBITMAP LoadBitmap(HINSTANCE hInstance, LPCTSTR name) {
    const AFX_RESOURCE* resource = AfxFindModuleResource(hInstance, name, RT_BITMAP);
    if (resource == nullptr)
        return nullptr;
    auto* object = new HGDIOBJ__(HGDIOBJ__::Kind::Bitmap);
    // The object is not registered yet, so a failed decode can delete it directly.
    if (!AfxDecodeBmp(resource->data, resource->size, object->bitmap)) {
        delete object;
        return nullptr;
    }
    return Register(object);
}

const AFX_BITMAP_PIXELS* AfxGetBitmapPixels(HBITMAP h) {
    HGDIOBJ__* object = Checked(h);
    return object != nullptr && object->kind == HGDIOBJ__::Kind::Bitmap ? &object->bitmap : nullptr;
}

// Takes a handle only when none is held. Refusing null is what turns a failed creation into FALSE
// in the wrappers.
BOOL CGdiObject::Attach(HGDIOBJ hObject) {
    if (hObject == nullptr || m_hObject != nullptr)
        return FALSE;
    m_hObject = hObject;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ h = m_hObject;
    m_hObject = nullptr;
    return h;
}

BOOL CGdiObject::DeleteObject() {
    if (m_hObject == nullptr)
        return FALSE;
    // Detach runs first, so the wrapper ends up empty even if the global function refuses the
    // handle.
    return ::DeleteObject(Detach());
}

BOOL CFont::CreateFontIndirect(const LOGFONT* lpLogFont) {
    return Attach(::CreateFontIndirect(lpLogFont));
}

BOOL CBitmap::LoadBitmap(UINT nIDResource) {
    return LoadBitmap(MAKEINTRESOURCE(nIDResource));
}

BOOL CBitmap::LoadBitmap(LPCTSTR lpszResourceName) {
    // Tested before loading, because a bitmap that Attach refused would have no owner.
    if (m_hObject != nullptr)
        return FALSE;
    HINSTANCE hInstance = AfxFindResourceHandle(lpszResourceName, RT_BITMAP);
    return Attach(::LoadBitmap(hInstance, lpszResourceName));
}
