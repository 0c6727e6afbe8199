// The class-library stand-in in one include.
#pragma once

#include "afx/actctx.h"
#include "afx/array.h"
#include "afx/dc.h"
#include "afx/edit.h"
#include "afx/exception.h"
#include "afx/gdi.h"
#include "afx/imagelist.h"
#include "afx/module.h"
#include "afx/object.h"
#include "afx/printdlg.h"
#include "afx/string.h"
#include "afx/treectrl.h"
#include "afx/types.h"
#include "afx/window.h"
