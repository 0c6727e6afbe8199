/*
 * Builds MGF text in memory and returns it as a string. MgfDocument joins the blocks that MgfBlock
 * makes, and MgfBlock appends its fields in a fixed order, skipping an optional one whose value is
 * missing or not finite. Text values go through OneLine and numbers through the formatters of
 * LibraryText, so a line break inside a label cannot start a field of its own.
 */
#include "formats/library/MgfWriter.h"

#include <cmath>

#include "formats/library/LibraryText.h"

namespace msnav::formats::library {

// Any polarity other than "negative", the empty one included, gives a plus: 2 with no polarity is
// "2+".
std::string ChargeText(int charge, const std::string& polarity) {
    return std::to_string(charge) + (polarity == "negative" ? "-" : "+");
}

std::string MgfBlock(const LibrarySpectrum& spectrum) {
    std::string out = "BEGIN IONS\n";
    out += "TITLE=" + OneLine(spectrum.label) + " (run " + OneLine(spectrum.run) + ")\n";
    if (!spectrum.precursors.empty() && std::isfinite(spectrum.precursors.front()))
        out += "PEPMASS=" + MzNumber(spectrum.precursors.front()) + "\n";
    if (spectrum.charge > 0)
        out += "CHARGE=" + ChargeText(spectrum.charge, spectrum.polarity) + "\n";
    out += "MSLEVEL=" + std::to_string(spectrum.msLevel) + "\n";
    if (!spectrum.polarity.empty())
        out += "IONMODE=" + OneLine(spectrum.polarity) + "\n";
    // Zero is finite, so a retention time left at its default is written as "0".
    if (std::isfinite(spectrum.retentionSeconds))
        out += "RTINSECONDS=" + SecondsNumber(spectrum.retentionSeconds) + "\n";
    if (!spectrum.scans.empty())
        out += "SCANS=" + ScanList(spectrum.scans) + "\n";
    if (spectrum.precursors.size() > 1) {
        std::string chain;
        // A stage whose m/z is not finite becomes 0 rather than being dropped, so that a value's
        // place in the list still tells its stage: 445.12, NaN, 150 gives "445.12000,0,150.00000".
        for (double mz : spectrum.precursors)
            chain += (chain.empty() ? "" : ",") + (std::isfinite(mz) ? MzNumber(mz) : std::string("0"));
        out += "PRECURSORS=" + chain + "\n";
    }
    if (std::isfinite(spectrum.collisionEnergy))
        out += "COLLISION_ENERGY=" + Number(spectrum.collisionEnergy) + "\n";
    if (!spectrum.instrument.empty())
        out += "SOURCE_INSTRUMENT=" + OneLine(spectrum.instrument) + "\n";
    for (const LibraryPeak& peak : spectrum.peaks)
        if (std::isfinite(peak.mz) && std::isfinite(peak.intensity))
            out += MzNumber(peak.mz) + " " + IntensityNumber(peak.intensity) + "\n";
    return out + "END IONS\n\n";
}

std::string MgfDocument(const std::vector<LibrarySpectrum>& spectra) {
    std::string out;
    for (const LibrarySpectrum& spectrum : spectra)
        out += MgfBlock(spectrum);
    return out;
}

} // namespace msnav::formats::library
