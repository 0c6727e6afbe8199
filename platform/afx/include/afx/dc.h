// CDC: a device context for printing.
//
// A device-context handle owns the device behind it (a CDCBackend: a PDF file, or a recording for
// tests) and keeps the state that the platform keeps per context: the current position, the text
// alignment and the selected font. CDC wraps a handle as the class library does; the handle is
// released with DeleteDC (the destructor releases a handle that is still attached).
#pragma once

#include <memory>

#include "afx/gdi.h"
#include "afx/string.h"
#include "afx/types.h"

struct HDC__;
typedef HDC__* HDC;

// GetDeviceCaps indices.
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define LOGPIXELSX 88
#define LOGPIXELSY 90

// Text alignment.
#define TA_NOUPDATECP 0u
#define TA_UPDATECP 1u
#define TA_LEFT 0u
#define TA_RIGHT 2u
#define TA_CENTER 6u
#define TA_TOP 0u
#define TA_BOTTOM 8u
#define TA_BASELINE 24u

#define SP_ERROR (-1)

struct DOCINFO {
    int cbSize;
    LPCTSTR lpszDocName;
    LPCTSTR lpszOutput;
    LPCTSTR lpszDatatype;
    DWORD fwType;
};
typedef DOCINFO* LPDOCINFO;

// The device behind a device-context handle. Every call of the context reaches it with the
// context's state resolved (the line's start, the alignment and font of a text).
class CDCBackend {
public:
    virtual ~CDCBackend() = default;

    virtual int GetDeviceCaps(int nIndex) = 0;
    virtual TEXTMETRIC GetTextMetrics(const LOGFONT& font) = 0;
    // Job and page control: a positive result for success, as the platform's calls give it.
    virtual int StartDoc(const DOCINFO& info) = 0;
    virtual int StartPage() = 0;
    virtual int EndPage() = 0;
    virtual int EndDoc() = 0;
    virtual int AbortDoc() = 0;
    virtual void Line(const POINT& from, const POINT& to) = 0;
    virtual void Text(int x, int y, UINT align, const LOGFONT& font, const wchar_t* text, int count) = 0;
    // Notices of state changes, for devices that keep a record.
    virtual void OnMoveTo(int x, int y) {
        (void)x;
        (void)y;
    }
    virtual void OnSetTextAlign(UINT align) { (void)align; }
    virtual void OnSelectFont(const LOGFONT& font) { (void)font; }
};

// Makes a device-context handle that owns the device; ::DeleteDC releases both.
HDC AfxCreateDC(std::unique_ptr<CDCBackend> device);
// The device behind a handle AfxCreateDC made, for a device that stands in front of another one and
// passes its calls on; null for any other handle.
CDCBackend* AfxGetDCBackend(HDC hDC);
BOOL DeleteDC(HDC hDC);

class CFont;

class CDC {
public:
    CDC() = default;
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC m_hDC = nullptr;

    HDC GetSafeHdc() const { return m_hDC; }
    BOOL Attach(HDC hDC);
    HDC Detach();
    BOOL DeleteDC();

    int GetDeviceCaps(int nIndex) const;
    // Selects a font; returns the font selected before (the device's default font at first), or
    // null when the font has no valid handle.
    CFont* SelectObject(CFont* pFont);
    BOOL GetTextMetrics(LPTEXTMETRIC lpMetrics) const;

    CPoint MoveTo(int x, int y);
    CPoint MoveTo(POINT point) { return MoveTo((int)point.x, (int)point.y); }
    BOOL LineTo(int x, int y);
    UINT SetTextAlign(UINT nFlags);
    UINT GetTextAlign() const;
    BOOL TextOut(int x, int y, LPCTSTR lpszString, int nCount);
    BOOL TextOut(int x, int y, const CString& str) { return TextOut(x, y, str, str.GetLength()); }

    int StartDoc(LPDOCINFO lpDocInfo);
    int StartDoc(LPCTSTR lpszDocName);
    int StartPage();
    int EndPage();
    int EndDoc();
    int AbortDoc();
};
