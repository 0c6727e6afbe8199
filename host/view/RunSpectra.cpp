/*
 * Has the engine compute a spectrum for a tree item, a filter text or a scan number, and turns a
 * finished report into JSON. Items and scans go the same way: StartingParameters gives an empty
 * extent, an engine call fills it, and Finish takes over the scan and copies the extent. A filter
 * text has its extent written straight into the result. Engine settings must be made before the
 * computation and the spectrum kind read after it. Each successful computation also updates
 * context.hasComposite for the run.
 */
#include "host/view/RunSpectra.h"

namespace msnav::host::view {
namespace {

// The limits a computation starts from: an empty extent that the scans used widen.
MSnParameters StartingParameters() {
    // The first values start far above real ones so that the first scan used replaces them: scan
    // 120 is below 1000000 and becomes the first scan.
    MSnParameters parameters{};
    parameters.dLowMass = 1000000.0;
    parameters.dFirstTime = 1000000.0;
    parameters.nFirstScan = 1000000;
    return parameters;
}

RebuiltSpectrum Finish(HostMSnData& engine, CRawScan* scan, const MSnParameters& parameters,
                       const std::string& what) {
    RebuiltSpectrum spectrum;
    // Ownership is taken before anything can throw, so the caller must not delete the scan, and
    // null is dealt with here for all item kinds at once.
    spectrum.scan.reset(scan);
    if (!spectrum.scan)
        throw ApiError(422, "cannot compute the spectrum of " + Quoted(what));
    // The engine reports the kind of its latest computation, so no other spectrum may be computed
    // between the engine call and Finish.
    spectrum.kind = engine.GetMSnSpectrumType();
    // Without this return the starting value would be reported, and an empty spectrum would claim
    // 1000000 as its first scan.
    if (parameters.nScans == 0)
        return spectrum; // no scan widened the extent: it stays empty
    spectrum.scans = parameters.nScans;
    spectrum.firstScan = parameters.nFirstScan;
    spectrum.lastScan = parameters.nLastScan;
    spectrum.firstTime = parameters.dFirstTime;
    spectrum.lastTime = parameters.dLastTime;
    return spectrum;
}

} // namespace

RebuiltSpectrum ItemSpectrum(RunContext& context, HTREEITEM item, bool normalize) {
    HostMSnData& engine = context.session->Engine();
    CRawfile* file = context.run.file.get();
    // The item has to belong to the session's own tree, not to the page's browsing tree; a handle
    // is valid only in the control that made it.
    const std::string label = context.session->Tree().GetItemText(item).ToUtf8();
    // These are settings of the engine and not arguments of the calls below, so they have to be in
    // place before any spectrum is computed.
    engine.SetNormalizeState(normalize);
    engine.SetNumberOfBioPeaks(0);

    MSnParameters parameters = StartingParameters();
    double masses[9] = {};
    CMSnSpectra list;
    int scan = 0;
    bool centroid = true;
    CRawScan* result = nullptr;
    // Sorts the item into a kind and fills what that kind needs: scan for a single spectrum, list
    // for an average, masses for the composites, of which the total composite uses only the first.
    switch (engine.ParseSelectedForScans(item, scan, masses, &list)) {
    case MSnSpectrumSingle:
        result = engine.SingleSpectrum(file, scan, &parameters);
        break;
    case MSnSpectrumAverage:
        // An empty list leaves result null, which Finish reports as a 422.
        if (list.GetSize() > 0)
            result = engine.AverageSpectra(file, &list, &parameters);
        break;
    case MSnSpectrumComposite:
        result = engine.CompositeSpectra(file, masses, &parameters, centroid);
        break;
    case MSnSpectrumTotalComposite:
        result = engine.TotalCompositeSpectra(file, masses[0], &parameters, centroid);
        break;
    default:
        throw ApiError(422, Quoted(label) + " is not a spectrum item: choose a composite, average or scan");
    }
    RebuiltSpectrum spectrum = Finish(engine, result, parameters, label);
    // Reached only on success: an item that is refused, or whose computation fails, leaves the
    // flag as the previous spectrum set it.
    context.hasComposite =
        spectrum.kind == MSnSpectrumComposite || spectrum.kind == MSnSpectrumTotalComposite;
    return spectrum;
}

RebuiltSpectrum FilterSpectrum(RunContext& context, const std::string& text, bool normalize) {
    HostMSnData& engine = context.session->Engine();
    engine.SetNormalizeState(normalize);
    CString filter(text.c_str());
    RebuiltSpectrum spectrum;
    // The count, scan and time fields are handed over for the engine to fill, so neither
    // StartingParameters nor Finish is needed here.
    spectrum.scan.reset(engine.UseMSnFilter(context.run.file.get(), &filter, spectrum.scans,
                                            spectrum.firstScan, spectrum.lastScan, spectrum.firstTime,
                                            spectrum.lastTime));
    if (!spectrum.scan)
        throw ApiError(404, "no spectrum of the run is rebuilt from " + Quoted(text) +
                                " (a processing filter text of the tree is needed)");
    spectrum.kind = engine.GetMSnSpectrumType();
    context.hasComposite =
        spectrum.kind == MSnSpectrumComposite || spectrum.kind == MSnSpectrumTotalComposite;
    return spectrum;
}

RebuiltSpectrum ScanSpectrum(RunContext& context, int scan) {
    const runheader& header = context.run.Stream()->GetRunHeader().RunHeader();
    // Checked first so that the message can state the valid range, both ends included.
    if (scan < header.nFirstScan || scan > header.nLastScan)
        throw ApiError(404, "the run holds no scan " + std::to_string(scan) + " (its scans are " +
                                std::to_string(header.nFirstScan) + " to " +
                                std::to_string(header.nLastScan) + ")");
    HostMSnData& engine = context.session->Engine();
    engine.SetNumberOfBioPeaks(0);
    MSnParameters parameters = StartingParameters();
    CRawScan* result = engine.SingleSpectrum(context.run.file.get(), scan, &parameters);
    // A number inside the range can still have no scan. Tested here because Finish would answer
    // 422, while a missing scan is a 404.
    if (result == nullptr)
        throw ApiError(404, "the run holds no scan " + std::to_string(scan));
    context.hasComposite = false;
    return Finish(engine, result, parameters, "scan " + std::to_string(scan));
}

// The normalized flag is the caller's word, as the report is not asked for it; it should be the
// value the spectrum was computed with.
nlohmann::json SpectrumJson(const SpectrumReport& report, bool normalized) {
    nlohmann::json labels = nlohmann::json::array();
    // Searching backwards from position 0 can match only at the start, so "PM 445.1" is marked as
    // a precursor and "445.1 PM " is not.
    for (const ReportLabel& label : report.labels)
        labels.push_back({{"mass", label.mass},
                          {"intensity", label.intensity},
                          {"text", label.text},
                          {"precursor", label.text.rfind("PM ", 0) == 0}});
    // The columns are parallel: mz[i] and intensity[i] are one peak, so both must be filled in the
    // same loop and order.
    std::vector<double> mz, intensity;
    mz.reserve(report.peaks.size());
    intensity.reserve(report.peaks.size());
    for (const ReportPeak& peak : report.peaks) {
        mz.push_back(peak.mz);
        intensity.push_back(peak.intensity);
    }
    return {{"kind", report.kind},
            {"item", report.item},
            {"filter", report.filter},
            {"scans", report.scans},
            {"first_scan", report.firstScan},
            {"last_scan", report.lastScan},
            {"first_time", report.firstTime},
            {"last_time", report.lastTime},
            {"profile", report.profile},
            {"normalized", normalized},
            {"labels", std::move(labels)},
            {"mz", std::move(mz)},
            {"intensity", std::move(intensity)}};
}

} // namespace msnav::host::view
