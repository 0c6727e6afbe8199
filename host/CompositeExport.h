// Writing a rebuilt composite as a one-scan mzML run, shared by the export command and the Python
// module.
#pragma once

#include <string>

#include "host/HostSession.h"
#include "host/Rebuild.h"
#include "host/RunFile.h"

namespace msnav::host {

// Throws HostError naming text unless the spectrum is a composite or total composite with a scan to
// write.
void CheckExportable(const RebuiltSpectrum& spectrum, const std::string& text);

// Writes the composite the session's engine computed last (spectrum) to output, a path or "-" for
// standard output, with its provenance in the status log. Throws HostError saying why a write failed.
void WriteCompositeMzml(HostSession& session, const OpenRun& run, const RebuiltSpectrum& spectrum,
                        const std::string& output);

} // namespace msnav::host
