/*
 * Builds a run's chromatograms and turns them, or a single scan's header, into JSON. Headers makes
 * the base trace, and Extracted sums peaks over that trace's scans, so the columns of both line up
 * by position. Both results are cached in the object without a lock, so calls on one object must
 * not overlap. The document functions keep no state; ScanHeaderDocument reads the run's stream
 * directly and does not use the cached traces.
 */
#include "session/Chromatograms.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

#include "session/HostError.h"

namespace msnav::session {
namespace {

using Json = nlohmann::ordered_json;

// Takes ownership of the scan the stream returns. The result can be null, so callers test it
// before reading peaks.
std::unique_ptr<CRawScan> ReadScan(const CVirtualMS& stream, int scan) {
    return std::unique_ptr<CRawScan>(stream.GetScan(scan));
}

// JSON has no form for NaN or infinity, so those are written as null.
Json NumberOrNull(double value) {
    return std::isfinite(value) ? Json(value) : Json(nullptr);
}

// Finds the scan number next to this one, or nothing at either end of the run, where the stream
// answers -1. Looking backwards costs a walk from the first scan, so it grows with the scan's
// position.
std::optional<int> Neighbour(const CVirtualMS& stream, int scan, bool next) {
    if (next) {
        int after = stream.GetNextScanIndex(scan, nullptr);
        return after == -1 ? std::nullopt : std::optional<int>(after);
    }
    // The index walks forward only; a scan before this one is the last the walk meets.
    std::optional<int> before;
    for (int s = stream.GetNextScanIndex(INT_MIN, nullptr); s != -1 && s < scan;
         s = stream.GetNextScanIndex(s, nullptr))
        before = s;
    return before;
}

} // namespace

// Does its work on the first call only. The returned reference then stays valid as long as this
// object does, as the trace is never rebuilt.
const Trace& RunChromatograms::Headers() {
    if (m_headers)
        return *m_headers;
    const CVirtualMS& stream = *m_run.Stream();
    Trace all, ms1;
    all.msLevel = 0;
    std::vector<int> toDecode; // scans with peaks whose header gives no total ion current
    for (int scan = stream.GetNextScanIndex(INT_MIN, nullptr); scan != -1;
         scan = stream.GetNextScanIndex(scan, nullptr)) {
        const ScanIndexEntry entry = stream.GetScanIndex(scan);
        const bool first = stream.GetScanEvent(entry).MSOrder() == 1;
        // Fills both candidate traces in one pass, because whether the run has any MS1 scan is
        // known only at its end. The null slot stands for a scan that is not MS1.
        for (Trace* trace : {&all, first ? &ms1 : nullptr}) {
            if (trace == nullptr)
                continue;
            trace->scans.push_back(scan);
            trace->times.push_back(entry.dStartTime);
            trace->tic.push_back(entry.dTIC);
            trace->basePeak.push_back(entry.dBasePeakIntensity);
            trace->basePeakMz.push_back(entry.dBasePeakMass);
        }
    }
    // The MS1 trace keeps the default level 1, while the fallback over every scan carries the 0
    // set above.
    Trace trace = ms1.scans.empty() ? std::move(all) : std::move(ms1);
    // Collects positions in the trace, not scan numbers. A scan without packets is left out and
    // keeps its header values, as there is nothing to decode.
    for (std::size_t i = 0; i < trace.scans.size(); ++i)
        if ((trace.tic[i] <= 0.0 || trace.basePeak[i] <= 0.0) &&
            stream.GetScanIndex(trace.scans[i]).nNumPackets > 0)
            toDecode.push_back((int)i);
    if (!toDecode.empty()) {
        std::vector<int> scans;
        for (int i : toDecode)
            scans.push_back(trace.scans[i]);
        CScanReadAheadScope ahead(&stream, scans);
        for (int i : toDecode) {
            std::unique_ptr<CRawScan> scan = ReadScan(stream, trace.scans[i]);
            double tic = 0.0, top = 0.0, topMz = 0.0;
            const DataPeak* peaks = scan ? scan->GetPeaks() : nullptr;
            for (int p = 0; scan && p < scan->GetNumPeaks(); ++p) {
                tic += peaks[p].dIntensity;
                // Strictly greater, so the first of equally high peaks gives the m/z. If no peak
                // is above zero, both height and m/z stay 0.
                if (peaks[p].dIntensity > top) {
                    top = peaks[p].dIntensity;
                    topMz = peaks[p].dMass;
                }
            }
            // All three values are replaced even if only one was missing, so that they come from
            // the same peaks.
            trace.tic[i] = tic;
            trace.basePeak[i] = top;
            trace.basePeakMz[i] = topMz;
        }
    }
    // Stored only once complete: an exception while decoding leaves the cache empty and the next
    // call starts over.
    m_headers = std::move(trace);
    return *m_headers;
}

const ExtractedTrace& RunChromatograms::Extracted(double mz, double tolerance) {
    // Matches on exactly equal numbers, so a slightly different tolerance makes a new trace.
    // Splicing moves the list node to the front without copying it, and references handed out
    // earlier stay valid.
    for (auto it = m_extracted.begin(); it != m_extracted.end(); ++it)
        if (it->mz == mz && it->tolerance == tolerance) {
            m_extracted.splice(m_extracted.begin(), m_extracted, it);
            return m_extracted.front();
        }
    const Trace& headers = Headers();
    const CVirtualMS& stream = *m_run.Stream();
    // Starts at zero for each header scan, so a scan that cannot be read keeps 0 and later points
    // do not shift.
    ExtractedTrace trace{mz, tolerance, std::vector<double>(headers.scans.size(), 0.0)};
    const double low = mz - tolerance, high = mz + tolerance;
    CScanReadAheadScope ahead(&stream, headers.scans);
    for (std::size_t i = 0; i < headers.scans.size(); ++i) {
        std::unique_ptr<CRawScan> scan = ReadScan(stream, headers.scans[i]);
        if (!scan)
            continue;
        const DataPeak* peaks = scan->GetPeaks();
        const DataPeak* end = peaks + scan->GetNumPeaks();
        // Peaks come in ascending mass.
        const DataPeak* at =
            std::lower_bound(peaks, end, low, [](const DataPeak& p, double m) { return p.dMass < m; });
        double sum = 0.0;
        for (; at != end && at->dMass <= high; ++at)
            sum += at->dIntensity;
        trace.intensity[i] = sum;
    }
    m_extracted.push_front(std::move(trace));
    // Drops the least recently used trace, which ends the life of any reference to it. A caller
    // can hold a reference only until eight other traces have been made since its last use.
    if (m_extracted.size() > kKeptExtracted)
        m_extracted.pop_back();
    return m_extracted.front();
}

// The scan and time columns come from trace but the xic intensities from extracted, so the caller
// must pass an extracted trace made over that same header trace. Lengths are not compared here.
Json ChromatogramDocument(const std::string& run, ChromatogramKind kind, const Trace& trace,
                          const ExtractedTrace* extracted, bool arrays) {
    Json json;
    json["run"] = run;
    json["kind"] = kind == ChromatogramKind::Tic ? "tic" : kind == ChromatogramKind::Bpc ? "bpc" : "xic";
    json["ms_level"] = trace.msLevel == 0 ? Json(nullptr) : Json(trace.msLevel);
    const bool xic = kind == ChromatogramKind::Xic && extracted != nullptr;
    json["mz"] = xic ? Json(extracted->mz) : Json(nullptr);
    json["tolerance"] = xic ? Json(extracted->tolerance) : Json(nullptr);
    // Written before the early return, so that a host sending the columns another way still learns
    // their length.
    json["points"] = trace.scans.size();
    if (!arrays)
        return json;
    json["scan"] = trace.scans;
    json["time"] = trace.times;
    json["intensity"] = xic                             ? extracted->intensity
                        : kind == ChromatogramKind::Bpc ? trace.basePeak
                                                        : trace.tic;
    if (kind == ChromatogramKind::Bpc)
        json["base_peak_mz"] = trace.basePeakMz;
    return json;
}

Json ScanHeaderDocument(const OpenRun& run, int scan, const ScanPeaksSummary* read) {
    const CVirtualMS& stream = *run.Stream();
    const ScanIndexEntry entry = stream.GetScanIndex(scan);
    const CScanEvent event = stream.GetScanEvent(entry);
    // The index lookup itself does not report a missing number here; an entry with no MS order or
    // with another scan's number is what shows it.
    if (event.MSOrder() < 1 || entry.nScanNumber != scan) {
        const runheader& header = stream.GetRunHeader().RunHeader();
        throw HostError("run " + Quoted(run.path) + " has no scan " + std::to_string(scan) +
                        " (its scans are " + std::to_string(header.nFirstScan) + "-" +
                        std::to_string(header.nLastScan) + ")");
    }
    ScanPeaksSummary summary;
    // Decoding is skipped when the caller supplies the summary. If the scan cannot be read, the
    // defaults stand: an empty filter, no peaks and centroid data.
    if (read != nullptr)
        summary = *read;
    else if (std::unique_ptr<CRawScan> peaks = ReadScan(stream, scan)) {
        summary.filter = peaks->GetFilter(nullptr, nullptr).GetFilterString(0, 0, 0).ToUtf8();
        summary.peaks = (std::size_t)peaks->GetNumPeaks();
        summary.profile = peaks->IsProfile();
    }
    Json json;
    json["run"] = run.path;
    json["scan"] = scan;
    json["time"] = entry.dStartTime;
    json["ms_level"] = (int)event.MSOrder();
    json["filter"] = summary.filter;
    json["data_type"] = summary.profile ? "profile" : "centroid";
    json["polarity"] = event.m_cPolarity == 0 ? "negative" : "positive";
    json["peaks"] = summary.peaks;
    // The total and base peak are the header's own values; unlike in Headers, they are not worked
    // out from the peaks when the header has none.
    json["tic"] = entry.dTIC;
    json["base_peak"] = entry.dBasePeakIntensity > 0.0
                            ? Json{{"mz", entry.dBasePeakMass}, {"intensity", entry.dBasePeakIntensity}}
                            : Json(nullptr);
    json["mass_range"] =
        entry.dHighMass > 0.0 ? Json{{"low", entry.dLowMass}, {"high", entry.dHighMass}} : Json(nullptr);
    Json precursors = Json::array();
    int lastCharge = 0;
    for (int i = 0; i < event.NumReactions(); ++i) {
        const CMSReaction& reaction = event.Reaction(i);
        const std::string activation = reaction.m_strActivation.ToUtf8();
        // Overwritten on each pass, so the last reaction decides the scan's charge: charges 2 then
        // 1 give 1. A charge of 0 means unknown and is written as null, even if an earlier
        // precursor had one.
        lastCharge = reaction.GetCharge();
        precursors.push_back({{"mz", reaction.GetPrecursorMass()},
                              {"charge", lastCharge != 0 ? Json(lastCharge) : Json(nullptr)},
                              {"activation", activation.empty() ? Json(nullptr) : Json(activation)},
                              {"energy", NumberOrNull(reaction.GetEnergy())}});
    }
    json["precursors"] = std::move(precursors);
    // The charge of the ion this scan fragmented: its last precursor's.
    json["charge"] = lastCharge != 0 ? Json(lastCharge) : Json(nullptr);
    // Neighbours are taken over scans of every MS level, not just this scan's.
    std::optional<int> previous = Neighbour(stream, scan, false), next = Neighbour(stream, scan, true);
    json["previous"] = previous ? Json(*previous) : Json(nullptr);
    json["next"] = next ? Json(*next) : Json(nullptr);
    return json;
}

} // namespace msnav::session
