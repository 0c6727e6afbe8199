/*
 * Collects what a run holds into one plain record and words parts of it for messages. SummarizeRun
 * copies the header facts, then walks the scan index once, counting scans by MS order while Widen
 * grows the ranges. A range that no scan contributed to stays empty instead of reading as 0 to 0.
 * The text helpers work on values alone and need no open run.
 */
#include "session/RunSummary.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>

namespace msnav::session {
namespace {

// Grows the range to cover low to high: 400-1600 followed by 100-500 gives 100-1600. A single
// value is passed as both ends.
void Widen(std::optional<Range>& range, double low, double high) {
    if (!range)
        range = Range{low, high};
    else
        range = Range{std::min(range->low, low), std::max(range->high, high)};
}

// Stops at capacity when the fixed-size header field has no terminator, so it does not read past
// the array.
std::string TextOf(const wchar_t* text, std::size_t capacity) {
    std::size_t n = 0;
    while (n < capacity && text[n] != L'\0')
        ++n;
    return CString(text, (int)n).ToUtf8();
}

} // namespace

RunSummary SummarizeRun(const OpenRun& run) {
    RunSummary summary;
    summary.path = run.path;
    std::error_code ec;
    summary.size = std::filesystem::file_size(run.path, ec);
    if (ec)
        summary.size = 0;
    CVirtualMS* stream = run.Stream();
    summary.reader = stream->ReaderName();
    const runheader& header = stream->GetRunHeader().RunHeader();
    summary.massResolution = header.dMassResolution;
    summary.resolutionBasis = stream->GetResolutionBasis();
    // Discovery takes the stated resolution as it is, in single precision.
    summary.defaultTolerance = (double)(float)header.dMassResolution;
    summary.instrument = TextOf(header.szInstrumentDescriptor, 100);
    summary.acquisitionDate = TextOf(header.szAcquisitionDate, 100);
    summary.software = stream->SoftwareNames();

    // INT_MIN asks for the first scan, and each later call for the one after the scan just read;
    // -1 ends the walk.
    for (int scan = stream->GetNextScanIndex(INT_MIN, nullptr); scan != -1;
         scan = stream->GetNextScanIndex(scan, nullptr)) {
        ScanIndexEntry entry = stream->GetScanIndex(scan);
        CScanEvent event = stream->GetScanEvent(entry);
        const int order = event.MSOrder();
        ++summary.scansByOrder[order];
        if (summary.scans == 0)
            summary.firstScan = scan;
        summary.lastScan = scan;
        ++summary.scans;
        Widen(summary.time, entry.dStartTime, entry.dStartTime);
        // A scan with no positive high limit is left out, so zero limits do not pull the low end
        // of the run's mass range to 0.
        if (entry.dHighMass > 0.0)
            Widen(summary.mass, entry.dLowMass, entry.dHighMass);
        if (order >= 2) {
            Widen(summary.msnTime, entry.dStartTime, entry.dStartTime);
            // Only the first reaction counts: an MS3 scan of 800 then 400 adds 800.
            if (event.NumReactions() > 0) {
                double first = event.Reaction(0).GetPrecursorMass();
                Widen(summary.precursor, first, first);
            }
        }
    }
    return summary;
}

std::string ResolutionBasisText(const RawfileResolutionBasis& basis) {
    switch (basis.source) {
    case RawfileResolutionSource::Stored:
        return "stated by the run";
    case RawfileResolutionSource::Unnamed:
        return "the run names no analyzer of its precursors' scans";
    case RawfileResolutionSource::Analyzers:
        break;
    }
    std::string orders = "MS" + std::to_string(basis.lowestOrder);
    if (basis.highestOrder != basis.lowestOrder)
        orders += "-MS" + std::to_string(basis.highestOrder);
    std::string counts;
    // Zero counts are left out and the comma comes only between entries: 120 accurate-mass and 30
    // unnamed scans read "120 accurate-mass, 30 not named".
    auto add = [&](long count, const char* what) {
        if (count > 0)
            counts += (counts.empty() ? "" : ", ") + std::to_string(count) + " " + what;
    };
    add(basis.accurateMassScans, "accurate-mass");
    add(basis.unitResolutionScans, "ion trap or quadrupole");
    add(basis.unnamedScans, "not named");
    return "the analyzers of the " + orders + " scans: " + counts;
}

const char* ResolutionSourceName(RawfileResolutionSource source) {
    switch (source) {
    case RawfileResolutionSource::Stored:
        return "stored";
    case RawfileResolutionSource::Analyzers:
        return "analyzers";
    case RawfileResolutionSource::Unnamed:
        break;
    }
    return "unnamed";
}

std::string RangeText(const Range& range, int decimals) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%.*f-%.*f", decimals, range.low, decimals, range.high);
    return buffer;
}

} // namespace msnav::session
