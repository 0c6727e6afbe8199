/*
 * Exports one item's spectrum or all spectra of chosen kinds, each call on a session it creates
 * and drops again. The session's window is made current for the thread while the work runs. For a
 * single item the spectrum is rebuilt, shown to the caller, checked and only then written, while a
 * whole run is handed to the run writers.
 */
#include "formats/SpectrumExport.h"

#include <memory>

#include "formats/CompositeExport.h"
#include "formats/OutputTargets.h"
#include "session/EngineThread.h"
#include "session/OutputFile.h"
#include "session/Rebuild.h"

namespace msnav::formats {
namespace {

// An engine of the export's own, as the export command makes one. Its application object must not
// become the thread's current one: the hosts that call these lend each thread one (EngineThread.h).
std::unique_ptr<HostSession> ExportSession() {
    ThreadScope none(nullptr);
    return std::make_unique<HostSession>();
}

} // namespace

void ExportSpectrum(const OpenRun& run, const DiscoveryOptions& options, const std::string& label,
                    const std::string& output, Format format, const std::function<void()>& beforeWriting,
                    const std::function<void(const RebuiltSpectrum&)>& rebuilt) {
    std::unique_ptr<HostSession> session = ExportSession();
    // Declared after the session so that it ends first, while the window it refers to still
    // exists.
    ThreadScope scope(&session->MainWindow());
    RebuiltSpectrum spectrum = RebuildSpectrum(*session, run, label, options);
    // Both this callback and the check below can throw, and at this point no output has been
    // touched.
    if (rebuilt)
        rebuilt(spectrum);
    CheckExportable(spectrum, label);
    if (beforeWriting)
        beforeWriting();
    // Every format other than mzML is taken for a library format.
    if (format == Format::Mzml)
        WriteOutputFile(output, [&](const std::string& temp) {
            return WriteCompositeMzml(*session, run, spectrum, temp);
        });
    else
        WriteOutput(IsStandardOutput(output) ? std::string() : output,
                    LibraryBlock(LibraryFormatOf(format), LibraryRecord(*session, run, spectrum, label)));
}

std::size_t ExportRunSpectra(const OpenRun& run, const DiscoveryOptions& options, const std::string& output,
                             Format format, const SpectrumKinds& kinds,
                             const std::function<void()>& beforePlacing) {
    std::unique_ptr<HostSession> session = ExportSession();
    ThreadScope scope(&session->MainWindow());
    // The run writers take an empty path as standard output, so "-" is mapped to it.
    const std::string path = IsStandardOutput(output) ? std::string() : output;
    if (format == Format::Mzml)
        return WriteRunMzml(path, *session, run, options, kinds, beforePlacing);
    return WriteRunLibrary(path, LibraryFormatOf(format), *session, run, options, kinds, beforePlacing);
}

} // namespace msnav::formats
