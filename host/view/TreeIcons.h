// The tree's icons as PNG images, for the page: drawn from the engine's own image list, so that the
// page shows what the library's bitmaps hold.
#pragma once

#include <string>
#include <vector>

namespace msnav::view {

// One PNG per image of the tree's image list, in the list's order (MS1 to MS12, then the spectrum
// tile); the mask colour becomes transparent. Creates an engine on the calling thread to get them.
std::vector<std::string> RenderTreeIcons();

} // namespace msnav::view
