// What a run is opened and analysed with: one plain value that every host builds (the command line
// from its options, the viewer, the Python module, a C++ caller) and hands to the run's session, which
// passes it on to the reader. Nothing here is process-wide: runs opened with different options, side
// by side or on different threads, do not see each other's.
#pragma once

#include <cstddef>
#include <optional>

namespace msnav {

// A closed interval: a retention-time window in minutes (0.0 on either side stands for the start or
// the end of the run) or a window on the first precursor mass in m/z.
struct Window {
    double low = 0.0;
    double high = 0.0;
};

// Which reader opens the run: this library's own mzML reader (mzXML runs, and the few mzML runs it
// leaves aside, go to the reference reader), or the reference reader for every run.
enum class ReaderBackend { Fast, Reference };

struct RunOptions {
    // Discovery of the MSn experiments.
    std::optional<double> tolerance; // m/z that groups precursors; the run's mass resolution when unset
    std::optional<Window> time;      // retention-time window, minutes
    std::optional<Window> mass;      // window on the first precursor mass, m/z (both sides given)

    // Reading.
    ReaderBackend backend = ReaderBackend::Fast;
    // Threads that parse the spectrum headers and decode the scans of composites, the calling one
    // included; the reader's choice (one a processor) when unset.
    std::optional<int> readerThreads;
    // Bytes the arrays of one scan may take when decoded; a scan that needs more reads as empty with a
    // warning. The reader's default (2 GiB) when unset.
    std::optional<std::size_t> memoryBudget;
    // A run with any damaged scan (a warning) is an error once its scans are read.
    bool strict = false;
};

} // namespace msnav
