// msnav search RUN... --library LIB...: the run's spectra matched against spectral libraries.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "formats/FormatTable.h"
#include "formats/OutputTargets.h"
#include "formats/SearchReport.h"
#include "host/cli/Commands.h"
#include "host/cli/RunWarnings.h"
#include "rawfile/rawfile.h"
#include "search/IndexCache.h"
#include "search/RecordFields.h"
#include "search/Searcher.h"
#include "search/TreeSearch.h"
#include "session/HostError.h"
#include "session/OutputFile.h"
#include "session/ProgressDisplay.h"
#include "session/RunFile.h"
#include "session/RunSession.h"
#include "session/search/PrecursorToleranceArg.h"
#include "session/search/SearchLibraries.h"
#include "session/search/SearchQueries.h"
#include "session/search/SearchRun.h"

namespace msnav::cli {

using namespace session;
using namespace formats;
namespace {

// The values as the parser leaves them. The initialisers are the defaults that take effect; the
// help texts in AddSearchCommand repeat many of them in words, so the two must change together.
struct SearchArgs {
    std::vector<std::string> runs;
    RunOptions
        options; // the reading options of every run; the discovery options are added from DiscoveryArgs
    std::vector<std::string> libraries;
    DiscoveryArgs discovery;
    std::string kind;
    std::string item;
    std::optional<int> scan;
    bool tree = false;
    // Kept as text because it may be a width in m/z, a value in ppm or the word any;
    // ParsePrecursorTolerance sorts them out in RunSearch.
    std::string precursorTolerance = "0.02";
    double fragmentTolerance = 0.02;
    std::string score = "entropy";
    double mzPower = 0.0;
    double intensityPower = 1.0;
    int top = 5;
    double minScore = 0.0;
    int minMatches = 1;
    double precursorWindow = 1.6;
    int topPeaks = 0;
    double minIntensity = 0.0;
    bool bruteForce = false;
    bool noCache = false;
    std::string cacheDir;
    // 0 stands for an option that was not given: --threads itself accepts nothing below 1.
    int threads = 0;
    std::string format;
    std::string output;
};

// Also handed to the library loader as its warning callback. The progress line is cleared first,
// or the message would run into it.
void Warn(const std::string& text) {
    ClearProgressLine();
    std::fprintf(stderr, "msnav: warning: %s\n", text.c_str());
}

// Compares files by identity, so a library reached through a link or another spelling of its path
// is still recognised. The overload with an error code returns false for an output that does not
// exist yet, which lets a new file through instead of throwing.
void RefuseWritingOntoLibraries(const std::string& output, const std::vector<std::string>& libraries) {
    if (output.empty() || IsStandardOutput(output))
        return;
    std::error_code error;
    for (const std::string& library : libraries)
        if (std::filesystem::equivalent(output, library, error))
            throw UsageError("-o " + Quoted(output) + " is the library " + Quoted(library) +
                             " itself: msnav never writes onto a file it reads");
}

// Takes a copy, since a missing run is filled in below. The libraries are loaded once, the runs
// are searched one after another, and a single output at the end holds the hits of all of them.
void RunSearch(SearchArgs args) {
    // Every argument is checked before a run or library is read.
    if (args.libraries.empty())
        throw UsageError("--library LIB is required: an MGF or MSP spectral library");
    if (args.scan && !args.item.empty())
        throw UsageError("--scan and --item name two spectra: give one of them");
    if ((args.scan || !args.item.empty()) && !args.kind.empty())
        throw UsageError("--kind chooses the items to search; --item and --scan name one: give one of them");
    if (args.tree && args.scan)
        throw UsageError("--tree searches the spectra under an MS2 precursor: --item names it, not --scan");
    if (args.tree && !args.kind.empty())
        throw UsageError(
            "--tree searches the average spectra of each MS2 precursor's stages: give no --kind");
    const QueryKinds kinds = args.kind.empty() ? QueryKinds{} : ParseQueryKinds(args.kind);
    const std::optional<search::ScoreKind> score = search::ParseScoreName(args.score);
    if (!score)
        throw UsageError("--score " + Quoted(args.score) +
                         " is not a score (entropy, unweighted-entropy, cosine or modified-cosine)");
    search::HitOptions hitOptions;
    hitOptions.precursor = ParsePrecursorTolerance(args.precursorTolerance);
    hitOptions.top = args.top;
    hitOptions.minScore = args.minScore;
    hitOptions.minMatches = args.minMatches;
    search::LibraryOptions libraryOptions;
    // This list and the next initialise by position: the values must follow the declaration order
    // of the option structs. Swapping two doubles such as mzPower and intensityPower would compile
    // without complaint.
    libraryOptions.score = {*score, args.fragmentTolerance, args.mzPower, args.intensityPower};
    libraryOptions.preprocess = {args.precursorWindow, args.topPeaks, args.minIntensity};

    const RunOptions runOptions = WithDiscoveryArgs(args.options, args.discovery);
    // An empty name is how ResolveRunPath learns that the user gave no run; the help promises the
    // bundled sample run for that case.
    if (args.runs.empty())
        args.runs.push_back("");
    std::vector<std::string> runPaths;
    for (const std::string& run : args.runs)
        runPaths.push_back(ResolveRunPath(run));
    RefuseWritingOntoInputs(args.output, runPaths);
    RefuseWritingOntoLibraries(args.output, args.libraries);
    const std::string format =
        ChooseOutputFormat("--format", args.format, args.output, OutputFormatsOf(FormatUse::Hits), "tsv");
    if (!args.output.empty() && !IsStandardOutput(args.output))
        CheckWritableDestination(args.output);

    // The score and preprocessing settings go in with the load, so the loaded set belongs to this
    // one choice of settings and is shared by all runs.
    LibraryLoad load;
    load.options = libraryOptions;
    load.threads = args.threads;
    load.useCache = !args.noCache;
    load.cacheDir = args.cacheDir;
    load.warn = Warn;
    // Unlike Warn, this line carries no "warning:", because an unreadable library makes the
    // command fail at the end even when the others were searched.
    load.error = [](const std::string& text) {
        ClearProgressLine();
        std::fprintf(stderr, "msnav: %s\n", text.c_str());
    };
    std::size_t unreadable = 0;
    const std::unique_ptr<search::SpectralLibrary> all = LoadLibraries(args.libraries, load, unreadable);
    const search::SpectralLibrary& library = *all;
    // An unreadable library and an empty one both leave nothing to search. When one library was
    // given the wording tells them apart: 1 unreadable of 1 gives the first message, 0 of 1 the
    // second.
    if (library.Size() == 0)
        throw HostError(unreadable == args.libraries.size() && args.libraries.size() == 1
                            ? "no library to search"
                            : "the libraries hold no spectrum to search");

    RunSearchRequest request;
    request.kinds = kinds;
    request.item = args.item;
    request.scan = args.scan;
    request.tree = args.tree;
    request.hits = hitOptions;
    request.bruteForce = args.bruteForce;
    request.threads = args.threads;
    std::vector<HitRow> rows;
    // Each run gets a session of its own that ends with its pass of the loop, so the runs are not
    // held open together. The collected rows outlive the session they came from and must not
    // depend on it.
    for (const std::string& path : runPaths) {
        RunSession session(path, runOptions, RunSession::Discovery::WhenNeeded);
        if (!args.scan) {
            // kinds.single decides whether the tree includes scan items, which a search with
            // single spectra needs. A search by scan number skips discovery altogether.
            session.Discover(TreeView::ByMass, kinds.single);
            PrintWarnings(session.Warnings());
        }
        std::vector<HitRow> found = SearchRun(session, library, request);
        // Called for each run while its session is alive. With --strict a damaged scan in any run
        // throws here, before the output, so the hits of earlier runs are not written either.
        ReportRunWarnings(session.Run());
        rows.insert(rows.end(), found.begin(), found.end());
    }
    const SearchSummary summary{search::ScoreName(*score), args.fragmentTolerance,
                                PrecursorToleranceText(hitOptions.precursor)};
    WriteTextOutput(args.output, FormatHits(rows, library, summary, format));
    // Thrown only after the hits are written: with 1 of 3 libraries unreadable the user gets the
    // hits from the other two, and the command still ends in an error.
    if (unreadable > 0)
        throw HostError(std::to_string(unreadable) + " of " + std::to_string(args.libraries.size()) +
                        " libraries could not be read; the others were searched");
}

} // namespace

void AddSearchCommand(CLI::App& app) {
    auto args = std::make_shared<SearchArgs>();
    CLI::App* command = app.add_subcommand(
        "search", "Match the run's spectra (composites and total composites by default) against spectral "
                  "libraries (MGF, MSP) and list the best hits");
    // The backend, thread and reading options are added one by one here, because RUN takes several
    // paths and --threads has to reach more than the reader.
    AddBackendOption(command, "The runs'", args->options);
    // One option sets two fields, readerThreads for reading the runs and threads for the libraries
    // and the search; a plain binding would fill only one.
    command
        ->add_option_function<int>(
            "--threads",
            [args](const int& threads) {
                args->options.readerThreads = threads;
                args->threads = threads;
            },
            "Threads that read the runs, build the library's index and search (default: as many as the "
            "processors allow; 1: no threads)")
        ->type_name("N")
        ->check(CLI::Range(1, kRawfileMaxReaderThreads));
    AddReadingOptions(command, args->options);
    // Not marked as required: RunSearch completes an empty list.
    command->add_option("RUN", args->runs, "The runs, mzML or mzXML files (default: the bundled sample run)")
        ->type_name("");
    command
        ->add_option("-l,--library", args->libraries,
                     "A spectral library to search, MGF or MSP (repeat for several)")
        ->type_name("LIB")
        ->allow_extra_args(false) // "-l a.mgf RUN": one library an option, then the run
        ->check(NonEmptyPath("the library's path"));
    command
        ->add_option("--kind", args->kind,
                     "The items to search with: composite, total, average, single or all, or several "
                     "comma-separated (default: composite,total)")
        ->type_name("KINDS");
    command->add_option("--item", args->item, "Search with one item label (as msnav tree --items prints it)")
        ->type_name("LABEL");
    command->add_option("--scan", args->scan, "Search with scan number N of the run")->type_name("N");
    command->add_flag("--tree", args->tree,
                      "Match each MS2 precursor's whole tree (its MS2, MS3 ... average spectra) against the "
                      "library's compounds and rank them by tree score");
    command
        ->add_option("--precursor-tolerance", args->precursorTolerance,
                     "Precursor window of every stage: m/z (0.02, the default), ppm (10ppm) or any (match by "
                     "fragments alone)")
        ->type_name("T");
    // The lower limit keeps the tolerance above zero, so the score never gets a window without
    // width.
    command
        ->add_option("--fragment-tolerance", args->fragmentTolerance,
                     "Peak m/z tolerance of the score (default 0.02)")
        ->type_name("MZ")
        ->check(CLI::Range(1e-6, 10.0));
    command
        ->add_option("--score", args->score,
                     "entropy (default), unweighted-entropy, cosine or modified-cosine")
        ->type_name("SCORE");
    command->add_option("--mz-power", args->mzPower, "Cosine scores: the power of the peak m/z (default 0)")
        ->type_name("P")
        ->check(CLI::Range(0.0, 10.0));
    command
        ->add_option("--intensity-power", args->intensityPower,
                     "Cosine scores: the power of the peak intensity (default 1)")
        ->type_name("P")
        ->check(CLI::Range(0.0, 10.0));
    command->add_option("--top", args->top, "Hits kept for each query (default 5)")
        ->type_name("K")
        ->check(CLI::Range(1, 100000));
    command->add_option("--min-score", args->minScore, "Leave out hits scoring less (default 0)")
        ->type_name("S")
        ->check(CLI::Range(0.0, 1.0));
    command
        ->add_option("--min-matches", args->minMatches, "Leave out hits with fewer matched peaks (default 1)")
        ->type_name("N")
        ->check(CLI::Range(1, 100000));
    command
        ->add_option(
            "--precursor-window", args->precursorWindow,
            "Drop peaks within this many m/z of the spectrum's precursor (default 1.6; 0 keeps them)")
        ->type_name("MZ")
        ->check(CLI::Range(0.0, 1000.0));
    // The check lets 0 through because it stands for all peaks, not for none.
    command->add_option("--top-peaks", args->topPeaks, "Keep only the N most intense peaks (default 0: all)")
        ->type_name("N")
        ->check(CLI::Range(0, 1000000));
    // A fraction and not an intensity: 0.01 drops the peaks below one hundredth of the spectrum's
    // highest.
    command
        ->add_option("--min-intensity", args->minIntensity,
                     "Drop peaks under this fraction of the highest one (default 0)")
        ->type_name("F")
        ->check(CLI::Range(0.0, 1.0));
    command->add_flag("--no-cache", args->noCache,
                      "Read the libraries without their cache files, and write none");
    command
        ->add_option("--cache-dir", args->cacheDir,
                     "Keep the libraries' cache files in DIR (default: beside each library, else in "
                     "$XDG_CACHE_HOME/msnav or ~/.cache/msnav)")
        ->type_name("DIR")
        ->check(NonEmptyPath("the cache folder's path"));
    command->add_flag("--brute-force", args->bruteForce,
                      "Score every library spectrum instead of reading the index (the same hits, slower)");
    AddDiscoveryOptions(command, args->discovery);
    command
        ->add_option("--format", args->format,
                     "Output format: " + FormatNameList(FormatUse::Hits) +
                         " (default: the extension of -o, else tsv)")
        ->type_name("FORMAT");
    command
        ->add_option("-o,--output", args->output,
                     "Write the hits to FILE instead of standard output (\"-\": standard output)")
        ->type_name("FILE")
        ->check(NonEmptyPath("the output's path"));
    // The options above are bound to fields of args, so the pointer captured here has to last as
    // long as the command does.
    command->callback([args] { RunSearch(*args); });
}

} // namespace msnav::cli
