// Opening a run: the readers of the list are tried in order, and the first that takes the file reads
// it (readers/run_reader.h).
#pragma once

#include <memory>
#include <string>

#include "afx/string.h"
#include "mapping/run_data.h"
#include "rawfile/rawfile.h"

namespace msnav::rawfile {

// Opens the run at path with options (the backend among them). Null, with the reason in error, when
// the path is not a regular file, is missing, empty or unreadable, no reader takes it, or the reader
// that takes it cannot read it. Never throws.
std::shared_ptr<RunData> OpenRun(const CString& path, const RawfileOptions& options, CString& error);

// The same for a file that a container reader unpacked (a decompressed run): only the readers of
// plain runs are tried.
std::shared_ptr<RunData> OpenUnpackedRun(const std::string& path, const RawfileOptions& options,
                                         CString& error);

} // namespace msnav::rawfile
