// Turns the spectrum headers of a run into its run header and scan index.
#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <string_view>
#include <unordered_map>

#include "mapping/spectrum_header.h"

namespace msnav::rawfile {
namespace {

// The array reference ties the function to fields of exactly 100 units: at most 99 are copied,
// leaving room for the terminator.
void CopyText(wchar_t (&target)[100], const std::string& text) {
    std::wstring wide = CString(text.c_str()).str();
    std::size_t n = std::min<std::size_t>(wide.size(), 99);
    std::wmemcpy(target, wide.data(), n);
    target[n] = L'\0';
}

// The base of a record: everything but its chain (and, when the run gives no filter text, the filter
// written from the chain).
ScanRecord MakeRecord(const SpectrumHeader& s, int order, int scanNumber, std::size_t fileIndex, double& low,
                      double& high) {
    ScanRecord record;
    record.fileIndex = fileIndex;
    bool profile = s.typeKnown ? s.profile : s.filter.find(" p ") != std::string::npos;
    bool negative = s.polarityKnown ? s.negative : (!s.filter.empty() && s.filter[0] == '-');

    ScanIndexEntry& e = record.entry;
    e.nScanNumber = scanNumber;
    e.nDataType = profile ? kDataTypeProfile : kDataTypeCentroid;
    e.nNumPackets = (std::int32_t)std::clamp<long>(s.arrayLength, 0, 0x7fffffff);
    e.dStartTime = s.minutes;
    e.dTIC = s.tic;
    e.dBasePeakIntensity = s.basePeakIntensity;
    e.dBasePeakMass = s.basePeakMz;
    // The scan window where the run gives one, else the observed range.
    bool window = Known(s.windowLow) && Known(s.windowHigh);
    low = window ? s.windowLow : s.observedLow;
    high = window ? s.windowHigh : s.observedHigh;
    e.dLowMass = Known(low) ? low : 0.0;
    e.dHighMass = Known(high) ? high : 0.0;

    record.msOrder = (signed char)std::clamp(order, 0, 127);
    record.polarity = negative ? 0 : 1;
    record.dataType = profile ? 1 : 0;
    record.hasRange = Known(low) && Known(high);
    AnalyzerKind analyzer = AnalyzerKindOfFilter(s.filter);
    if (analyzer == AnalyzerKind::Unknown)
        analyzer = s.analyzer;
    record.analyzer = (unsigned char)analyzer;
    return record;
}

// The scans of each MS order counted by the kind of their analyzer.
struct AnalyzerTally {
    long accurate = 0, unit = 0, unnamed = 0;
    long Named() const { return accurate + unit; }
};

// The run header's resolution from the analyzers that measured the precursors (see
// RawfileResolutionBasis): the scans of MS order 1 to the highest order less one, else, when none of
// them names its analyzer, the MSn scans themselves.
double ResolutionFromAnalyzers(const std::vector<ScanRecord>& scans, RawfileResolutionBasis& basis) {
    std::vector<AnalyzerTally> byOrder;
    int highest = 0;
    for (const ScanRecord& r : scans) {
        const int order = std::max<int>(r.msOrder, 1);
        if ((std::size_t)order >= byOrder.size())
            byOrder.resize((std::size_t)order + 1);
        AnalyzerTally& tally = byOrder[(std::size_t)order];
        switch ((AnalyzerKind)r.analyzer) {
        case AnalyzerKind::AccurateMass:
            ++tally.accurate;
            break;
        case AnalyzerKind::UnitResolution:
            ++tally.unit;
            break;
        default:
            ++tally.unnamed;
            break;
        }
        highest = std::max(highest, order);
    }
    basis = RawfileResolutionBasis();
    if (highest < 2)
        return kUnitResolution; // no MSn scan: no precursor to group
    auto count = [&](int low, int high) {
        AnalyzerTally sum;
        for (int order = low; order <= high; ++order) {
            sum.accurate += byOrder[(std::size_t)order].accurate;
            sum.unit += byOrder[(std::size_t)order].unit;
            sum.unnamed += byOrder[(std::size_t)order].unnamed;
        }
        return sum;
    };
    int low = 1, high = highest - 1;
    AnalyzerTally tally = count(low, high);
    if (tally.Named() == 0) {
        low = 2;
        high = highest;
        tally = count(low, high);
    }
    if (tally.Named() == 0)
        return kUnitResolution;
    basis.source = RawfileResolutionSource::Analyzers;
    basis.lowestOrder = low;
    basis.highestOrder = high;
    basis.accurateMassScans = tally.accurate;
    basis.unitResolutionScans = tally.unit;
    basis.unnamedScans = tally.unnamed;
    // One unit-resolution analyzer among them decides: its precursors are known to 0.5 m/z only, and a
    // finer tolerance would split the same precursor into several experiments.
    return tally.unit > 0 ? kUnitResolution : kAccurateMassResolution;
}

// A pending spectrum's chain is resolved at the end; so is its filter text when the run gives none.
struct Pending {
    PendingChain chain;
    // Set when the run gave no filter text. The text can then be written only once the chain is
    // known, and low and high are kept for it.
    bool writeFilter = false;
    double low = kUnknown, high = kUnknown;
};

} // namespace

struct RunBuilder::State : ChainRun {
    std::shared_ptr<RunData> run = std::make_shared<RunData>();
    std::vector<int> orders; // MsOrderOf each spectrum
    TextPool idText;         // the spectra's ids, for references to them
    std::vector<std::string_view> ids;
    std::vector<Pending> pending;            // ascending file position
    std::vector<std::string> activationText; // UTF-8 of run->activations
    std::unordered_map<std::string, std::uint32_t> activationIndex;
    StatusLogSource statusLog;
    // Spectra left out before their chains were asked for, with the reason, ascending file position.
    std::vector<std::pair<std::size_t, std::string>> leftOut;
    // What the readers noticed in each header, by file position: added once the scans are numbered.
    std::vector<std::pair<std::size_t, std::string>> headerWarnings;

    std::size_t Count() const override { return ids.size(); }
    int Order(std::size_t i) const override { return orders[i]; }
    std::string_view Id(std::size_t i) const override { return ids[i]; }
    long ScanNumber(std::size_t i) const override { return run->scans[i].entry.nScanNumber; }
    bool LeftOut(std::size_t i) const override {
        auto it = std::lower_bound(leftOut.begin(), leftOut.end(), i,
                                   [](const auto& entry, std::size_t index) { return entry.first < index; });
        return it != leftOut.end() && it->first == i;
    }
    std::vector<Stage> Settled(std::size_t i) const override {
        const ScanRecord& r = run->scans[i];
        std::vector<Stage> chain(r.stageCount);
        for (std::uint32_t k = 0; k < r.stageCount; ++k) {
            const StoredStage& stored = run->stages[r.firstStage + k];
            chain[k].mass = stored.mass;
            chain[k].energy = stored.energy;
            chain[k].activation = activationText[stored.activation];
            chain[k].charge = stored.charge;
        }
        return chain;
    }

    // Gives each distinct name one index: "cid", "hcd", "cid" give 0, 1, 0. activationText and
    // run->activations must grow together, because the same index is used in both.
    std::uint32_t Activation(const std::string& name) {
        auto it = activationIndex.find(name);
        if (it != activationIndex.end())
            return it->second;
        std::uint32_t index = (std::uint32_t)activationText.size();
        activationText.push_back(name);
        run->activations.push_back(CString(name.c_str()));
        activationIndex.emplace(name, index);
        return index;
    }

    void Store(ScanRecord& record, const std::vector<Stage>& chain) {
        record.firstStage = (std::uint32_t)run->stages.size();
        record.stageCount = (std::uint32_t)chain.size();
        for (const Stage& stage : chain) {
            const int charge = stage.charge > 0 && stage.charge <= 0x7fff ? stage.charge : 0;
            run->stages.push_back(
                {stage.mass, stage.energy, Activation(stage.activation), (std::int16_t)charge});
        }
    }

    // A warning about the spectrum at file position i, whose scan number is given.
    void Warn(int scanNumber, std::size_t i, std::string message) {
        run->warnings.Add(scanNumber, std::string(ids[i]), std::move(message));
    }

    // Takes the left-out spectra out of the records (still in file order), each with its warning.
    void LeaveOut() {
        if (leftOut.empty())
            return;
        // The warnings come first because they look up scan numbers by file position, which no
        // longer works once records have moved.
        for (const auto& [i, why] : leftOut)
            Warn(run->scans[i].entry.nScanNumber, i, "left out: " + why);
        std::size_t next = 0, kept = 0;
        std::vector<ScanRecord>& scans = run->scans;
        for (std::size_t i = 0; i < scans.size(); ++i) {
            // One pass is enough because leftOut is ascending too. With position 1 of 0 to 3 left
            // out, records 2 and 3 move to places 1 and 2 and the size becomes 3.
            if (next < leftOut.size() && leftOut[next].first == i) {
                ++next;
                continue;
            }
            scans[kept++] = scans[i];
        }
        scans.resize(kept);
    }

    // When spectra that stay in the run share scan numbers, the numbers cannot tell them apart (every
    // spectrum but the first of a number would be lost): then every scan is numbered by its position in
    // the file, 1 on, and one warning says so, naming the first number that repeats. Called while the
    // records are still in file order, before the left-out ones go.
    void NumberByPositionIfRepeated() {
        std::vector<ScanRecord>& scans = run->scans;
        bool increasing = true;
        for (std::size_t k = 1; k < scans.size() && increasing; ++k)
            increasing = scans[k - 1].entry.nScanNumber < scans[k].entry.nScanNumber;
        if (increasing)
            return;
        std::vector<std::pair<int, std::size_t>> numbers; // number, file position
        numbers.reserve(scans.size());
        for (std::size_t i = 0; i < scans.size(); ++i)
            if (!LeftOut(i))
                numbers.emplace_back(scans[i].entry.nScanNumber, i);
        std::sort(numbers.begin(), numbers.end());
        auto repeat = std::adjacent_find(numbers.begin(), numbers.end(),
                                         [](const auto& a, const auto& b) { return a.first == b.first; });
        if (repeat == numbers.end())
            return;
        const int number = repeat->first;
        const std::size_t earlier = repeat->second, later = (repeat + 1)->second;
        for (ScanRecord& record : scans)
            record.entry.nScanNumber = (int)std::min<std::size_t>(record.fileIndex + 1, 0x7fffffff);
        run->warnings.Add(0, std::string(),
                          "scan numbers repeat (spectra " + std::to_string(earlier + 1) + " \"" +
                              std::string(ids[earlier]) + "\" and " + std::to_string(later + 1) + " \"" +
                              std::string(ids[later]) + "\" of the file are both scan " +
                              std::to_string(number) +
                              "): the scans are numbered by their position in the file, 1 to " +
                              std::to_string(scans.size()));
    }

    // The warnings the readers found in the headers, under the scans' final numbers.
    void AddHeaderWarnings() {
        for (auto& [i, message] : headerWarnings)
            Warn(run->scans[i].entry.nScanNumber, i, std::move(message));
        headerWarnings.clear();
    }

    // low and high are passed in because the entry has already turned unknown ends into 0.0. The
    // order comes from orders, where it is not clamped.
    void Filter(ScanRecord& record, const std::vector<Stage>& chain, double low, double high) {
        record.filter = run->texts.Add(WriteFilter(record.polarity == 0, record.dataType == 1,
                                                   orders[record.fileIndex], chain, low, high));
    }
};

RunBuilder::RunBuilder() : m_state(std::make_unique<State>()) {}
// The destructor and the moves are defined here, where State is complete, as unique_ptr needs that
// to delete it.
RunBuilder::~RunBuilder() = default;
RunBuilder::RunBuilder(RunBuilder&&) noexcept = default;
RunBuilder& RunBuilder::operator=(RunBuilder&&) noexcept = default;

void RunBuilder::Reserve(std::size_t spectra) {
    m_state->run->scans.reserve(spectra);
    m_state->orders.reserve(spectra);
    m_state->ids.reserve(spectra);
}

std::size_t RunBuilder::Count() const {
    return m_state->ids.size();
}

void RunBuilder::Add(SpectrumHeader&& s) {
    State& st = *m_state;
    const std::size_t i = st.ids.size();
    const int order = MsOrderOf(s);
    long number = ScanNumberFromId(s.id);
    if (number < 0)
        number = (long)std::min<std::size_t>(i + 1, 0x7fffffff);
    for (std::string& warning : s.warnings)
        st.headerWarnings.emplace_back(i, std::move(warning));
    double low = kUnknown, high = kUnknown;
    ScanRecord record = MakeRecord(s, order, (int)number, i, low, high);
    st.orders.push_back(order);
    st.ids.push_back(st.idText.Add(s.id));
    st.statusLog.Note(s, i == 0);

    std::vector<Stage> fromFilter = FilterStages(s.filter);
    if (!s.filter.empty())
        record.filter = st.run->texts.Add(s.filter);
    std::string problem = std::move(s.problem);
    if (problem.empty() && order > kMaxMsOrder)
        problem = "its MS order " + std::to_string(order) + " is higher than any instrument makes (" +
                  std::to_string(kMaxMsOrder) + ")";
    if (!problem.empty()) {
        st.leftOut.emplace_back(i, std::move(problem));
    } else if (SettledByFilter(order, fromFilter)) {
        if (order <= 1)
            fromFilter.clear();
        RefineFilterStages(fromFilter, s.precursors);
        TakeCharges(fromFilter, s.precursors);
        st.Store(record, fromFilter);
        if (s.filter.empty())
            st.Filter(record, fromFilter, low, high);
    } else {
        Pending p;
        p.chain.index = i;
        p.chain.precursors = std::move(s.precursors);
        p.chain.fromFilter = std::move(fromFilter);
        p.writeFilter = s.filter.empty();
        p.low = low;
        p.high = high;
        st.pending.push_back(std::move(p));
    }
    st.run->scans.push_back(record);
}

// The binary search holds only once Finish has sorted the scans and removed repeated numbers.
const ScanRecord* RunData::Find(int scanNumber) const {
    auto it = std::lower_bound(scans.begin(), scans.end(), scanNumber,
                               [](const ScanRecord& r, int n) { return r.entry.nScanNumber < n; });
    return it != scans.end() && it->entry.nScanNumber == scanNumber ? &*it : nullptr;
}

double RunData::ResolutionOf(const ScanRecord& record) const {
    if (resolutionBasis.source == RawfileResolutionSource::Stored)
        return header.dMassResolution;
    switch ((AnalyzerKind)record.analyzer) {
    case AnalyzerKind::AccurateMass:
        return kAccurateMassResolution;
    case AnalyzerKind::UnitResolution:
        return kUnitResolution;
    default:
        return header.dMassResolution;
    }
}

CScanEvent RunData::EventOf(const ScanRecord& record) const {
    CScanEvent ev;
    ev.m_cMSOrder = record.msOrder;
    ev.m_cPolarity = record.polarity;
    ev.m_cDataType = record.dataType;
    ev.NumReactions((int)record.stageCount);
    for (std::uint32_t i = 0; i < record.stageCount; ++i) {
        const StoredStage& stage = stages[record.firstStage + i];
        CMSReaction& r = ev.Reaction((int)i);
        r.m_dPrecursorMass = stage.mass;
        r.m_dEnergy = stage.energy;
        r.m_strActivation = activations[stage.activation];
        r.m_nCharge = stage.charge;
    }
    if (record.hasRange) {
        ev.NumMassRanges(1);
        ev.Range(0).Set(record.entry.dLowMass, record.entry.dHighMass);
    }
    return ev;
}

std::shared_ptr<RunData> RunBuilder::Finish(const RunInfo& info, std::unique_ptr<PeakSource> peaks) {
    State& st = *m_state;
    std::shared_ptr<RunData> run = st.run;
    run->peaks = std::move(peaks);
    if (!st.pending.empty()) {
        std::vector<PendingChain> chains;
        chains.reserve(st.pending.size());
        for (Pending& p : st.pending)
            chains.push_back(std::move(p.chain));
        std::vector<ResolvedChain> resolved = ResolvePending(chains, st);
        std::vector<std::pair<std::size_t, std::string>> unresolved;
        for (std::size_t k = 0; k < chains.size(); ++k) {
            ScanRecord& record = run->scans[chains[k].index];
            if (!resolved[k].problem.empty()) {
                unresolved.emplace_back(chains[k].index, std::move(resolved[k].problem));
                continue;
            }
            st.Store(record, resolved[k].stages);
            if (st.pending[k].writeFilter)
                st.Filter(record, resolved[k].stages, st.pending[k].low, st.pending[k].high);
        }
        std::vector<std::pair<std::size_t, std::string>> all(st.leftOut.size() + unresolved.size());
        std::merge(std::make_move_iterator(st.leftOut.begin()), std::make_move_iterator(st.leftOut.end()),
                   std::make_move_iterator(unresolved.begin()), std::make_move_iterator(unresolved.end()),
                   all.begin(), [](const auto& a, const auto& b) { return a.first < b.first; });
        st.leftOut = std::move(all);
    }
    st.NumberByPositionIfRepeated();
    st.AddHeaderWarnings();
    st.LeaveOut();
    StatusLogSource statusLog = std::move(st.statusLog);
    m_state = std::make_unique<State>(); // what only the build needed goes before the sort
    run->stages.shrink_to_fit();

    // Ascending scan numbers, one scan per number (repeated numbers were replaced by positions above, so
    // only a left-out spectrum could share one). Runs are nearly always in order already, and then the
    // sort's buffer (half the records) is not needed.
    const auto byNumber = [](const ScanRecord& a, const ScanRecord& b) {
        return a.entry.nScanNumber < b.entry.nScanNumber;
    };
    if (!std::is_sorted(run->scans.begin(), run->scans.end(), byNumber))
        std::stable_sort(run->scans.begin(), run->scans.end(), byNumber);
    run->scans.erase(std::unique(run->scans.begin(), run->scans.end(),
                                 [](const ScanRecord& a, const ScanRecord& b) {
                                     return a.entry.nScanNumber == b.entry.nScanNumber;
                                 }),
                     run->scans.end());

    runheader& h = run->header;
    if (!run->scans.empty()) {
        h.nFirstScan = run->scans.front().entry.nScanNumber;
        h.nLastScan = run->scans.back().entry.nScanNumber;
        bool anyMass = false, anyTime = false;
        for (const ScanRecord& r : run->scans) {
            const ScanIndexEntry& e = r.entry;
            if (e.dHighMass > 0.0) {
                h.dLowMass = anyMass ? std::min(h.dLowMass, e.dLowMass) : e.dLowMass;
                h.dHighMass = anyMass ? std::max(h.dHighMass, e.dHighMass) : e.dHighMass;
                anyMass = true;
            }
            h.dStartTime = anyTime ? std::min(h.dStartTime, e.dStartTime) : e.dStartTime;
            h.dEndTime = anyTime ? std::max(h.dEndTime, e.dStartTime) : e.dStartTime;
            anyTime = true;
        }
    }
    if (Known(info.massResolution) && info.massResolution > 0.0) {
        h.dMassResolution = info.massResolution;
        run->resolutionBasis = RawfileResolutionBasis();
        run->resolutionBasis.source = RawfileResolutionSource::Stored;
    } else {
        h.dMassResolution = ResolutionFromAnalyzers(run->scans, run->resolutionBasis);
    }
    CopyText(h.szInstrumentDescriptor, info.instrumentModel);
    CopyText(h.szAcquisitionDate, info.startTimeStamp);
    run->software = info.software;
    BuildStatusLog(statusLog, *run);
    h.nStatusLogCount = (std::int32_t)run->statusLog.size();
    return run;
}

} // namespace msnav::rawfile
