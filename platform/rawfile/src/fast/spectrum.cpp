// One spectrum's header, read the way the reference backend reads it (see reference/reader.cpp): the
// spectrum's parameters, its first scan with the first scan window, each precursor with its isolation
// window, first selected ion and activation, and the status-log entry it names. The binary arrays are
// not touched.
#include <algorithm>

#include "activation/activation_table.h"
#include "fast/run.h"

namespace msnav::rawfile::fast {
namespace {

// Accessions of the terms read.
constexpr Accession kMsLevel{"MS:1000511"};
constexpr Accession kNegativeScan{"MS:1000129"};
constexpr Accession kPositiveScan{"MS:1000130"};
constexpr Accession kProfileSpectrum{"MS:1000128"};
constexpr Accession kCentroidSpectrum{"MS:1000127"};
constexpr Accession kTotalIonCurrent{"MS:1000285"};
constexpr Accession kBasePeakMz{"MS:1000504"};
constexpr Accession kBasePeakIntensity{"MS:1000505"};
constexpr Accession kLowestObservedMz{"MS:1000528"};
constexpr Accession kHighestObservedMz{"MS:1000527"};
constexpr Accession kFilterString{"MS:1000512"};
constexpr Accession kScanStartTime{"MS:1000016"};
constexpr Accession kWindowLowerLimit{"MS:1000501"};
constexpr Accession kWindowUpperLimit{"MS:1000500"};
constexpr Accession kIsolationTarget{"MS:1000827"};
constexpr Accession kSelectedIonMz{"MS:1000744"};
constexpr Accession kCollisionEnergy{"MS:1000045"};
constexpr Accession kChargeState{"MS:1000041"};
// Units a scan start time may carry. Seconds() converts these three to seconds and takes a value
// with another unit, or none, as seconds already.
constexpr std::string_view kMinute = "UO:0000031";
constexpr std::string_view kHour = "UO:0000032";
constexpr std::string_view kMillisecond = "UO:0000028";

// The raw parameters of one precursor, as views that Parse turns into a PrecursorHeader once the
// markup has been read. The objects are used again for later spectra, so a field added here must
// also be reset in Clear, or it would carry over from an earlier precursor.
struct PrecursorParams {
    std::string_view spectrumRef;
    ParamSet isolation, ion, activation;
    bool hasIon = false;
    void Clear() {
        spectrumRef = {};
        isolation.Clear();
        ion.Clear();
        activation.Clear();
        hasIon = false;
    }
};

} // namespace

// What one Parse call gathers before it fills the header. It lives as long as the parser so that
// its lists keep their room from spectrum to spectrum, which also means that one parser cannot run
// two Parse calls at the same time.
struct SpectrumParser::Scratch {
    // Precursors kept of one spectrum: instruments isolate a few stages of a few notches each; the
    // ones past the limit are read over and counted.
    static constexpr std::size_t kMaxPrecursors = 256;

    ParamSet spectrum, scan, window;
    bool hasScan = false, hasWindow = false;
    std::string_view scanConfiguration; // the first scan's instrumentConfigurationRef
    std::vector<PrecursorParams> precursors;
    // The entries of precursors in use. Those past it are left over from earlier spectra, so loops
    // must go by this count and not by precursors.size().
    std::size_t precursorCount = 0;
    std::size_t precursorsDropped = 0;

    // The precursors list keeps its entries here; NewPrecursor clears each one as it is handed out
    // again.
    void Clear() {
        spectrum.Clear();
        scan.Clear();
        window.Clear();
        hasScan = hasWindow = false;
        scanConfiguration = {};
        precursorCount = 0;
        precursorsDropped = 0;
    }
    // Parameters read over in the spectrum's elements.
    std::size_t ParamsDropped() const {
        std::size_t n = spectrum.dropped + scan.dropped + window.dropped;
        for (std::size_t i = 0; i < precursorCount; ++i)
            n += precursors[i].isolation.dropped + precursors[i].ion.dropped +
                 precursors[i].activation.dropped;
        return n;
    }
    // Hands out the next free entry, growing the list only when all are in use: after a spectrum
    // with 3 precursors, one with a single precursor takes entry 0 and the list stays at 3. The
    // reference holds only until the next call, which may move the list.
    PrecursorParams& NewPrecursor() {
        if (precursorCount == precursors.size())
            precursors.emplace_back();
        PrecursorParams& p = precursors[precursorCount++];
        p.Clear();
        return p;
    }
};

namespace {

bool ReadScan(Cursor& c, const Tag& scan, SpectrumParser::Scratch& s);

// Only the first scan is read; later ones are skipped whole, so their parameters cannot mix with
// those of the first in s.scan.
bool ReadScanList(Cursor& c, const Tag& list, SpectrumParser::Scratch& s) {
    return ForEachChild(c, list, [&](const Tag& child) {
        if (child.Is("scan") && !s.hasScan) {
            s.hasScan = true;
            s.scanConfiguration = child.Get("instrumentConfigurationRef");
            return ReadScan(c, child, s);
        }
        return c.SkipElement(child);
    });
}

bool ReadScan(Cursor& c, const Tag& scan, SpectrumParser::Scratch& s) {
    return ForEachChild(c, scan, [&](const Tag& child) {
        // Add only takes the tag's attributes. The element still has to be skipped, since a
        // parameter may be written with a separate end tag; for an empty-element tag SkipElement
        // returns at once.
        if (s.scan.Add(child))
            return c.SkipElement(child);
        if (!child.Is("scanWindowList"))
            return c.SkipElement(child);
        return ForEachChild(c, child, [&](const Tag& window) {
            // ReadScan runs at most once per spectrum, so this keeps the first window of the first
            // scan.
            if (window.Is("scanWindow") && !s.hasWindow) {
                s.hasWindow = true;
                return ReadParams(c, window, s.window);
            }
            return c.SkipElement(window);
        });
    });
}

// Fills p, which must come cleared from NewPrecursor: hasIon has to be false for the first
// selected ion to be taken. Further ions are skipped.
bool ReadPrecursor(Cursor& c, const Tag& precursor, PrecursorParams& p) {
    p.spectrumRef = precursor.Get("spectrumRef");
    return ForEachChild(c, precursor, [&](const Tag& child) {
        if (child.Is("isolationWindow"))
            return ReadParams(c, child, p.isolation);
        if (child.Is("activation"))
            return ReadParams(c, child, p.activation);
        if (child.Is("selectedIonList"))
            return ForEachChild(c, child, [&](const Tag& ion) {
                if (ion.Is("selectedIon") && !p.hasIon) {
                    p.hasIon = true;
                    return ReadParams(c, ion, p.ion);
                }
                return c.SkipElement(ion);
            });
        return c.SkipElement(child);
    });
}

// The time in seconds, unknown when the parameter is missing or its value is not a number. A value
// of 2.5 in minutes gives 150, and 1500 in milliseconds gives 1.5.
double Seconds(const CvView* p) {
    if (!p)
        return kUnknown;
    double v = ParseNumber(p->value);
    if (!Known(v))
        return kUnknown;
    if (p->unitAccession == kMinute)
        return v * 60.0;
    if (p->unitAccession == kHour)
        return v * 3600.0;
    if (p->unitAccession == kMillisecond)
        return v / 1000.0;
    return v; // seconds, also when the unit is missing
}

// The level as a whole number, 0 when it is unknown or outside 1 to 100. The range is checked
// before the cast because converting a double that does not fit an int is undefined. A fraction is
// cut off: 2.7 gives 2.
int MsLevel(double v) {
    return Known(v) && v >= 1 && v <= 100 ? (int)v : 0;
}

// The call is written with its full namespace because this function hides the shared one of the
// same name. The shared one asks for accessions through the callback, which also searches the
// parameter groups.
std::string ActivationName(const ParamSet& a, const ParamGroups* g) {
    const UserView* other = FindUser(a, kOtherActivationParam);
    return msnav::rawfile::ActivationName(
        [&](std::string_view accession) { return HasCv(a, Accession(accession), g); },
        other ? other->value : std::string_view());
}

// For the header fields where a missing value counts as 0. The observed m/z range does not go
// through this and stays unknown when missing.
double ZeroIfUnknown(double v) {
    return Known(v) ? v : 0.0;
}

// The raw value of the cvParam or userParam, empty when there is none.
std::string_view CvValue(const ParamSet& params, const Accession& accession, const ParamGroups* g) {
    const CvView* p = FindCv(params, accession, g);
    return p ? p->value : std::string_view();
}
std::string_view UserValue(const ParamSet& params, std::string_view name) {
    const UserView* p = FindUser(params, name);
    return p ? p->value : std::string_view();
}

// The header as it is before a parse, keeping the room of its texts and its list of precursors: the
// parser's headers are used again for spectrum after spectrum, which mostly need as much.
void Reset(SpectrumHeader& h) {
    // The texts and the list are moved out first because the assignment below would otherwise drop
    // their room. All other fields, the warnings and params among them, go back to their defaults.
    std::string id = std::move(h.id), filter = std::move(h.filter);
    std::vector<PrecursorHeader> precursors = std::move(h.precursors);
    h = SpectrumHeader();
    id.clear();
    filter.clear();
    precursors.clear();
    h.id = std::move(id);
    h.filter = std::move(filter);
    h.precursors = std::move(precursors);
}

} // namespace

SpectrumParser::SpectrumParser(const MappedFile& file, const Prologue& prologue)
    : m_file(file), m_prologue(prologue), m_scratch(std::make_unique<Scratch>()) {}

// Defined here, where Scratch is a complete type, as the owning pointer needs that to delete it.
SpectrumParser::~SpectrumParser() = default;

// Works in two steps: the loop walks the children and collects raw views in the scratch, then the
// header is filled from them, so the order of the children does not decide which value wins. The
// cursor must stand just after start. On false, h and place are only partly filled and must not be
// used.
bool SpectrumParser::Parse(Cursor& c, const Tag& start, bool first, bool toEnd, SpectrumHeader& h,
                           SpectrumPlace& place) {
    Scratch& s = *m_scratch;
    s.Clear();
    const ParamGroups* g = m_prologue.groups->Empty() ? nullptr : m_prologue.groups.get();
    const char* data = m_file.Data();

    Reset(h);
    AssignText(h.id, start.Get("id"));
    unsigned long long length = 0;
    // ParseCount may leave the digits read so far in length when it fails ("12x" leaves 12), hence
    // the reset to 0.
    if (!ParseCount(start.Get("defaultArrayLength"), length))
        length = 0;
    place.defaultArrayLength = length;
    place.start = (std::uint64_t)(start.begin - data);
    // Stays 0 when the spectrum has no binaryDataArrayList.
    place.arrays = 0;
    std::string_view dataProcessing = start.Get("dataProcessingRef");

    bool ok = true;
    // A spectrum written as an empty-element tag has no children and no end tag to look for; its
    // header comes from the attributes alone.
    if (start.kind == Tag::Start) {
        Tag tag;
        for (;;) {
            if (!c.Next(tag)) {
                ok = false;
                break;
            }
            // Each child is read through its own end tag, so an end tag seen here must be the
            // spectrum's. Another name means damaged markup and fails the parse.
            if (tag.kind == Tag::End) {
                ok = tag.name == start.name;
                break;
            }
            if (s.spectrum.Add(tag)) {
                ok = c.SkipElement(tag);
            } else if (tag.Is("scanList")) {
                ok = ReadScanList(c, tag, s);
            } else if (tag.Is("precursorList")) {
                ok = ForEachChild(c, tag, [&](const Tag& child) {
                    if (!child.Is("precursor"))
                        return c.SkipElement(child);
                    if (s.precursorCount >= Scratch::kMaxPrecursors) {
                        ++s.precursorsDropped;
                        return c.SkipElement(child);
                    }
                    return ReadPrecursor(c, child, s.NewPrecursor());
                });
            } else if (tag.Is("binaryDataArrayList")) {
                place.arrays = (std::uint64_t)(tag.begin - data);
                // ok is still true here, so the header is filled as usual. The cursor stays just
                // after the list's start tag, and the caller has to move on from there itself.
                if (!toEnd) // the arrays are the last child: the header is complete
                    break;
                ok = c.SkipElement(tag);
            } else {
                ok = c.SkipElement(tag);
            }
            if (!ok)
                break;
        }
    }
    if (!ok)
        return false;
    // Just past the spectrum's end tag when toEnd is set. When the loop stopped at the arrays, it
    // is only the position after the start tag of their list.
    place.end = (std::uint64_t)(c.Position() - data);

    // Every ms level the spectrum gives of its own: a damaged run may give two that disagree.
    std::vector<double> levels;
    // Only the element's own parameters are gathered. A level of its own keeps the groups from
    // being asked, even when its value is not a number. MsLevelOf thus gets at least one value.
    for (const CvView& p : s.spectrum.cv)
        if (p.key == kMsLevel.key)
            levels.push_back(ParseNumber(p.value));
    if (levels.empty())
        levels.push_back(CvNumber(s.spectrum, kMsLevel, g)); // from a parameter group
    h.msLevel = MsLevelOf(levels, h.problem);
    // Negative wins when both polarities are given; with neither, polarityKnown keeps its default.
    // Profile and centroid below follow the same pattern, with profile winning.
    bool negative = HasCv(s.spectrum, kNegativeScan, g);
    if (negative || HasCv(s.spectrum, kPositiveScan, g)) {
        h.polarityKnown = true;
        h.negative = negative;
    }
    bool profile = HasCv(s.spectrum, kProfileSpectrum, g);
    if (profile || HasCv(s.spectrum, kCentroidSpectrum, g)) {
        h.typeKnown = true;
        h.profile = profile;
    }
    h.tic = ZeroIfUnknown(CvNumber(s.spectrum, kTotalIonCurrent, g));
    h.basePeakMz = ZeroIfUnknown(CvNumber(s.spectrum, kBasePeakMz, g));
    h.basePeakIntensity = ZeroIfUnknown(CvNumber(s.spectrum, kBasePeakIntensity, g));
    h.observedLow = CvNumber(s.spectrum, kLowestObservedMz, g);
    h.observedHigh = CvNumber(s.spectrum, kHighestObservedMz, g);
    // Capped at 2147483647 so that it fits a 32-bit long: a count of 3000000000 is cut to that
    // here, while place.defaultArrayLength keeps it in full.
    h.arrayLength = (long)std::min<unsigned long long>(length, 0x7fffffff);

    // The first non-empty text wins, in this order: the spectrum's cvParam, its userParam, the
    // scan's cvParam, the scan's userParam.
    AssignText(h.filter, CvValue(s.spectrum, kFilterString, g));
    if (h.filter.empty())
        AssignText(h.filter, UserValue(s.spectrum, "filter string"));
    if (s.hasScan) {
        double seconds = Seconds(FindCv(s.scan, kScanStartTime, g));
        // The header holds minutes, so 150 seconds become 2.5. An unknown time becomes 0.0 and
        // cannot be told from a real start at 0.
        h.minutes = Known(seconds) ? seconds / 60.0 : 0.0;
        if (h.filter.empty())
            AssignText(h.filter, CvValue(s.scan, kFilterString, g));
        if (h.filter.empty())
            AssignText(h.filter, UserValue(s.scan, "filter string"));
        if (s.hasWindow) {
            h.windowLow = CvNumber(s.window, kWindowLowerLimit, g);
            h.windowHigh = CvNumber(s.window, kWindowUpperLimit, g);
        }
    }
    // scanConfiguration is empty when there is no scan or the scan names no configuration; the
    // look-up is made all the same.
    h.analyzer = m_prologue.AnalyzerOf(s.scanConfiguration);
    h.precursors.reserve(s.precursorCount);
    for (std::size_t i = 0; i < s.precursorCount; ++i) {
        const PrecursorParams& p = s.precursors[i];
        PrecursorHeader ph;
        // An owned copy with character references resolved, since p holds only a view.
        ph.spectrumRef = Text(p.spectrumRef);
        ph.isolationTarget = CvNumber(p.isolation, kIsolationTarget, g);
        if (p.hasIon) {
            ph.selectedIon = CvNumber(p.ion, kSelectedIonMz, g);
            ph.charge = ChargeOf(CvNumber(p.ion, kChargeState, g));
        }
        // The isolation window's userParam comes before its cvParam, which is asked only when the
        // userParam is missing or not a number.
        const UserView* tag = FindUser(p.isolation, "ms level");
        double level = tag ? ParseNumber(tag->value) : kUnknown;
        if (!Known(level))
            level = CvNumber(p.isolation, kMsLevel, g);
        ph.msLevelTag = MsLevel(level);
        ph.activation = ActivationName(p.activation, g);
        ph.energy = CvNumber(p.activation, kCollisionEnergy, g);
        h.precursors.push_back(std::move(ph));
    }
    if (!dataProcessing.empty()) {
        // The id is unescaped before it is looked up. An entry that is not marked present is
        // treated like a missing one.
        auto it = m_prologue.statusLogs.find(Text(dataProcessing));
        if (it != m_prologue.statusLogs.end() && it->second.present) {
            h.hasStatusLogEntry = true;
            h.statusLogItems = it->second.items;
            h.statusLogTime = it->second.time;
        }
    }
    // With 300 precursors, 256 are kept and 44 counted as dropped, and the warning gives the sum,
    // 300.
    if (s.precursorsDropped > 0)
        h.warnings.push_back("the spectrum lists " + std::to_string(s.precursorCount + s.precursorsDropped) +
                             " precursors; only the first " + std::to_string(Scratch::kMaxPrecursors) +
                             " are read");
    if (const std::size_t dropped = s.ParamsDropped())
        h.warnings.push_back(std::to_string(dropped) + " parameters past " +
                             std::to_string(ParamSet::kMaxKept) +
                             " on one element of the spectrum are not read");
    // The full parameter list is gathered only when the caller asks for it through first: the
    // spectrum's parameters, then those of its first scan.
    if (first) {
        CollectParams(s.spectrum, h.params);
        if (s.hasScan)
            CollectParams(s.scan, h.params);
    }
    return true;
}

} // namespace msnav::rawfile::fast
