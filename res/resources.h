// The library's resource table: the tree icons, embedded at build time.
#pragma once

#include "afx/module.h"

const AFX_MODULE_RESOURCES& MsnavResources();
