// Settings of the raw-file layer that the implementation files read.
#pragma once

#include "rawfile/rawfile.h"

namespace rawfile {

// The merge tolerance set by RawfileSetCentroidMergeTolerance; 0 for either value means "the default
// of the scan's analyzer".
struct MergeTolerance {
    double absolute = 0.0;
    double ppm = 0.0;
};
MergeTolerance CentroidMergeTolerance();

// The open-progress callback set by RawfileSetOpenProgress (callback null when none is set).
struct OpenProgress {
    RawfileProgress callback = nullptr;
    void* context = nullptr;
};
OpenProgress CurrentOpenProgress();

// The memory budget set by RawfileSetMemoryBudget, in bytes.
std::size_t MemoryBudget();

} // namespace rawfile
