// What a GDI object handle points at (inside the stand-in only).
#pragma once

#include "afx/gdi.h"

struct HGDIOBJ__ {
    enum class Kind { Font, Bitmap };
    explicit HGDIOBJ__(Kind k) : kind(k) {}
    Kind kind;
    bool stock = false;
    LOGFONT font{};
    AFX_BITMAP_PIXELS bitmap;
};

// The logical font behind a font handle, or null for anything else.
const LOGFONT* AfxFontOf(HGDIOBJ h);
