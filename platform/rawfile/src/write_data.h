// What the write calls of a file opened with CRawfile(path, 1) collect before the file is finished.
#pragma once

#include <memory>

#include "afx/string.h"

namespace rawfile {

struct WriteData;

// Prepares a new file at path; null with an error text when the target cannot be written.
std::shared_ptr<WriteData> OpenForWrite(const CString& path, CString& error);

} // namespace rawfile
