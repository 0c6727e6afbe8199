// Process-wide settings of the raw-file layer. The layer runs on the caller's thread only, like the
// rest of the system, so plain statics suffice.
#include "settings.h"

#include <cmath>

namespace {
rawfile::MergeTolerance g_mergeTolerance;
rawfile::OpenProgress g_openProgress;

// Negative, infinite or NaN values cannot be a tolerance: they mean "use the default".
double SaneTolerance(double value) {
    return std::isfinite(value) && value > 0.0 ? value : 0.0;
}
} // namespace

void RawfileSetCentroidMergeTolerance(double absolute, double ppm) {
    g_mergeTolerance.absolute = SaneTolerance(absolute);
    g_mergeTolerance.ppm = SaneTolerance(ppm);
}

void RawfileSetOpenProgress(RawfileProgress callback, void* context) {
    g_openProgress.callback = callback;
    g_openProgress.context = callback ? context : nullptr;
}

namespace rawfile {
MergeTolerance CentroidMergeTolerance() {
    return g_mergeTolerance;
}
OpenProgress CurrentOpenProgress() {
    return g_openProgress;
}
} // namespace rawfile
