// The options of the raw-file layer as its implementation files read them.
//
// A run is read with the options it was opened with (CRawfile keeps them). The readers do not pass
// them from call to call: for the duration of one open, OpenScope makes them the options of the
// opening thread, which the readers ask for where they need one (the progress callback, the header
// threads, the memory budget). The process-wide defaults only fill the options of CRawfile(path, mode).
#pragma once

#include "rawfile/rawfile.h"

namespace rawfile {

// A merge tolerance; 0 for either value means "the default of the scan's analyzer".
struct MergeTolerance {
    double absolute = 0.0;
    double ppm = 0.0;
};
// The merge tolerance of options, with values that cannot be a tolerance (negative, infinite, NaN)
// read as 0.
MergeTolerance MergeToleranceOf(const RawfileOptions& options);
// The merge tolerance of the process-wide defaults (for a scan of no run).
MergeTolerance CentroidMergeTolerance();

// The open-progress callback of the open running on this thread (callback null when it has none).
struct OpenProgress {
    RawfileProgress callback = nullptr;
    void* context = nullptr;
};
OpenProgress CurrentOpenProgress();

// The options of the open running on this thread; the process-wide defaults outside an open.
const RawfileOptions& CurrentOpenOptions();
// The memory budget of the open running on this thread, in bytes (the default for 0).
std::size_t MemoryBudget();

// Makes options those of the open on this thread until it ends. Opens do not nest.
class OpenScope {
public:
    explicit OpenScope(const RawfileOptions& options);
    ~OpenScope();
    OpenScope(const OpenScope&) = delete;
    OpenScope& operator=(const OpenScope&) = delete;

private:
    const RawfileOptions* m_previous;
};

} // namespace rawfile
