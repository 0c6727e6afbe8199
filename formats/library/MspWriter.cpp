/*
 * Builds MSP text in memory and returns it as a string. MspDocument joins the blocks of MspBlock,
 * which writes the header fields first, then gathers what has no field of its own into a single
 * Comment line, and ends with the peak count and the peaks. Run and filter texts pass through
 * Quoted, since blanks separate the parts of that line.
 */
#include "formats/library/MspWriter.h"

#include <algorithm>
#include <cmath>

#include "formats/library/LibraryText.h"

namespace msnav::formats::library {
namespace {

// Inner double quotes are replaced before the outer ones are added, so the value cannot end early:
// a "b" c becomes "a 'b' c".
std::string Quoted(const std::string& text) {
    std::string value = OneLine(text);
    std::replace(value.begin(), value.end(), '"', '\'');
    return "\"" + value + "\"";
}

} // namespace

std::string MspBlock(const LibrarySpectrum& spectrum) {
    std::string out = "Name: " + OneLine(spectrum.label) + "\n";
    out += "Spectrum_type: MS" + std::to_string(spectrum.msLevel) + "\n";
    if (!spectrum.precursors.empty() && std::isfinite(spectrum.precursors.front()))
        out += "PrecursorMZ: " + MzNumber(spectrum.precursors.front()) + "\n";
    // The sign stands ahead of the number here, "-2", where ChargeText of the MGF writer gives
    // "2-".
    if (spectrum.charge > 0)
        out += "Charge: " + std::string(spectrum.polarity == "negative" ? "-" : "") +
               std::to_string(spectrum.charge) + "\n";
    // Other polarity texts are left out, as the field has just the two codes.
    if (spectrum.polarity == "positive" || spectrum.polarity == "negative")
        out += std::string("Ion_mode: ") + (spectrum.polarity == "positive" ? "P" : "N") + "\n";
    if (std::isfinite(spectrum.collisionEnergy))
        out += "Collision_energy: " + Number(spectrum.collisionEnergy) + "\n";
    if (!spectrum.instrument.empty())
        out += "Instrument: " + OneLine(spectrum.instrument) + "\n";

    std::string comment = "Run=" + Quoted(spectrum.run);
    std::string chain;
    // Stages that are not finite are dropped, so with a gap the list is shorter than the chain and
    // positions no longer tell the stage. A single precursor is listed too.
    for (double mz : spectrum.precursors)
        if (std::isfinite(mz))
            chain += (chain.empty() ? "" : ",") + MzNumber(mz);
    if (!chain.empty())
        comment += " Precursors=" + chain;
    if (std::isfinite(spectrum.retentionSeconds))
        comment += " RetentionTime=" + SecondsNumber(spectrum.retentionSeconds);
    if (!spectrum.scans.empty())
        comment += " Scans=" + ScanList(spectrum.scans);
    if (!spectrum.filter.empty())
        comment += " Filter=" + Quoted(spectrum.filter);
    comment += spectrum.profile ? " Data=profile" : " Data=centroid";
    out += "Comment: " + comment + "\n";

    // The peak lines are collected apart because their count has to come before them, and it is
    // known only after the filtering: three peaks, one with a NaN intensity, give "Num peaks: 2".
    std::string peaks;
    int count = 0;
    for (const LibraryPeak& peak : spectrum.peaks)
        if (std::isfinite(peak.mz) && std::isfinite(peak.intensity)) {
            peaks += MzNumber(peak.mz) + " " + IntensityNumber(peak.intensity) + "\n";
            ++count;
        }
    out += "Num peaks: " + std::to_string(count) + "\n" + peaks;
    return out + "\n";
}

std::string MspDocument(const std::vector<LibrarySpectrum>& spectra) {
    std::string out;
    for (const LibrarySpectrum& spectrum : spectra)
        out += MspBlock(spectrum);
    return out;
}

} // namespace msnav::formats::library
