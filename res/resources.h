// The library's resource table: the tree icons, embedded at build time.
#pragma once

#include <cstddef>

#include "afx/module.h"

// Resource identifiers of the tree icons: MS1 to MS12 tiles, then the spectrum tile.
inline constexpr unsigned kFirstIconResource = 14601;
inline constexpr unsigned kLastIconResource = 14613;

// The embedded bitmaps (generated from res/icons at build time).
extern const AFX_RESOURCE kMsnavBitmaps[];
extern const std::size_t kMsnavBitmapCount;

const AFX_MODULE_RESOURCES& MsnavResources();
