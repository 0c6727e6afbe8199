// The fast mzML reader.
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
#include "readers/run_reader.h"

namespace msnav::rawfile::fast {

// The reader's line of the list: it takes documents whose root is mzML or indexedmzML, or whose head
// does not show the root.
extern const RunReader kReader;

// Reads the run at path with the options of its open (reader threads, progress, memory budget).
// Declined for a run this reader does not read (another format, mzML 1.0, another encoding, no file; a
// single-byte encoding with bytes beyond ASCII), Failed with the reason for an mzML run that cannot be
// read. Never throws.
ReadOutcome ReadRun(const std::string& path, const RawfileOptions& options, std::shared_ptr<RunData>& run,
                    CString& error);
// The same over a file already mapped (or held in memory).
ReadOutcome ReadMapped(std::shared_ptr<MappedFile> file, const RawfileOptions& options,
                       std::shared_ptr<RunData>& run, CString& error);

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

} // namespace msnav::rawfile::fast
