// Mascot generic format (MGF): one block a spectrum,
//
//   BEGIN IONS
//   TITLE=<label> (run <run>)
//   PEPMASS=<first precursor m/z>       (left out for a spectrum without precursors)
//   MSLEVEL=<MS order>
//   RTINSECONDS=<retention time>
//   SCANS=<source scans, ranges as a-b>  (left out when none is known)
//   <m/z> <intensity>                   (one line a peak)
//   END IONS
//
// with an empty line after each block. Numbers are written shortest-exact; peaks whose m/z or intensity
// is not finite are left out.
#pragma once

#include <string>
#include <vector>

#include "host/library/LibrarySpectrum.h"

namespace msnav::library {

std::string MgfBlock(const LibrarySpectrum& spectrum);
// Every spectrum's block, in order.
std::string MgfDocument(const std::vector<LibrarySpectrum>& spectra);

} // namespace msnav::library
