// The process-wide default options, and what the layer reads of a run's options.
#include "settings.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// Guards g_defaults. Each function here that touches the defaults holds it, and readers get
// copies, never a reference that would outlive the lock.
std::mutex g_defaultsMutex;
RawfileOptions g_defaults;

// Negative, infinite or NaN values cannot be a tolerance: they mean "use the default".
double SaneTolerance(double value) {
    // The comparison alone already rejects NaN; isfinite is needed for positive infinity.
    return std::isfinite(value) && value > 0.0 ? value : 0.0;
}

} // namespace

RawfileOptions RawfileDefaultOptions() {
    std::lock_guard<std::mutex> lock(g_defaultsMutex);
    return g_defaults;
}

void RawfileSetCentroidMergeTolerance(double absolute, double ppm) {
    std::lock_guard<std::mutex> lock(g_defaultsMutex);
    g_defaults.mergeAbsolute = SaneTolerance(absolute);
    g_defaults.mergePpm = SaneTolerance(ppm);
}

// Options copied from the defaults carry the callback and the bare context pointer with them, so
// the context must outlive those copies too, even after another callback is set. A null callback
// clears the progress instead of wrapping a pointer that cannot be called.
void RawfileSetOpenProgress(RawfileProgress callback, void* context) {
    std::lock_guard<std::mutex> lock(g_defaultsMutex);
    if (callback)
        g_defaults.progress = [callback, context](long done, long total) { callback(done, total, context); };
    else
        g_defaults.progress = nullptr;
}

void RawfileSetBackend(RawfileBackend backend) {
    std::lock_guard<std::mutex> lock(g_defaultsMutex);
    g_defaults.backend = backend;
}

void RawfileSetReaderThreads(int threads) {
    std::lock_guard<std::mutex> lock(g_defaultsMutex);
    // Zero and negative counts are both stored as 0, and larger ones are capped at
    // kRawfileMaxReaderThreads.
    g_defaults.readerThreads = threads <= 0 ? 0 : std::min(threads, kRawfileMaxReaderThreads);
}

void RawfileSetMemoryBudget(std::size_t bytes) {
    std::lock_guard<std::mutex> lock(g_defaultsMutex);
    // A budget of 0 is kept as it is; MemoryBudgetOf replaces it with the default when it is read.
    g_defaults.memoryBudget = bytes;
}

RawfileBackend RawfileGetBackend() {
    std::lock_guard<std::mutex> lock(g_defaultsMutex);
    return g_defaults.backend;
}

namespace msnav::rawfile {

// Checks the values again because options need not have come through the setter above.
MergeTolerance MergeToleranceOf(const RawfileOptions& options) {
    return {SaneTolerance(options.mergeAbsolute), SaneTolerance(options.mergePpm)};
}

MergeTolerance CentroidMergeTolerance() {
    // RawfileDefaultOptions takes the lock itself. Locking g_defaultsMutex here as well would
    // deadlock, as std::mutex is not recursive.
    return MergeToleranceOf(RawfileDefaultOptions());
}

std::size_t MemoryBudgetOf(const RawfileOptions& options) {
    return options.memoryBudget > 0 ? options.memoryBudget : kRawfileDefaultMemoryBudget;
}

} // namespace msnav::rawfile
