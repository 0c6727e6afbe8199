// Spectral-library records of computed spectra: what the MGF and MSP writers take, made from the
// engine's composites and total composites.
#pragma once

#include <string>
#include <vector>

#include "host/Discovery.h"
#include "host/HostSession.h"
#include "host/Rebuild.h"
#include "host/RunFile.h"
#include "host/library/LibrarySpectrum.h"

namespace msnav::host {

// The record of a rebuilt spectrum labelled label: its peaks, precursors and MS order from the engine's
// filter text for it, its time (the middle of its time range, as the mzML export writes it) and the
// scans it was made from.
library::LibrarySpectrum LibraryRecord(HostSession& session, const OpenRun& run,
                                       const RebuiltSpectrum& spectrum, const std::string& label);

// Every composite and total composite of the run, in tree order, each with its record; discovery runs
// once. A run without any throws HostError naming it.
std::vector<library::LibrarySpectrum> WholeRunLibrary(HostSession& session, const OpenRun& run,
                                                      DiscoveryOptions options);

} // namespace msnav::host
