// The options of the raw-file layer as its implementation files read them.
//
// A run is read with the options it was opened with (CRawfile keeps them): the open hands them to the
// reader that takes the file (readers/reader_list.h), which passes them on to whatever needs one (the
// progress callback, the header threads, the memory budget of its peak source). The process-wide
// defaults only fill the options of CRawfile(path, mode), and the merge tolerance of a scan of no run.
#pragma once

#include "rawfile/rawfile.h"

namespace msnav::rawfile {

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

// The memory budget of options, in bytes (the default for 0).
std::size_t MemoryBudgetOf(const RawfileOptions& options);

} // namespace msnav::rawfile
