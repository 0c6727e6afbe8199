// Process-wide settings of the raw-file layer. The layer runs on the caller's thread only, like the
// rest of the system, so plain statics suffice.
#include "settings.h"

#include <cmath>
#include <cstdint>

namespace {
rawfile::MergeTolerance g_mergeTolerance;
rawfile::OpenProgress g_openProgress;
std::size_t g_memoryBudgetMb = kDefaultMemoryBudgetMb;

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

void RawfileSetMemoryBudget(std::size_t megabytes) {
    g_memoryBudgetMb = megabytes > 0 ? megabytes : kDefaultMemoryBudgetMb;
}

std::size_t RawfileGetMemoryBudget() {
    return g_memoryBudgetMb;
}

namespace rawfile {
MergeTolerance CentroidMergeTolerance() {
    return g_mergeTolerance;
}
OpenProgress CurrentOpenProgress() {
    return g_openProgress;
}
std::size_t MemoryBudget() {
    return g_memoryBudgetMb > SIZE_MAX >> 20 ? SIZE_MAX : g_memoryBudgetMb << 20;
}
} // namespace rawfile
