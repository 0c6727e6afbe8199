// The benchmark run: about 200,000 spectra of an LC run, MS1 survey scans with a few thousand peaks and
// MSn scans with a few hundred, zlib-compressed.
#pragma once

#include <cstddef>
#include <string>

namespace bench {

constexpr std::size_t kLargeRunSpectra = 200000;

// Writes the run to path; false when it cannot be written.
bool WriteLargeRun(const std::string& path, std::size_t spectra = kLargeRunSpectra);

// The benchmark run's path: $MSNAV_BENCH_RUN, else a file in the temporary directory; written first
// when it does not exist yet.
std::string LargeRunPath();

} // namespace bench
