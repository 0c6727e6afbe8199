// The exports of a run's spectra to a named file, for hosts that write them without the command line
// (the Python module, the C++ API): one item's spectrum, or every spectrum of some kinds, each with an
// engine of its own so that the run's session keeps its tree as it is.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "formats/FormatTable.h"
#include "formats/LibraryExport.h"
#include "session/Discovery.h"
#include "session/Rebuild.h"

namespace msnav::formats {

using namespace session;

// Writes the spectrum of the item label (a composite, total composite, average, single spectrum or
// scan item) to output ("-": standard output) as a one-scan mzML run (Format::Mzml) or an MGF or MSP
// record, as msnav export does. rebuilt sees the spectrum first (the command line refuses one of a kind
// it was not asked for there); beforeWriting is called once it is found exportable and before anything
// is written. Throws HostError for a label that gives no spectrum to export or an output that cannot
// be written.
void ExportSpectrum(const OpenRun& run, const DiscoveryOptions& options, const std::string& label,
                    const std::string& output, Format format, const std::function<void()>& beforeWriting = {},
                    const std::function<void(const RebuiltSpectrum&)>& rebuilt = {});

// Writes every spectrum of the kinds into one mzML run or one library at output ("-" or empty:
// standard output), in tree order, as
// msnav export --all does; beforePlacing is called before the written file is put in place. Returns
// how many spectra it wrote.
std::size_t ExportRunSpectra(const OpenRun& run, const DiscoveryOptions& options, const std::string& output,
                             Format format, const SpectrumKinds& kinds,
                             const std::function<void()>& beforePlacing = {});

} // namespace msnav::formats
