// The fast mzML reader behind the raw-file interface, and the choice of backend at open.
//
// The fast reader maps the file, reads the index list of an indexed mzML (each offset checked against
// the spectrum it points at) or else finds the spectra in one pass, and parses only spectrum headers
// at open; the shared mapping (mapping/run.cpp, mapping/chain.cpp, mapping/statuslog.cpp) turns them into
// the run data, exactly as for the reference backend. Binary arrays are decoded when a scan is read.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "fast/mapped_file.h"
#include "mapping/run_data.h"

namespace rawfile {

// Opens the run with the options' backend: the fast reader for mzML, the reference backend for other
// formats and for any run that the fast reader leaves to it. The options are those of the open on this
// thread while it runs (settings.h). Never throws.
std::shared_ptr<RunData> OpenRun(const CString& path, const RawfileOptions& options, CString& error);

namespace fast {

enum class Outcome {
    Read,     // run holds the run
    Declined, // not a run this reader reads (another format, mzML 1.0, another encoding, no file; a
              // single-byte encoding with bytes beyond ASCII)
    Failed,   // an mzML run that cannot be read: error says why
};
Outcome ReadRun(const std::string& path, std::shared_ptr<RunData>& run, CString& error);
// The same over a file already mapped (or held in memory).
Outcome ReadMapped(std::shared_ptr<MappedFile> file, std::shared_ptr<RunData>& run, CString& error);

// How the headers of a run are parsed: on `workers` threads besides the calling one (negative: as the
// open's options say, see RawfileOptions::readerThreads), in blocks of blockSize spectra of the index list,
// or, for a run without one, in chunks of chunkBytes of its spectrum list. A run of one block or chunk is
// parsed on the calling thread. The records do not depend on it; tests set small blocks and chunks to
// run small runs through the threads.
struct HeaderParallelism {
    int workers = -1;
    std::size_t blockSize = 256;
    std::size_t chunkBytes = 1u << 20;
};
void SetHeaderParallelism(HeaderParallelism parallelism);

} // namespace fast
} // namespace rawfile
