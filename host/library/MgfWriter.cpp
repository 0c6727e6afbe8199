/*
 * Writes spectra as MGF text by joining one self-contained block per spectrum; an empty list gives
 * an empty string. Header lines come before the peaks, and a header value that is missing or not
 * finite drops its whole line.
 */
#include "host/library/MgfWriter.h"

#include <cmath>

#include "host/library/LibraryText.h"

namespace msnav::library {

std::string MgfBlock(const LibrarySpectrum& spectrum) {
    std::string out = "BEGIN IONS\n";
    out += "TITLE=" + OneLine(spectrum.label) + " (run " + OneLine(spectrum.run) + ")\n";
    // Only the first stage is written: precursors 788.9 and 651.3 give PEPMASS=788.9. A first
    // value that is not finite drops the line; the second does not take its place.
    if (!spectrum.precursors.empty() && std::isfinite(spectrum.precursors.front()))
        out += "PEPMASS=" + Number(spectrum.precursors.front()) + "\n";
    out += "MSLEVEL=" + std::to_string(spectrum.msLevel) + "\n";
    if (std::isfinite(spectrum.retentionSeconds))
        out += "RTINSECONDS=" + Number(spectrum.retentionSeconds) + "\n";
    if (!spectrum.scans.empty())
        out += "SCANS=" + ScanList(spectrum.scans) + "\n";
    for (const LibraryPeak& peak : spectrum.peaks)
        if (std::isfinite(peak.mz) && std::isfinite(peak.intensity))
            out += Number(peak.mz) + " " + Number(peak.intensity) + "\n";
    return out + "END IONS\n\n";
}

std::string MgfDocument(const std::vector<LibrarySpectrum>& spectra) {
    std::string out;
    for (const LibrarySpectrum& spectrum : spectra)
        out += MgfBlock(spectrum);
    return out;
}

} // namespace msnav::library
