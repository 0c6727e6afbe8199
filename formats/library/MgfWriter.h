// Mascot generic format (MGF): one block a spectrum,
//
//   BEGIN IONS
//   TITLE=<label> (run <run>)
//   PEPMASS=<first precursor m/z>       (left out for a spectrum without precursors)
//   CHARGE=<z>+ or <z>-                 (the first precursor's, where known)
//   MSLEVEL=<MS order>
//   IONMODE=positive|negative           (where known)
//   RTINSECONDS=<retention time>
//   SCANS=<source scans, ranges as a-b>  (left out when none is known)
//   PRECURSORS=<m/z of every stage, comma-separated>   (MS3 and higher)
//   COLLISION_ENERGY=<the last stage's energy>          (where known)
//   SOURCE_INSTRUMENT=<instrument model>                (where known)
//   <m/z> <intensity>                   (one line a peak)
//   END IONS
//
// with an empty line after each block. m/z values have five decimals, intensities six significant
// digits (LibraryText.h); peaks whose m/z or intensity is not finite are left out.
#pragma once

#include <string>
#include <vector>

#include "formats/library/LibrarySpectrum.h"

namespace msnav::formats::library {

std::string MgfBlock(const LibrarySpectrum& spectrum);
// A charge as MGF writes it: "2+", or "2-" for negative ions.
std::string ChargeText(int charge, const std::string& polarity);
// Every spectrum's block, in order.
std::string MgfDocument(const std::vector<LibrarySpectrum>& spectra);

} // namespace msnav::formats::library
