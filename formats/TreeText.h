// Text forms of the tree for standard output.
#pragma once

#include <string>

#include "afx/string.h"
#include "afx/treectrl.h"

namespace msnav::formats {

// UTF-8 with line feeds: the engine ends its lines with carriage return and line feed, as printed
// pages need; on a terminal and in files of this system a line ends with a line feed alone.
std::string ToUnixText(const CString& text);

// Every item of the tree in pre-order, scan items included, one label a line, indented by two blanks
// per level of depth.
std::string ListTreeItems(const CTreeCtrl& tree);

} // namespace msnav::formats
