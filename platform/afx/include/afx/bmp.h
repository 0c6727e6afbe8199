// Decoding of BMP files (the bitmap resources of a module).
#pragma once

#include <cstddef>

#include "afx/gdi.h"

// Decodes an uncompressed BMP file with a palette of 1, 4 or 8 bits per pixel, or 24-bit colour,
// stored bottom-up or top-down. Every size and offset is checked against the data first, so a
// truncated or malformed file is refused and nothing outside the data is read. Returns false (and
// leaves out empty) for anything it cannot decode.
bool AfxDecodeBmp(const unsigned char* data, std::size_t size, AFX_BITMAP_PIXELS& out);
