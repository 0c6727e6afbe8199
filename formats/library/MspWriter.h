// NIST MSP text library: one block a spectrum,
//
//   Name: <label>
//   Spectrum_type: MS<n>
//   PrecursorMZ: <first precursor m/z>  (left out for a spectrum without precursors)
//   Charge: <z>, -<z> for negative ions  (the first precursor's, where known)
//   Ion_mode: P|N                        (where known)
//   Collision_energy: <the last stage's energy>   (where known)
//   Instrument: <instrument model>       (where known)
//   Comment: Run="<run>" Precursors=<m/z of every stage, comma-separated> RetentionTime=<seconds>
//            Scans=<source scans> Filter="<filter text>" Data=centroid|profile   (on one line)
//   Num peaks: <count>
//   <m/z> <intensity>                   (one line a peak)
//
// with an empty line after each block. Quotes in quoted comment values become apostrophes, m/z values
// have five decimals and intensities six significant digits (LibraryText.h), and peaks whose m/z or
// intensity is not finite are left out (and not counted).
#pragma once

#include <string>
#include <vector>

#include "formats/library/LibrarySpectrum.h"

namespace msnav::formats::library {

std::string MspBlock(const LibrarySpectrum& spectrum);
// Every spectrum's block, in order.
std::string MspDocument(const std::vector<LibrarySpectrum>& spectra);

} // namespace msnav::formats::library
