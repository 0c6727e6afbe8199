/*
 * Gives Python a spectral library to search and two ways to search it: with one spectrum handed
 * over by the caller, or with the spectra of an open run. The library is loaded once by the
 * constructor and kept in a LibraryHandle, which both searches take as const. Either search first
 * turns its Python arguments into plain C++ options, then lets go of the interpreter for the
 * engine's work, and takes it back to build the result. Both end in HitList, which joins the hit
 * rows with the library's own peaks, so the dicts have the same shape whichever way they were
 * found.
 */
#include "python/src/SearchBindings.h"

#include <filesystem>
#include <pybind11/numpy.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "formats/SearchReport.h"
#include "python/src/Conversions.h"
#include "search/RecordFields.h"
#include "search/Searcher.h"
#include "session/search/SearchLibraries.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace msnav::python {
namespace {

// A library as the module holds it: prepared and indexed once, then only read (searches on any
// thread).
struct LibraryHandle {
    // Kept as PathList returned them, in the caller's order; the Python property hands out a fresh
    // list made from this one.
    std::vector<std::string> paths;
    // Set once by the constructor, before Python sees the object. The rows of a search name
    // library spectra by their position in here (HitRow::entry), so they mean nothing with another
    // library.
    std::unique_ptr<search::SpectralLibrary> library;
    // Filled by the loader's warn callback while the interpreter is released, then raised as
    // Python warnings by the constructor and kept for the property.
    std::vector<std::string> warnings;
    // The score's name as the caller wrote it. HitList puts it with the tolerance below into the
    // summary of each result, so both must stay what the library was prepared with.
    std::string score;
    double fragmentTolerance = 0.0;
};

std::vector<std::string> PathList(const py::object& paths) {
    std::vector<std::string> out;
    // A single path must be told apart before the loop below: a str is iterable too, and "a.msp"
    // would otherwise be read as five paths of one character each.
    if (py::isinstance<py::str>(paths) || py::hasattr(paths, "__fspath__")) {
        out.push_back(py::str(py::module_::import("os").attr("fspath")(paths)).cast<std::string>());
        return out;
    }
    // An argument that cannot be iterated raises a TypeError here.
    for (py::handle path : paths)
        out.push_back(py::str(py::module_::import("os").attr("fspath")(path)).cast<std::string>());
    // An empty list or an exhausted generator is refused here, before the loader is called with
    // nothing to read.
    if (out.empty())
        throw py::value_error("Library(): give at least one library path");
    return out;
}

// Reads the three forms the argument may take. None and "any" set the open search, a number is a
// tolerance in m/z, and a text is either m/z or, with the ending "ppm", parts per million. For
// example 0.02 and "0.02" both give value 0.02 with ppm left as it was, while "10ppm" gives value
// 10 with ppm set.
search::PrecursorTolerance ParsePrecursorTolerance(const py::object& value) {
    search::PrecursorTolerance tolerance;
    if (value.is_none()) {
        tolerance.any = true;
        return tolerance;
    }
    std::string text;
    if (py::isinstance<py::str>(value)) {
        text = value.cast<std::string>();
    } else if (!py::isinstance<py::bool_>(value) &&
               (py::isinstance<py::float_>(value) || py::isinstance<py::int_>(value))) {
        // A bool does not come this far: Python's bool is a kind of int, and True would otherwise
        // be taken as 1.0 m/z.
        tolerance.value = value.cast<double>();
        // NaN and infinity are refused along with negative numbers; 0 is allowed.
        if (!std::isfinite(tolerance.value) || tolerance.value < 0.0)
            throw py::value_error("precursor_tolerance: must be 0 or more, got " +
                                  py::repr(value).cast<std::string>());
        return tolerance;
    } else {
        throw py::type_error("precursor_tolerance: expected a number (m/z), a text ('10ppm', 'any') or None");
    }
    if (text == "any") {
        tolerance.any = true;
        return tolerance;
    }
    // The length test asks for at least one character before the unit. "10ppm" has five characters
    // and leaves "10"; a bare "ppm" keeps its three and goes to the number parser as it is.
    if (text.size() > 3 && text.compare(text.size() - 3, 3, "ppm") == 0) {
        tolerance.ppm = true;
        text.erase(text.size() - 3);
    }
    // The message below quotes the argument as the caller gave it, since text may have lost its
    // unit by now.
    const std::optional<double> number = search::fields::Number(text);
    if (!number || !std::isfinite(*number) || *number < 0.0)
        throw py::value_error("precursor_tolerance: " + py::repr(value).cast<std::string>() +
                              " is not a tolerance (m/z like 0.02, ppm like '10ppm', or 'any')");
    tolerance.value = *number;
    return tolerance;
}

// The checks shared by Library.search and Run.search, so that the two refuse the same values with
// the same messages. It reads Python objects and may throw Python errors, so it must be called
// with the interpreter held.
search::HitOptions HitOptionsOf(const py::object& precursorTolerance, int top, double minScore,
                                int minMatches) {
    if (top < 1)
        throw py::value_error("top: must be 1 or more");
    if (minMatches < 1)
        throw py::value_error("min_matches: must be 1 or more");
    // Written as a negated range so that NaN is refused: each comparison with NaN is false, and a
    // plain test for "below 0 or above 1" would let it through.
    if (!(minScore >= 0.0 && minScore <= 1.0))
        throw py::value_error("min_score: must lie in 0 to 1");
    search::HitOptions hits;
    hits.precursor = ParsePrecursorTolerance(precursorTolerance);
    hits.top = top;
    hits.minScore = minScore;
    hits.minMatches = minMatches;
    return hits;
}

// The hits as the command line's JSON hits, each with the library spectrum's peaks (as the score
// compared them) as numpy arrays.
py::list HitList(const LibraryHandle& handle, const std::vector<session::HitRow>& rows,
                 const search::HitOptions& hits) {
    // The score and fragment tolerance come from the library, for they were fixed when it was
    // prepared; the precursor tolerance belongs to this one search.
    const formats::SearchSummary summary{handle.score, handle.fragmentTolerance,
                                         formats::PrecursorToleranceText(hits.precursor)};
    // The rows are written as the JSON text and parsed back, which keeps one definition of a hit's
    // fields for the command line and for Python.
    const nlohmann::json document =
        nlohmann::json::parse(formats::FormatHits(rows, *handle.library, summary, "json"));
    py::list out;
    const nlohmann::json& list = document["hits"];
    // The JSON hits and the rows are walked by one index, so this relies on FormatHits writing one
    // hit for each row, in the order of the rows. A change there that skips or sorts rows would
    // pair a hit with another spectrum's peaks.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        py::dict hit = ToPython(list[i]);
        std::vector<double> mz;
        std::vector<double> intensity;
        // The stored peaks are split into two columns, aligned by position: mz[k] belongs to
        // intensity[k].
        for (const search::StoredPeak& peak : handle.library->PeaksOf(rows[i].entry)) {
            mz.push_back(peak.mz);
            intensity.push_back(peak.intensity);
        }
        // Without an owner given, py::array_t copies the data, so the two vectors may go at the
        // end of this pass.
        hit["mz"] = py::array_t<double>((py::ssize_t)mz.size(), mz.data());
        hit["intensity"] = py::array_t<double>((py::ssize_t)intensity.size(), intensity.data());
        out.append(hit);
    }
    return out;
}

// Turns two array-likes (lists, or arrays of another number type) into peaks sorted by m/z. The
// conversion casts to double, and both columns are checked together before a peak is read.
std::vector<search::Peak> PeaksOf(const py::object& mzObject, const py::object& intensityObject) {
    auto mz = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(mzObject);
    auto intensity = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(intensityObject);
    // A failed conversion gives an empty object rather than an exception, so it is tested first;
    // the dimension and size calls after it need a real array.
    if (!mz || !intensity || mz.ndim() != 1 || intensity.ndim() != 1 || mz.size() != intensity.size())
        throw py::value_error(
            "the peaks: expected two one-dimensional arrays of the same length (m/z, intensity)");
    std::vector<search::Peak> peaks;
    for (py::ssize_t i = 0; i < mz.size(); ++i)
        peaks.push_back({mz.at(i), intensity.at(i)});
    // The caller's arrays may be in any order. The sort is stable, so peaks of equal m/z keep the
    // order they came in: m/z 200, 100, 100 with intensities 1, 2, 3 becomes 100, 100, 200 with 2,
    // 3, 1.
    std::stable_sort(peaks.begin(), peaks.end(),
                     [](const search::Peak& a, const search::Peak& b) { return a.mz < b.mz; });
    return peaks;
}

} // namespace

// Registers the Library class in the module and adds the search method to the Run class, which
// must be defined already and is passed in for that.
void AddSearchBindings(py::module_& m, py::class_<RunHandle>& run) {
    py::class_<LibraryHandle> library(m, "Library", "Spectral libraries (MGF, MSP) prepared for a search.");
    library.attr("__module__") = "msnav";
    library
        .def(
            py::init([](const py::object& paths, const std::string& score, double fragmentTolerance,
                        double mzPower, double intensityPower, double precursorWindow, int topPeaks,
                        double minIntensity, bool cache, const std::optional<std::filesystem::path>& cacheDir,
                        const py::object& threads) {
                const std::optional<search::ScoreKind> kind = search::ParseScoreName(score);
                if (!kind)
                    throw py::value_error("score: must be 'entropy', 'unweighted-entropy', 'cosine' or "
                                          "'modified-cosine', got " +
                                          py::repr(py::str(score)).cast<std::string>());
                // The negated form refuses NaN too; 0 itself is refused, 10 is allowed.
                if (!(fragmentTolerance > 0.0 && fragmentTolerance <= 10.0))
                    throw py::value_error("fragment_tolerance: must lie in (0, 10] m/z");
                // Zero is accepted for each of these options, and the negated comparisons turn NaN
                // away as well.
                if (!(precursorWindow >= 0.0) || topPeaks < 0 ||
                    !(minIntensity >= 0.0 && minIntensity <= 1.0) || !(mzPower >= 0.0) ||
                    !(intensityPower >= 0.0))
                    throw py::value_error(
                        "the preprocessing and power options must be 0 or more (min_intensity "
                        "at most 1)");
                // Owned by the unique_ptr until it is returned, so an exception on the way frees
                // whatever was loaded.
                auto handle = std::make_unique<LibraryHandle>();
                handle->paths = PathList(paths);
                handle->score = score;
                handle->fragmentTolerance = fragmentTolerance;
                session::LibraryLoad load;
                load.options.score = {*kind, fragmentTolerance, mzPower, intensityPower};
                load.options.preprocess = {precursorWindow, topPeaks, minIntensity};
                // None is passed on as 0.
                load.threads = threads.is_none() ? 0 : threads.cast<int>();
                load.useCache = cache;
                if (cacheDir)
                    load.cacheDir = cacheDir->string();
                std::vector<std::string> errors;
                // Both callbacks run while the interpreter is released, so they may only collect
                // texts in C++ vectors; Python warnings and exceptions are made from them
                // afterwards.
                load.warn = [&](const std::string& text) { handle->warnings.push_back(text); };
                load.error = [&](const std::string& text) { errors.push_back(text); };
                std::size_t unreadable = 0;
                {
                    // Reading and indexing run without the interpreter. The paths and options were
                    // converted to C++ values above, and nothing in this block may touch a Python
                    // object.
                    py::gil_scoped_release release;
                    handle->library = session::LoadLibraries(handle->paths, load, unreadable);
                }
                // Errors come before warnings: a load that failed raises its first error, and the
                // warnings collected with it are not shown.
                if (!errors.empty())
                    throw session::HostError(errors.front());
                // PyErr_WarnEx returns non-zero when the caller's filters turn the warning into an
                // exception. That exception then leaves the constructor, and no Library is made.
                for (const std::string& warning : handle->warnings)
                    if (PyErr_WarnEx(PyExc_UserWarning, warning.c_str(), 1) != 0)
                        throw py::error_already_set();
                return handle;
            }),
            "paths"_a, "score"_a = "entropy", "fragment_tolerance"_a = 0.02, "mz_power"_a = 0.0,
            "intensity_power"_a = 1.0, "precursor_window"_a = 1.6, "top_peaks"_a = 0, "min_intensity"_a = 0.0,
            "cache"_a = true, "cache_dir"_a = py::none(), "threads"_a = py::none(),
            R"(__init__(self, /, paths, score='entropy', fragment_tolerance=0.02, mz_power=0.0, intensity_power=1.0, precursor_window=1.6, top_peaks=0, min_intensity=0.0, cache=True, cache_dir=None, threads=None)
--

Reads the libraries (a path or a list of paths; MGF or MSP) and prepares them for the score, as
msnav search does (with its options of the same names), using and writing the cache files unless
cache is False. Bad records are warned about (and kept in warnings); a library that cannot be read
raises msnav.Error, a missing one too.)")
        .def("__len__", [](const LibraryHandle& h) { return h.library->Size(); })
        .def_property_readonly(
            "paths", [](const LibraryHandle& h) { return h.paths; }, "The library files.")
        .def_property_readonly(
            "score", [](const LibraryHandle& h) { return h.score; }, "The score it was prepared for.")
        .def_property_readonly(
            "warnings", [](const LibraryHandle& h) { return h.warnings; },
            "What reading it warned about (bad records, a damaged cache), one text each.")
        .def(
            "search",
            [](const LibraryHandle& handle, const py::object& spectrum, const py::object& intensity,
               const std::vector<double>& precursors, const std::optional<int>& msLevel, int charge,
               const py::object& precursorTolerance, int top, double minScore, int minMatches) {
                // Checked before the peaks are converted, so a wrong option is reported first.
                const search::HitOptions hits = HitOptionsOf(precursorTolerance, top, minScore, minMatches);
                search::Query query;
                std::string label = "spectrum";
                // Leaving intensity out is what selects the form with a Spectrum; with it, the
                // first argument is taken as the m/z array.
                if (intensity.is_none()) {
                    // A msnav.Spectrum: its peaks, and its precursors from its label.
                    query.peaks = PeaksOf(spectrum.attr("mz"), spectrum.attr("intensity"));
                    label = spectrum.attr("label").cast<std::string>();
                    int level = 0;
                    std::vector<double> chain;
                    // The label is read for precursors only when the caller gave none. A label
                    // without a chain is no error yet; the test for an empty chain below decides.
                    if (precursors.empty() && search::fields::ChainOfLabel(label, level, chain)) {
                        query.chain = chain;
                        query.msLevel = level;
                    }
                } else {
                    query.peaks = PeaksOf(spectrum, intensity);
                }
                // Precursors given by the caller win over the label's. Two of them, such as 788.90
                // and 650.40, make an MS3 query: 2 + 1.
                if (!precursors.empty()) {
                    query.chain = precursors;
                    query.msLevel = (int)precursors.size() + 1;
                }
                // Comes last, so an explicit ms_level overrides both the label's level and the one
                // counted from the precursors.
                if (msLevel)
                    query.msLevel = *msLevel;
                // A precursor tolerance has nothing to compare with when the chain is empty, so
                // only an open search may go on without one.
                if (query.chain.empty() && !hits.precursor.any)
                    throw py::value_error(
                        "search(): give the precursors (or precursor_tolerance=None for an open "
                        "search)");
                if (query.msLevel < 2)
                    throw py::value_error("ms_level: must be 2 or more");
                query.charge = charge;
                std::vector<search::Hit> found;
                {
                    py::gil_scoped_release release;
                    // A searcher of its own for every call, over the shared library, so that calls
                    // on several Python threads share no search state.
                    search::Searcher searcher(*handle.library);
                    found = searcher.Search(query, hits);
                }
                std::vector<session::HitRow> rows;
                int rank = 0;
                // Ranks count from 1 in the order the searcher returned the hits; each row repeats
                // the query's label, level and chain because a row is formatted by itself.
                for (const search::Hit& hit : found) {
                    session::HitRow row;
                    row.query = label;
                    row.kind = "spectrum";
                    row.msLevel = query.msLevel;
                    row.chain = query.chain;
                    row.rank = ++rank;
                    row.entry = hit.record;
                    row.score = hit.score;
                    row.matches = hit.matches;
                    rows.push_back(row);
                }
                return HitList(handle, rows, hits);
            },
            "spectrum"_a, "intensity"_a = py::none(), "precursors"_a = std::vector<double>(),
            "ms_level"_a = py::none(), "charge"_a = 0, "precursor_tolerance"_a = "0.02", "top"_a = 5,
            "min_score"_a = 0.0, "min_matches"_a = 1,
            R"(search(self, /, spectrum, intensity=None, precursors=[], ms_level=None, charge=0, precursor_tolerance='0.02', top=5, min_score=0.0, min_matches=1)
--

The best hits of one spectrum: a msnav.Spectrum (its precursors read from its label), or m/z and
intensity arrays with their precursors (first stage first; the MS level is one more than their
number unless ms_level says). precursor_tolerance: m/z, '10ppm', or 'any'/None for an open search.
Each hit is a dict with the fields of msnav search's JSON hits, and the library spectrum's peaks as
numpy arrays mz and intensity (as the score compared them).)");

    // The counterpart on a run: the spectra come from the run, and the arguments choose which of
    // them are searched. The interpreter is held for the checks and for HitList, and released for
    // the search between them.
    run.def(
        "search",
        [](RunHandle& handle, const LibraryHandle& library, const std::string& kind,
           const std::optional<std::string>& item, const std::optional<int>& scan, bool tree,
           const py::object& precursorTolerance, int top, double minScore, int minMatches,
           const py::object& threads) {
            session::RunSearchRequest request;
            request.kinds = session::ParseQueryKinds(kind);
            if (item)
                request.item = *item;
            request.scan = scan;
            request.tree = tree;
            // This refusal covers item with scan; the other combinations go to RunHandle::Search
            // as they are.
            if (item && scan)
                throw py::value_error("search(): give item or scan, not both");
            request.hits = HitOptionsOf(precursorTolerance, top, minScore, minMatches);
            request.threads = threads.is_none() ? 0 : threads.cast<int>();
            std::vector<session::HitRow> rows;
            {
                // The request holds C++ values only, so the search can run without the
                // interpreter.
                py::gil_scoped_release release;
                rows = handle.Search(*library.library, request);
            }
            // The same library the rows were found in, since their entries are positions in it.
            return HitList(library, rows, request.hits);
        },
        "library"_a, "kind"_a = "composite,total", "item"_a = py::none(), "scan"_a = py::none(),
        "tree"_a = false, "precursor_tolerance"_a = "0.02", "top"_a = 5, "min_score"_a = 0.0,
        "min_matches"_a = 1, "threads"_a = py::none(),
        R"(search(self, /, library, kind='composite,total', item=None, scan=None, tree=False, precursor_tolerance='0.02', top=5, min_score=0.0, min_matches=1, threads=None)
--

The hits of the run's spectra in a msnav.Library, as msnav search gives them (the same options):
the items of kind (composite, total, average, single, all, comma-separated), one item label, one
scan, or with tree=True each MS2 precursor's tree. A list of dicts with the fields of msnav search's
JSON hits, each with the library spectrum's peaks as numpy arrays mz and intensity.)");
}

} // namespace msnav::python
