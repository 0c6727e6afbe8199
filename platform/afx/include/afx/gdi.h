// Drawing objects: fonts and bitmaps, with the stock objects of the platform.
//
// A GDI object handle points at a description that only the stand-in defines: the logical font of a
// font, the decoded pixels of a bitmap. Stock objects are shared and never deleted.
#pragma once

#include <vector>

#include "afx/module.h"
#include "afx/object.h"
#include "afx/types.h"

typedef long LONG;

struct HGDIOBJ__;
typedef HGDIOBJ__* HGDIOBJ;
typedef HGDIOBJ HFONT;
typedef HGDIOBJ HBITMAP;

#define LF_FACESIZE 32

// Character sets, pitch and family, weights.
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define OUT_DEFAULT_PRECIS 0
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30
#define FW_NORMAL 400
#define FW_BOLD 700

// Stock objects that the stand-in provides (fonts only).
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17

struct LOGFONT {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
};
typedef LOGFONT* LPLOGFONT;
typedef LOGFONT LOGFONTW;

struct TEXTMETRIC {
    LONG tmHeight; // ascent + descent: the full cell height
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    BYTE tmItalic;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};
typedef TEXTMETRIC* LPTEXTMETRIC;

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    void* bmBits;
};

// Stand-in: the pixels of a decoded bitmap, top row first, one COLORREF per pixel.
struct AFX_BITMAP_PIXELS {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    std::vector<COLORREF> pixels;
    COLORREF At(int x, int y) const { return pixels[(size_t)y * (size_t)width + (size_t)x]; }
};

HGDIOBJ GetStockObject(int index);
// Copies at most cb bytes of the object's description (a LOGFONT or a BITMAP) into pv; returns the
// number of bytes copied, 0 on failure.
int GetObject(HGDIOBJ h, int cb, void* pv);
// Deletes a font or bitmap; stock objects are left alone (and reported as deleted).
BOOL DeleteObject(HGDIOBJ h);
HFONT CreateFontIndirect(const LOGFONT* lplf);
// Loads a bitmap resource of the given module; null when it is missing or not a valid BMP file.
HBITMAP LoadBitmap(HINSTANCE hInstance, LPCTSTR name);
// Stand-in: the pixels behind a bitmap handle, or null.
const AFX_BITMAP_PIXELS* AfxGetBitmapPixels(HBITMAP h);

class CGdiObject : public CObject {
public:
    CGdiObject() = default;
    ~CGdiObject() override { DeleteObject(); }
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    HGDIOBJ m_hObject = nullptr;

    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    BOOL Attach(HGDIOBJ hObject);
    HGDIOBJ Detach();
    BOOL DeleteObject();
    int GetObject(int nCount, void* lpObject) const { return ::GetObject(m_hObject, nCount, lpObject); }
};

class CFont : public CGdiObject {
public:
    BOOL CreateFontIndirect(const LOGFONT* lpLogFont);
    int GetLogFont(LOGFONT* pLogFont) const { return GetObject((int)sizeof(LOGFONT), pLogFont); }
    operator HFONT() const { return m_hObject; }
};

class CBitmap : public CGdiObject {
public:
    // Loads the bitmap from the first module on the resource chain that holds it.
    BOOL LoadBitmap(UINT nIDResource);
    BOOL LoadBitmap(LPCTSTR lpszResourceName);
    int GetBitmap(BITMAP* pBitMap) const { return GetObject((int)sizeof(BITMAP), pBitMap); }
    operator HBITMAP() const { return m_hObject; }
};
