/*
 * Hands out the one static table of embedded bitmaps, so returned references stay valid.
 */
#include "res/resources.h"

const AFX_MODULE_RESOURCES& MsnavResources() {
    static const AFX_MODULE_RESOURCES module{"libmsnav", kMsnavBitmaps, kMsnavBitmapCount};
    return module;
}
