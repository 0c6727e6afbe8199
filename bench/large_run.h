// The benchmark run: about 200,000 spectra of an LC run, MS1 survey scans with a few thousand peaks and
// MSn scans with a few hundred, zlib-compressed.
#pragma once

#include <cstddef>
#include <string>

namespace bench {

constexpr std::size_t kLargeRunSpectra = 200000;

// The data-dependent scans of the cycles. Plain: six MS2, two MS3 and one MS4 of fresh random
// precursors in every cycle, so nearly every MS3 and MS4 chain has one scan. Hard: three precursors
// at a time, each followed through three cycles (its MS2, an MS3 of one of two fragments and an MS4),
// which gives chains of one to three scans, many MS3 branches under each MS2 item and about 0.3
// distinct chains per spectrum at any run length, as real MSn runs have.
enum class ChainMix { Plain, Hard };

// Writes the run to path; false when it cannot be written.
bool WriteLargeRun(const std::string& path, std::size_t spectra = kLargeRunSpectra,
                   ChainMix mix = ChainMix::Plain);

// The benchmark run's path: $MSNAV_BENCH_RUN, else a file in the temporary directory; written first
// when it does not exist yet.
std::string LargeRunPath();

} // namespace bench
