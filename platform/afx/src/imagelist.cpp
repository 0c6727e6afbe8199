/*
 * Keeps an image list as decoded pixels in one heap-allocated _IMAGELIST, owned through
 * m_hImageList. Create must come before Add, which cuts a bitmap strip into cells of cx by cy;
 * GetImagePixel reads them back by index. Add and GetImageCount also depend on AfxIsActCtxUsable,
 * while the size and pixel queries do not.
 */
#include "afx/imagelist.h"

#include <vector>

#include "afx/actctx.h"

struct _IMAGELIST {
    int cx;
    int cy;
    UINT flags;
    // Both vectors hold cx * cy entries, row by row, so y * cx + x indexes either one.
    struct Image {
        std::vector<COLORREF> pixels;
        std::vector<bool> transparent;
    };
    std::vector<Image> images;
};

CImageList::~CImageList() {
    DeleteImageList();
}

BOOL CImageList::Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow) {
    if (m_hImageList != nullptr || cx <= 0 || cy <= 0 || nInitial < 0 || nGrow < 0)
        return FALSE;
    m_hImageList = new _IMAGELIST{cx, cy, nFlags, {}};
    // nInitial only reserves room; the list still starts with no images.
    m_hImageList->images.reserve((size_t)nInitial);
    return TRUE;
}

BOOL CImageList::DeleteImageList() {
    if (m_hImageList == nullptr)
        return FALSE;
    delete m_hImageList;
    // Cleared so that the destructor or a second call does not free the list again, and Create can
    // succeed anew.
    m_hImageList = nullptr;
    return TRUE;
}

int CImageList::Add(CBitmap* pbmImage, COLORREF crMask) {
    if (m_hImageList == nullptr || pbmImage == nullptr || !AfxIsActCtxUsable())
        return -1;
    const AFX_BITMAP_PIXELS* bitmap = AfxGetBitmapPixels(pbmImage->GetSafeHandle());
    const int cx = m_hImageList->cx, cy = m_hImageList->cy;
    // The strip must be exactly cy high and a whole number of cells wide: with cx 16, a width of
    // 48 gives three images and 40 is refused.
    if (bitmap == nullptr || bitmap->height != cy || bitmap->width < cx || bitmap->width % cx != 0)
        return -1;
    // Without ILC_MASK, crMask has no effect and the pixels are stored as opaque.
    const bool masked = (m_hImageList->flags & ILC_MASK) != 0;
    const int first = (int)m_hImageList->images.size();
    for (int left = 0; left < bitmap->width; left += cx) {
        _IMAGELIST::Image image;
        image.pixels.reserve((size_t)(cx * cy));
        for (int y = 0; y < cy; ++y)
            for (int x = 0; x < cx; ++x) {
                COLORREF colour = bitmap->At(left + x, y);
                image.pixels.push_back(colour);
                image.transparent.push_back(masked && colour == crMask);
            }
        m_hImageList->images.push_back(std::move(image));
    }
    // Index of the leftmost cell added; the others follow it from left to right.
    return first;
}

int CImageList::GetImageCount() const {
    if (m_hImageList == nullptr || !AfxIsActCtxUsable())
        return 0;
    return (int)m_hImageList->images.size();
}

BOOL CImageList::GetImagePixel(int nImage, int x, int y, COLORREF* pColour, BOOL* pTransparent) const {
    if (m_hImageList == nullptr || nImage < 0 || nImage >= (int)m_hImageList->images.size() || x < 0 ||
        y < 0 || x >= m_hImageList->cx || y >= m_hImageList->cy)
        return FALSE;
    const auto& image = m_hImageList->images[(size_t)nImage];
    const size_t at = (size_t)(y * m_hImageList->cx + x);
    if (pColour != nullptr)
        *pColour = image.pixels[at];
    if (pTransparent != nullptr)
        *pTransparent = image.transparent[at] ? TRUE : FALSE;
    return TRUE;
}

int CImageList::GetImageWidth() const {
    return m_hImageList != nullptr ? m_hImageList->cx : 0;
}

int CImageList::GetImageHeight() const {
    return m_hImageList != nullptr ? m_hImageList->cy : 0;
}
