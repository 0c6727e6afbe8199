// msnav from C++: a run opened with its options, its MSn experiments found once, and everything the
// command line shows of it: the run's summary, the tree (by precursor mass or by experiment), the
// processing filter texts, the spectrum of any item label, tree place or scan, exports to mzML, MGF and
// MSP, and the warnings of damaged scans. Plain values in and out; link msnav::run (CMake) or
// `pkg-config --libs msnav`.
//
//   msnav::RunOptions options;
//   options.tolerance = 0.5;
//   msnav::Run run("sample.mzML", options);
//   for (const msnav::TreeItem& item : run.Tree())
//       std::printf("%*s%s\n", 2 * item.depth, "", item.label.c_str());
//   msnav::Spectrum s = run.SpectrumOfLabel("Composite spectrum MS3 788.90,650.40");
//   run.Export("Composite spectrum MS3 788.90,650.40", "composite.mgf");
//
// Every failure throws msnav::Error (a std::runtime_error whose what() is the one-line message the
// command line prints, and whose Kind() says what went wrong); an argument the call cannot take throws
// its subclass msnav::UsageError, a run that cannot be read msnav::RunError. A Run
// may be used from any thread: calls on one run are taken one at a time, different runs work side by
// side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "errors.h"
#include "run_options.h"

namespace msnav {

// The two arrangements of the tree.
enum class TreeView {
    ByMass,       // precursor items by mass, their composites, averages and total composites
    ByExperiment, // one item per experiment, with its scans
};

// One item of the tree, in pre-order.
struct TreeItem {
    std::string path;  // its place: positions from 0 joined by dots ("0.1.0"), as SpectrumAt takes it
    std::string label; // as msnav tree --items prints it
    // "precursor", "composite", "total composite", "average", "single spectrum", "scan", or in the view
    // by experiment "experiment precursor"
    std::string kind;
    int depth = 0;           // 0 for the items at the top
    std::optional<int> scan; // the scan of a scan or single spectrum item
};

struct Range {
    double low = 0.0;
    double high = 0.0;
};

// The run's header and what one walk over its scans finds.
struct RunInfo {
    std::string path;
    std::uintmax_t size = 0; // bytes
    std::string reader;      // "fast" or "reference": the reader that opened it
    long scans = 0;
    int firstScan = 0;
    int lastScan = 0;
    std::vector<std::pair<int, long>> scansByOrder; // MS order and its number of scans, ascending
    std::optional<Range> time;                      // minutes, every scan
    std::optional<Range> mass;                      // m/z, the scans' mass limits
    std::optional<Range> msnTime;                   // minutes, scans of MS order 2 and higher
    std::optional<Range> precursor;                 // m/z, the first precursor masses of those scans
    double massResolution = 0.0;                    // m/z
    double defaultTolerance = 0.0;                  // the tolerance discovery takes when none is given
    std::string resolutionBasis;                    // how the resolution was told, in words
    std::string instrument;                         // empty where the run does not say
    std::string acquisitionDate;                    // empty where the run does not say
    std::vector<std::string> software;              // "name version" of each software the run names
};

// One stage of a spectrum's precursor chain, first stage first.
struct Precursor {
    double mz = 0.0;        // every digit the run gives
    int charge = 0;         // 0: not given, or the member scans disagree
    std::string activation; // "cid", "hcd", ...; empty: not known, or the member scans disagree
    double energy = std::numeric_limits<double>::quiet_NaN(); // NaN: not known, or they disagree
};

struct PeakLabel {
    double mz = 0.0;
    double intensity = 0.0;
    std::string text; // "PM MS2", ...
};

// A rebuilt spectrum: one scan, an average, a composite or a total composite.
struct Spectrum {
    std::string run;    // the run's path
    std::string kind;   // "single", "average", "composite" or "total composite"
    std::string label;  // the item label asked for; "scan N" for a scan asked for by number
    std::string filter; // the filter text of the computed spectrum
    int msLevel = 0;
    std::vector<Precursor> precursors;
    std::string polarity;               // "positive", "negative"; empty when the member scans differ
    std::vector<int> scans;             // the member scans, ascending
    std::vector<std::string> nativeIds; // the run's id of each member scan
    double firstTime = 0.0;             // minutes: the earliest and latest member's retention time
    double lastTime = 0.0;
    bool profile = false; // a profile trace rather than centroided peaks
    std::vector<double> mz;
    std::vector<double> intensity;
    std::vector<PeakLabel> labels;

    std::span<const double> Mz() const { return mz; }
    std::span<const double> Intensity() const { return intensity; }
};

enum class ExportFormat {
    FromPath, // by the output's extension: .mzML, .mgf or .msp
    Mzml,     // a one-scan mzML run (for ExportAll: one run of every spectrum)
    Mgf,      // a spectral-library entry
    Msp,
};

class Run {
public:
    // Opens the run (an mzML or mzXML file) with the options and finds its MSn experiments. A missing,
    // unreadable or malformed run throws Error naming it; options out of range throw UsageError.
    explicit Run(const std::string& path, const RunOptions& options = {});
    ~Run();
    Run(Run&&) noexcept;
    Run& operator=(Run&&) noexcept;
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    const std::string& Path() const;
    const RunOptions& Options() const;

    RunInfo Info();
    // Every item of the tree in pre-order, with or without scan items (the view by experiment always
    // has them).
    std::vector<TreeItem> Tree(TreeView view = TreeView::ByMass, bool scanItems = false);
    // The processing filter texts: the labels of the composite, average and total composite items.
    std::vector<std::string> Filters();

    // The spectrum of an item label, as Tree gives it (blanks are collapsed first). A label that names
    // no item throws Error naming the nearest labels.
    Spectrum SpectrumOfLabel(const std::string& label, bool normalize = false);
    // The spectrum of the item at a place of the tree: that item, also where several share its label.
    Spectrum SpectrumAt(const std::string& path, TreeView view = TreeView::ByMass, bool normalize = false);
    // The spectrum of one scan by number, of any MS order.
    Spectrum SpectrumOfScan(int scan);

    // Writes the spectrum of an item label to a file, as msnav export does. The file is replaced
    // whole or left as it was.
    void Export(const std::string& label, const std::string& output,
                ExportFormat format = ExportFormat::FromPath);
    // Writes every spectrum of the kinds ("composite,total" when empty; "single", "average",
    // "composite", "total" or "all", several with commas) into one library or one mzML run, in tree
    // order, as msnav export --all does. Returns how many spectra it wrote.
    std::size_t ExportAll(const std::string& output, ExportFormat format = ExportFormat::FromPath,
                          const std::string& kinds = "");

    // What the user should hear, one line each: windows that hold no MSn scan, then the run's damaged
    // scans read so far, in scan order ("run 'a.mzML', scan 6 (scan=6): the m/z array is not valid
    // base64"). With RunOptions::strict, any damaged scan makes the call that read it throw instead.
    std::vector<std::string> Warnings();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl; // null once moved from
    Impl& Self() const;           // throws UsageError once moved from
};

} // namespace msnav
