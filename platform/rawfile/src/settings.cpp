// The process-wide default options and the options of the open running on each thread.
#include "settings.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

std::mutex g_defaultsMutex;
RawfileOptions g_defaults;

thread_local const RawfileOptions* t_openOptions = nullptr;

// Negative, infinite or NaN values cannot be a tolerance: they mean "use the default".
double SaneTolerance(double value) {
    return std::isfinite(value) && value > 0.0 ? value : 0.0;
}

// Readers call the C-style callback of OpenProgress; it forwards to the options' function.
void ForwardProgress(long done, long total, void* context) {
    (*static_cast<const std::function<void(long, long)>*>(context))(done, total);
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
    g_defaults.readerThreads = threads <= 0 ? 0 : std::min(threads, kRawfileMaxReaderThreads);
}

void RawfileSetMemoryBudget(std::size_t bytes) {
    std::lock_guard<std::mutex> lock(g_defaultsMutex);
    g_defaults.memoryBudget = bytes;
}

RawfileBackend RawfileGetBackend() {
    std::lock_guard<std::mutex> lock(g_defaultsMutex);
    return g_defaults.backend;
}

namespace rawfile {

MergeTolerance MergeToleranceOf(const RawfileOptions& options) {
    return {SaneTolerance(options.mergeAbsolute), SaneTolerance(options.mergePpm)};
}

MergeTolerance CentroidMergeTolerance() {
    return MergeToleranceOf(RawfileDefaultOptions());
}

const RawfileOptions& CurrentOpenOptions() {
    if (t_openOptions)
        return *t_openOptions;
    // Outside an open: a copy of the defaults of this moment, kept per thread.
    thread_local RawfileOptions defaults;
    defaults = RawfileDefaultOptions();
    return defaults;
}

std::size_t MemoryBudget() {
    const std::size_t budget = CurrentOpenOptions().memoryBudget;
    return budget > 0 ? budget : kRawfileDefaultMemoryBudget;
}

OpenProgress CurrentOpenProgress() {
    const RawfileOptions& options = CurrentOpenOptions();
    if (!options.progress)
        return {};
    return {&ForwardProgress, const_cast<std::function<void(long, long)>*>(&options.progress)};
}

OpenScope::OpenScope(const RawfileOptions& options) : m_previous(t_openOptions) {
    t_openOptions = &options;
}

OpenScope::~OpenScope() {
    t_openOptions = m_previous;
}

} // namespace rawfile
