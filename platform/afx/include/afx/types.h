// Basic types of the class library and the windowing platform, mapped onto fixed-width C++ types.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int BOOL;
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

typedef unsigned int UINT;
typedef std::uint32_t DWORD;
typedef std::uint16_t WORD;
typedef std::uint8_t BYTE;
// Signed and as wide as a pointer, so a callback argument can carry either a number or an address.
typedef std::intptr_t LPARAM;
typedef std::uintptr_t WPARAM;
typedef std::uintptr_t DWORD_PTR;
typedef std::intptr_t LRESULT;
typedef wchar_t TCHAR;
typedef wchar_t WCHAR;
typedef const wchar_t* LPCTSTR;
typedef const wchar_t* LPCWSTR;
typedef wchar_t* LPTSTR;
typedef const char* LPCSTR;
typedef DWORD COLORREF;

// Red sits in the lowest byte, so RGB(1, 2, 3) is 0x030201. The BYTE casts keep the low 8 bits of
// each argument: 256 becomes 0 and does not spill into the next channel.
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)(c))
#define GetGValue(c) ((BYTE)(((WORD)(c)) >> 8))
#define GetBValue(c) ((BYTE)((c) >> 16))

// Pastes L onto the argument unexpanded, so it takes a literal, not the name of a macro.
#define _T(x) L##x

struct RECT {
    long left;
    long top;
    long right;
    long bottom;
};

struct POINT {
    long x;
    long y;
};

class CPoint : public POINT {
public:
    CPoint() : POINT{0, 0} {}
    CPoint(long x0, long y0) : POINT{x0, y0} {}
    friend bool operator==(const CPoint& a, const CPoint& b) { return a.x == b.x && a.y == b.y; }
};

class CRect : public RECT {
public:
    CRect() : RECT{0, 0, 0, 0} {}
    CRect(long l, long t, long r, long b) : RECT{l, t, r, b} {}
    // The right edge is not counted: left 10 and right 30 give 20. Swapped edges give a negative
    // width.
    long Width() const { return right - left; }
    long Height() const { return bottom - top; }
};

// Opaque handles. Each is a pointer to a struct that only the stand-in defines.
struct HWND__;
// Distinct struct types keep the compiler from accepting one kind of handle for another.
typedef HWND__* HWND;
struct _TREEITEM;
typedef _TREEITEM* HTREEITEM;
