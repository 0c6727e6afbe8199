// Path helpers of the utility library. Both '/' and '\\' separate the parts of a path.
#pragma once

#include "afx/string.h"

// The file-name part: everything after the last separator. A path that ends in a separator names a
// directory and has no file name; a path without a separator is all file name.
void GetFileName(const CString& strPath, CString& strName);

// The directory part: everything before the last separator, without that separator, except that a
// root ("/", "\\", "C:\\") keeps it. A path without a separator has no directory; a trailing separator
// is dropped ("/data/runs/" is the directory "/data/runs").
void GetPathName(const CString& strPath, CString& strDirectory);
