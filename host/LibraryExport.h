// Spectral-library records of computed spectra: what the MGF and MSP writers take, made from the
// engine's composites and total composites.
#pragma once

#include <cstddef>
#include <functional>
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

// Every composite and total composite of the run, in tree order: each record is handed to take as soon
// as it is made and dropped after (the library of a large run holds gigabytes of peaks); returns how
// many. Discovery runs once. A run without any throws HostError naming it before take is called.
std::size_t ForEachRunLibraryRecord(HostSession& session, const OpenRun& run, DiscoveryOptions options,
                                    const std::function<void(const library::LibrarySpectrum&)>& take);

enum class LibraryFormat { Mgf, Msp };

// One record's text in the format.
std::string LibraryBlock(LibraryFormat format, const library::LibrarySpectrum& record);

// Writes the run's library to output (empty: standard output) record by record, in the format, and
// returns how many records it holds. beforePlacing runs once every record is written and before the
// file is put in place; what it throws leaves no file behind (on standard output the records are out
// by then). Throws HostError when the run has no record or the output cannot be written.
std::size_t WriteRunLibrary(const std::string& output, LibraryFormat format, HostSession& session,
                            const OpenRun& run, const DiscoveryOptions& options,
                            const std::function<void()>& beforePlacing = {});

} // namespace msnav::host
