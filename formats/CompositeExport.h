// Exporting rebuilt spectra as mzML runs, for every host (the export command, the viewer, Python).
#pragma once

#include <string>

#include "rawfile/run_writer.h"
#include "session/HostSession.h"
#include "session/Rebuild.h"
#include "session/RunFile.h"

namespace msnav::formats {

using namespace session;

// Throws HostError naming text unless the spectrum holds a scan to export.
void CheckExportable(const RebuiltSpectrum& spectrum, const std::string& text);

// Adds the spectrum just rebuilt in session, named label, to a run being written: its peaks, its time
// (the middle of its time range), its MS order and precursors with every digit, charge and activation
// its member scans agree on (MemberFacts.h), its polarity (else its filter text's), its filter text,
// and the member scans as the string parameter "source scans". False when the write failed.
bool AddSpectrumToRun(CMzmlRunWriter& writer, HostSession& session, const RebuiltSpectrum& spectrum,
                      const std::string& label);

// Writes a spectrum of any kind that the engine's export does not write (single and average spectra)
// to path as a run of that one spectrum (AddSpectrumToRun). Returns why it failed, empty when it was
// written.
std::string WriteSpectrumMzml(HostSession& session, const OpenRun& run, const RebuiltSpectrum& spectrum,
                              const std::string& label, const std::string& path);

// Writes the composite, rebuilt in session from run, to path as a one-scan mzML run whose provenance
// rows describe it (through the engine's export); a spectrum of another kind as WriteSpectrumMzml. Returns
// why it failed, empty when it was written.
std::string WriteCompositeMzml(HostSession& session, const OpenRun& run, const RebuiltSpectrum& spectrum,
                               const std::string& path);

} // namespace msnav::formats
