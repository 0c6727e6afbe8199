// The spectrum headers that a backend hands to the reader, in the backend's own terms but without its
// types, and the steps that turn them into the raw-file records: chains, filter texts, scan numbers.
#pragma once

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mapping/analyzer.h"
#include "mapping/run_data.h"

namespace msnav::rawfile {

constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();
inline bool Known(double v) {
    return std::isfinite(v);
}

// One precursor element of a spectrum.
struct PrecursorHeader {
    std::string spectrumRef; // the id of the spectrum it was selected from, empty when not given
    std::string nestingRef;  // mzXML: the parent scan that only the nesting of scans suggests
    double isolationTarget = kUnknown;
    double selectedIon = kUnknown; // the first selected ion's m/z
    int msLevelTag = 0;            // the ms level a writer attached to the isolation window, 0 when none
    std::string activation = "cid";
    double energy = kUnknown;
    int charge = 0; // the first selected ion's charge state, 0 when not given
    // A stage's mass is the isolation window target where given: selected ions are often refined.
    double Mass() const { return Known(isolationTarget) ? isolationTarget : selectedIon; }
};

// A charge state as the run writes it: a whole number from 1 to 1000 (its magnitude: some writers sign
// the charges of negative ions), else 0 for not known.
int ChargeOf(double value);

// Name and text of one scalar parameter (cvParam or userParam).
using Param = std::pair<std::string, std::string>;

struct SpectrumHeader {
    std::string id;
    int msLevel = 0; // 0 when the spectrum does not say
    bool negative = false;
    bool profile = false;
    bool polarityKnown = false;
    bool typeKnown = false;
    double minutes = 0.0;
    std::string filter; // the run's own filter string, empty when none
    double windowLow = kUnknown, windowHigh = kUnknown;
    double observedLow = kUnknown, observedHigh = kUnknown;
    double tic = 0.0, basePeakMz = 0.0, basePeakIntensity = 0.0;
    long arrayLength = 0;
    // The measuring analyzer of the instrument configuration the spectrum's first scan names (the
    // run's default one when it names none); Unknown when the run does not tell.
    AnalyzerKind analyzer = AnalyzerKind::Unknown;
    std::vector<PrecursorHeader> precursors;
    // Status log: parameters of the spectrum and its first scan (first spectrum only), or the items of the
    // status-log entry that the spectrum refers to.
    std::vector<Param> params;
    bool hasStatusLogEntry = false;
    std::vector<Param> statusLogItems;
    double statusLogTime = kUnknown;
    // Why the reader could not take the spectrum's header at its word (two ms levels, say), empty when
    // it could: the spectrum is left out of the run with a warning.
    std::string problem;
    // What the reader left out of the spectrum or could not read, for the run's warnings.
    std::vector<std::string> warnings;
};

// The highest MS order a spectrum may claim; one claiming more (a damaged or made-up run: ms level 50,
// a hundred precursor stages) is left out of the run. Ion traps stop at MS10; the few orders above it
// still reach the engine, whose records hold twelve stages and which decides what to do with deeper
// events itself.
constexpr int kMaxMsOrder = 15;

// One stage of a chain, first stage first.
struct Stage {
    double mass = 0.0;
    std::string activation = "cid";
    double energy = 0.0;
    // A mass read from a filter string: half a unit of the last decimal it was written with (0.005 for
    // "445.12"); 0 for a mass read elsewhere.
    double rounding = 0.0;
    int charge = 0; // the charge state of the precursor element of the same selection; 0: not known
};

// Gives the stages of a chain that a filter string names (which says no charge) the charge state of
// the precursor element of the same selection, where the spectrum has one.
void TakeCharges(std::vector<Stage>& stages, const std::vector<PrecursorHeader>& precursors);

// A chain read from a filter string: the stages named before each "@" ("445.12@cid35.00").
std::vector<Stage> FilterStages(const std::string& filter);
// The MS order a filter string names ("ms3"; "ms" alone is 1), 0 when it names none.
int FilterOrder(const std::string& filter);
// The ms level of a spectrum from the values of its ms level parameters (one as a rule; a damaged run
// may give none or several): 0 when none is a whole number of at least 1. Several different values set
// problem (the spectrum is then left out).
int MsLevelOf(const std::vector<double>& values, std::string& problem);
// The MS order of a spectrum: its ms level, else the order its filter names, else 1.
int MsOrderOf(const SpectrumHeader& spectrum);
// A filter text in the instrument's shape: "+ c NSI Full ms3 445.12@cid35.00 300.10@cid35.00
// [80.00-1000.00]"; the range is left out when low and high are unknown.
std::string WriteFilter(bool negative, bool profile, int msOrder, const std::vector<Stage>& chain, double low,
                        double high);
// The number after "scan=" in a native id, or -1.
long ScanNumberFromId(const std::string& id);

// The masses of a chain read from a filter string, given the precision the spectrum's own precursor
// elements have: a filter writes its masses with a few decimals (two, as a rule), the precursor
// elements of the same spectrum the m/z the instrument isolated. A stage takes the mass of a precursor
// element (its isolation target, else its selected ion, as PrecursorHeader::Mass gives it) that agrees
// with it to the filter's last decimal; one further off (another stage, another ion) leaves it as the
// filter wrote it.
void RefineFilterStages(std::vector<Stage>& stages, const std::vector<PrecursorHeader>& precursors);

// Chains that the filter string settles: MS1 (no stages), or a filter naming every stage with its
// mass. Every other chain is resolved when the whole run has been read (ResolvePending).
bool SettledByFilter(int msOrder, const std::vector<Stage>& fromFilter);

// A spectrum whose chain its filter does not settle, with what resolving it takes.
struct PendingChain {
    std::size_t index = 0; // position of the spectrum in the file
    std::vector<PrecursorHeader> precursors;
    std::vector<Stage> fromFilter; // the stages its filter names (FilterStages)
};

// What resolving the pending chains needs of every spectrum of the run.
class ChainRun {
public:
    virtual ~ChainRun() = default;
    virtual std::size_t Count() const = 0;
    virtual int Order(std::size_t index) const = 0; // MsOrderOf the spectrum
    virtual std::string_view Id(std::size_t index) const = 0;
    virtual long ScanNumber(std::size_t index) const = 0;            // from its id, else its position + 1
    virtual std::vector<Stage> Settled(std::size_t index) const = 0; // the chain of one not pending
    virtual bool LeftOut(std::size_t index) const = 0; // left out before its chain was asked for
};

// A pending spectrum's chain, first stage first, or why it cannot be told (then stages is empty).
struct ResolvedChain {
    std::vector<Stage> stages;
    std::string problem;
};
// The chain of each pending spectrum (pending in ascending file order). A chain that cannot be told in
// full is never guessed or left short: its problem says why.
std::vector<ResolvedChain> ResolvePending(const std::vector<PendingChain>& pending, const ChainRun& run);

// Run-level values: instrument model, start time stamp, mass resolution (unknown for 0.5).
struct RunInfo {
    std::string instrumentModel;
    // The software the run names, one "name version" each in list order: the name is the value of the
    // software's first cvParam (a custom tool's own name), else that term's name, else the id.
    std::vector<std::string> software;
    std::string startTimeStamp;
    double massResolution = kUnknown;
};

// Builds the run data from the headers of every spectrum, handed over one at a time in file order, so
// that no more than one header is held at a time.
class RunBuilder {
public:
    RunBuilder();
    ~RunBuilder();
    RunBuilder(RunBuilder&&) noexcept;
    RunBuilder& operator=(RunBuilder&&) noexcept;

    void Reserve(std::size_t spectra);
    // The next spectrum; what is kept of it is moved out of the header.
    void Add(SpectrumHeader&& spectrum);
    std::size_t Count() const;
    // The run, with every chain resolved; the builder is empty afterwards.
    std::shared_ptr<RunData> Finish(const RunInfo& run, std::unique_ptr<PeakSource> peaks);

    struct State;

private:
    std::unique_ptr<State> m_state;
};

// What the status log of a run is made from (see mapping/run_data.h): the first spectrum that names a
// status-log entry, else the first spectrum's parameters.
struct StatusLogSource {
    bool hasSpectra = false;
    bool written = false; // a spectrum names an entry: items and itemsTime are that entry's
    std::vector<Param> items;
    double itemsTime = kUnknown;
    double writtenMinutes = 0.0;    // the start time of the spectrum that names it
    std::vector<Param> firstParams; // the first spectrum's parameters
    double firstMinutes = 0.0;
    void Note(SpectrumHeader& spectrum, bool first);
};
void BuildStatusLog(const StatusLogSource& source, RunData& run);

// True when the file is well-formed XML; otherwise false with the open error: where (byte offset, line,
// the spectrum it is in or after) and the parser's own words.
bool IsWellFormedXml(const std::string& path, std::string& problem);

} // namespace msnav::rawfile
