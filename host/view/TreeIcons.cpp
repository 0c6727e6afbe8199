/*
 * Copies each image of a temporary session's tree pixel by pixel into a cairo surface, which cairo
 * then encodes as PNG into a string in memory.
 */
#include "host/view/TreeIcons.h"

#include <cairo.h>

#include "session/HostSession.h"

namespace msnav::view {

using namespace session;

namespace {

// Cairo may hand over one PNG in several pieces, so each is appended to the string behind closure.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

std::string RenderImage(const CImageList& list, int image) {
    const int width = list.GetImageWidth(), height = list.GetImageHeight();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // A surface that could not be created has null data: nothing is drawn and the returned string
    // stays empty.
    for (int y = 0; y < height && data; ++y) {
        // The stride counts bytes and may exceed width * 4, so rows are found from the byte
        // pointer.
        auto* row = reinterpret_cast<uint32_t*>(data + (std::ptrdiff_t)y * stride);
        for (int x = 0; x < width; ++x) {
            COLORREF colour = 0;
            BOOL transparent = TRUE;
            if (!list.GetImagePixel(image, x, y, &colour, &transparent) || transparent) {
                row[x] = 0; // premultiplied: transparent black
                continue;
            }
            // COLORREF keeps red in the low byte, ARGB32 blue: 0x00332211 becomes 0xFF112233. At
            // full alpha, premultiplying changes nothing.
            row[x] = 0xFF000000u | ((uint32_t)GetRValue(colour) << 16) | ((uint32_t)GetGValue(colour) << 8) |
                     (uint32_t)GetBValue(colour);
        }
    }
    cairo_surface_mark_dirty(surface);
    std::string png;
    cairo_surface_write_to_png_stream(surface, &AppendBytes, &png);
    cairo_surface_destroy(surface);
    return png;
}

} // namespace

std::vector<std::string> RenderTreeIcons() {
    std::vector<std::string> icons;
    HostSession session;
    const CImageList* list = session.Tree().GetImageList(TVSIL_NORMAL);
    if (list == nullptr)
        return icons;
    for (int image = 0; image < list->GetImageCount(); ++image)
        icons.push_back(RenderImage(*list, image));
    return icons;
}

} // namespace msnav::view
