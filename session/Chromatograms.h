// The chromatograms of a run and the header of any one scan, for every host: total-ion and base-peak
// chromatograms from one pass over the scan headers, extracted-ion chromatograms from the decoded peaks
// of the scans they cover. A run's chromatograms are kept once made, so that a page that redraws them
// costs the run nothing.
#pragma once

#include <list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "session/RunFile.h"

namespace msnav::session {

// One trace over retention time: a point per scan, in scan order.
struct Trace {
    int msLevel = 1; // the MS order of the scans it covers; 0 when they are every scan of the run
    std::vector<int> scans;
    std::vector<double> times;      // minutes
    std::vector<double> tic;        // total ion current of each scan
    std::vector<double> basePeak;   // base peak intensity
    std::vector<double> basePeakMz; // its m/z (0 when the scan has no peaks)
};

// An extracted-ion chromatogram: the summed intensity of the peaks within tolerance of an m/z.
struct ExtractedTrace {
    double mz = 0.0;
    double tolerance = 0.0;
    std::vector<double> intensity; // one per scan of the header trace
};

class RunChromatograms {
public:
    // The extracted traces kept at a time; older ones are made again when asked for.
    static constexpr std::size_t kKeptExtracted = 8;

    explicit RunChromatograms(const OpenRun& run) : m_run(run) {}

    // The header trace: the MS1 scans, or every scan when the run has none. A scan whose header gives
    // no total ion current or base peak (while it holds peaks) has them worked out from its peaks.
    const Trace& Headers();
    // The extracted trace of mz within tolerance over the header trace's scans (decoded ahead on the
    // reader's threads).
    const ExtractedTrace& Extracted(double mz, double tolerance);

private:
    const OpenRun& m_run;
    std::optional<Trace> m_headers;
    std::list<ExtractedTrace> m_extracted; // the most recent first
};

enum class ChromatogramKind { Tic, Bpc, Xic };

// { run, kind ("tic", "bpc", "xic"), ms_level (1, or null for every scan), mz and tolerance (xic; else
// null), points, scan: [...], time: [...] (minutes), intensity: [...], base_peak_mz: [...] (bpc only) }.
// With arrays false the columns are left out (a host sends them in another form).
nlohmann::ordered_json ChromatogramDocument(const std::string& run, ChromatogramKind kind, const Trace& trace,
                                            const ExtractedTrace* extracted, bool arrays = true);

// The header of scan number scan: { run, scan, time, ms_level, filter, data_type, polarity, peaks,
// tic, base_peak ({mz, intensity} or null), mass_range, precursors: [{ms_level, mz, activation,
// energy}], charge (null: the run's reader keeps none), previous, next (scan numbers or null) }. A
// number the run does not hold throws HostError naming the run's scans. The filter text, peak count and
// data type come from the scan's peaks, decoded here unless the caller read them already (read).
struct ScanPeaksSummary {
    std::string filter;
    std::size_t peaks = 0;
    bool profile = false;
};
nlohmann::ordered_json ScanHeaderDocument(const OpenRun& run, int scan,
                                          const ScanPeaksSummary* read = nullptr);

} // namespace msnav::session
