// CImageList: a list of small images of one size, with masks.
//
// The images keep the colours of the bitmaps they came from whatever colour depth the list was
// created with (the icons of the library use 16 colours, which every depth holds). Adding and counting
// need the active activation context to be usable (afx/actctx.h): after a failed activation, Add
// fails and GetImageCount reads 0.
#pragma once

#include <memory>

#include "afx/gdi.h"
#include "afx/object.h"
#include "afx/types.h"

struct _IMAGELIST;
typedef _IMAGELIST* HIMAGELIST;

// Creation flags.
#define ILC_MASK 0x00000001u
#define ILC_COLOR 0x00000000u
#define ILC_COLORDDB 0x000000FEu
#define ILC_COLOR4 0x00000004u
#define ILC_COLOR8 0x00000008u
#define ILC_COLOR16 0x00000010u
#define ILC_COLOR24 0x00000018u
#define ILC_COLOR32 0x00000020u

class CImageList : public CObject {
public:
    CImageList() = default;
    ~CImageList() override;
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    // Images of cx by cy pixels; room for nInitial images, growing by nGrow (the list grows as
    // needed whatever nGrow says). Fails for a non-positive size, a negative count, or when the list
    // exists already.
    BOOL Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow);
    BOOL DeleteImageList();
    HIMAGELIST GetSafeHandle() const { return m_hImageList; }

    // Adds the images of a bitmap: it must be cy high and a whole number of images wide. With
    // ILC_MASK, pixels of colour crMask become transparent. Returns the index of the first image
    // added, or -1.
    int Add(CBitmap* pbmImage, COLORREF crMask);
    int GetImageCount() const;

    // Stand-in: one pixel of an image, for pictures of the list. False for a position or image that
    // does not exist.
    BOOL GetImagePixel(int nImage, int x, int y, COLORREF* pColour, BOOL* pTransparent) const;
    int GetImageWidth() const;
    int GetImageHeight() const;

    HIMAGELIST m_hImageList = nullptr;
};
