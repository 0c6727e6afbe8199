// Reading the spectrum list of an mzML run: through the index list when it agrees with the document,
// else by scanning the list (fast/parallel_scan.cpp). Both parse the headers on worker threads for a large
// run and hand them to the run builder in file order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fast/mapped_file.h"
#include "fast/reader.h"
#include "fast/run.h"
#include "mapping/spectrum_header.h"
#include "settings.h"

namespace msnav::rawfile::fast {

// What the reading of the spectra gives: the run as far as it is built, and where each spectrum's arrays
// are.
// Where the one pass over the spectrum list stopped when it failed (ReadByScanning).
struct ScanFailure {
    std::uint64_t at = 0;     // the byte offset at which the markup could not be read on
    bool cutShort = false;    // the run ends there
    bool inSpectrum = false;  // inside the spectrum below
    std::size_t spectrum = 0; // its position in the spectrum list, the first 0
    std::string id;           // its id
};

struct Spectra {
    RunBuilder builder;
    std::vector<SpectrumPlace> places;
    ScanFailure failure;
    void Clear() {
        builder = RunBuilder();
        places.clear();
        failure = ScanFailure();
    }
};
// The open error for a failed scan: "the run is cut short: it ends at byte offset 5120, in spectrum
// index 3 (id "scan=4")" or "the run is not well-formed XML at byte offset ...".
std::string DescribeFailure(const ScanFailure& failure);

// What the reading of the spectra takes from the options of the open: the progress callback, told
// every thousand spectra and at the end, and the threads to parse on. What the callback is told never
// goes back: when the index list is set aside halfway, the scan that follows reports again only once
// it has passed the spectra counted before.
class SpectraReading {
public:
    SpectraReading() = default; // no progress, the threads the machine has
    explicit SpectraReading(const RawfileOptions& options)
        : m_progress(options.progress ? &options.progress : nullptr), m_readerThreads(options.readerThreads) {
    }
    void Report(std::size_t done, std::size_t total, bool last);
    // The workers besides the calling thread for a number of blocks (SetHeaderParallelism, else the
    // options' reader threads, else the processors): none for a single block.
    std::size_t Workers(std::size_t blocks) const;

private:
    const std::function<void(long, long)>* m_progress = nullptr; // the options', which outlive the open
    int m_readerThreads = 0;
    std::size_t m_reported = 0;
};

// How much of a file the kernel maps around a page that is touched (Linux's fault-around, 64 KiB by
// default): a block's pages are given back from that far before its start.
inline constexpr std::size_t kMappedAround = 64u << 10;

// The parallelism set for the reading (SetHeaderParallelism).
HeaderParallelism CurrentHeaderParallelism();

// The spectra at the offsets of the index list; false, with out to be cleared, when the list disagrees
// with the document.
bool ReadThroughIndex(const MappedFile& file, const Prologue& prologue, SpectraReading& reading,
                      Spectra& out);
// One pass over the spectrum list, then on to the end of the mzML element: a run cut short anywhere
// fails, with out.failure saying where. On the calling thread.
bool ReadByScanning(const MappedFile& file, const Prologue& prologue, SpectraReading& reading, Spectra& out);
// After the spectrum list's end tag: the rest of the run element and the end of the mzML element, the
// elements between them read over.
bool ReadsOnToTheEnd(Cursor& cursor);
// The same pass in parallel: false (out to be cleared) when it failed or could not be split, which
// ReadByScanning then decides.
bool ReadByScanningInParallel(const MappedFile& file, const Prologue& prologue, SpectraReading& reading,
                              Spectra& out);

} // namespace msnav::rawfile::fast
