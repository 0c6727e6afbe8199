// Runs compressed with gzip (run.mzML.gz, as public repositories ship them), told by the gzip magic
// bytes whatever the name: decompressed into a private temporary file (gzip/unpacked_file.h), which
// the readers of plain runs then read as any run.
//
// A temporary file rather than reading through the compressed stream: the fast reader maps the run
// to parse its headers and reads each scan's arrays with pread at its offset for as long as the run
// is open, and the reference reader seeks too; a gzip stream can only be read from its start. The
// file costs disk, not memory: the decompression streams a megabyte at a time, and the readers keep
// what they keep for any run of that size.
#pragma once

#include "readers/run_reader.h"

namespace msnav::rawfile::gzip {

extern const RunReader kReader;

} // namespace msnav::rawfile::gzip
