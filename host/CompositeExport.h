// Exporting a rebuilt composite as a one-scan mzML run, for every host (the export command, the viewer).
#pragma once

#include <string>

#include "host/HostSession.h"
#include "host/Rebuild.h"
#include "host/RunFile.h"

namespace msnav::host {

// Throws HostError naming text unless the spectrum is a composite or total composite with a scan to
// export.
void CheckExportable(const RebuiltSpectrum& spectrum, const std::string& text);

// Writes the composite, rebuilt in session from run, to path as a one-scan mzML run whose provenance
// rows describe it. Returns why it failed, empty when it was written.
std::string WriteCompositeMzml(HostSession& session, const OpenRun& run, const RebuiltSpectrum& spectrum,
                               const std::string& path);

} // namespace msnav::host
