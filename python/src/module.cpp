// msnav._core: the Python face of a run. Arguments are checked and converted here with the interpreter
// held; the work runs in RunHandle with the interpreter released, so that other Python threads go on
// while a run is read or a spectrum is rebuilt.
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>
#include <string>

#include "formats/Documents.h"
#include "formats/ReportFormats.h"
#include "python/src/Conversions.h"
#include "python/src/RunHandle.h"
#include "python/src/ScanBatches.h"
#include "python/src/SearchBindings.h"
#include "session/ErrorReport.h"
#include "session/Ranges.h"

#ifndef MSNAV_VERSION
#error "MSNAV_VERSION must give the module's version"
#endif

namespace py = pybind11;
using namespace pybind11::literals;

namespace msnav::python {
namespace {

// ---- Arguments ------------------------------------------------------------------------------------

// A window given as "START:END" (as on the command line) or as a pair whose sides may be None; the
// pair is written as the text and read by the command line's own parser, so both forms are checked
// alike and fail with the same messages.
std::optional<std::string> WindowText(const char* name, const py::object& value) {
    // No value means no window: the caller then leaves the option at its default.
    if (value.is_none())
        return std::nullopt;
    // A text must be taken before the pair, because a str is a sequence as well: "5:" has length 2
    // and would be read as the pair "5" and ":".
    if (py::isinstance<py::str>(value))
        return value.cast<std::string>();
    // The length is asked for only after the sequence test, so an object without a length gets
    // this message too.
    if (!py::isinstance<py::sequence>(value) || py::len(value) != 2)
        throw py::type_error(std::string(name) +
                             ": expected None, a 'START:END' text or a pair of numbers, got " +
                             py::repr(value).cast<std::string>());
    // Built side by side: (5, 12.5) gives both numbers around a colon, (None, 12.5) gives ":12.5"
    // and (None, None) gives ":" alone.
    std::string text;
    for (int side = 0; side < 2; ++side) {
        py::object bound = value.cast<py::sequence>()[side];
        // Added before the second side is looked at, so the colon is there even when that side is
        // None.
        if (side == 1)
            text += ':';
        if (bound.is_none())
            continue;
        // Python's bool is a kind of int, so it is excluded by name; otherwise (True, 5) would be
        // read as a window from 1 to 5.
        if (py::isinstance<py::bool_>(bound) ||
            !(py::isinstance<py::int_>(bound) || py::isinstance<py::float_>(bound)))
            throw py::type_error(std::string(name) + ": the sides must be numbers or None, got " +
                                 py::repr(bound).cast<std::string>());
        text += formats::ShortestNumber(bound.cast<double>());
    }
    return text;
}

// Turns the keyword arguments of Run into RunOptions. An argument left as None does not touch its
// field, so the defaults of RunOptions hold. It needs the interpreter and is called before the run
// is opened, so a bad option is reported without reading the file.
RunOptions ParseRunOptions(const py::object& tolerance, const py::object& time, const py::object& mass,
                           const std::string& backend, const py::object& threads) {
    RunOptions options;
    if (py::isinstance<py::str>(tolerance)) {
        // A text is read as the command line reads --tolerance: "0.02", and "10ppm" refused with the
        // m/z to give instead.
        options.tolerance = session::ParseTolerance("tolerance", tolerance.cast<std::string>());
    } else if (!tolerance.is_none()) {
        // Without the test for bool, tolerance=True would mean 1 m/z.
        if (py::isinstance<py::bool_>(tolerance) ||
            !(py::isinstance<py::int_>(tolerance) || py::isinstance<py::float_>(tolerance)))
            throw py::type_error("tolerance: expected a number of m/z or None, got " +
                                 py::repr(tolerance).cast<std::string>());
        // A number is written as text and read by the same parser as a text argument, so 0.02 and
        // "0.02" meet the same limits and messages.
        options.tolerance =
            session::ParseTolerance("tolerance", formats::ShortestNumber(tolerance.cast<double>()));
    }
    // WindowText only settles the form; whether the bounds make sense is left to the session's
    // parser, which sees the same text as from the command line.
    if (auto text = WindowText("time", time))
        options.time = session::ParseTimeWindow("time", *text);
    if (auto text = WindowText("mass", mass))
        options.mass = session::ParseMassWindow("mass", *text);
    if (!threads.is_none()) {
        if (py::isinstance<py::bool_>(threads) || !py::isinstance<py::int_>(threads))
            throw py::type_error("threads: expected a whole number or None, got " +
                                 py::repr(threads).cast<std::string>());
        // A Python int has no upper limit. This call reports one beyond 64 bits through overflow
        // instead of raising, so that 10**30 gets the same range message as 0 does.
        int overflow = 0;
        const long long count = PyLong_AsLongLongAndOverflow(threads.ptr(), &overflow);
        if (overflow != 0 || count < 1 || count > kMaxRunThreads)
            throw py::value_error("threads: must be from 1 to " + std::to_string(kMaxRunThreads) + ", got " +
                                  py::repr(threads).cast<std::string>());
        // Narrowed only after the range check above.
        options.readerThreads = (int)count;
    }
    // Names must match exactly, in lower case. The UsageError reaches Python as ValueError through
    // TranslateErrors.
    if (backend != "fast" && backend != "reference")
        throw session::UsageError("backend: must be 'fast' or 'reference', got " + session::Quoted(backend));
    options.backend = backend == "reference" ? ReaderBackend::Reference : ReaderBackend::Fast;
    return options;
}

// A scan number: a Python int (not a bool, as everywhere else). One beyond 64 bits is no scan of the
// run and gets that message.
long long ScanNumber(RunHandle& handle, const char* what, py::handle number) {
    // Both tests are needed: isinstance(True, int) holds in Python, and True would be read as scan
    // 1. A float such as 5.0 is refused, not rounded.
    if (py::isinstance<py::bool_>(number) || !py::isinstance<py::int_>(number))
        throw py::type_error(std::string(what) + ": expected a whole number, got " +
                             py::repr(number).cast<std::string>());
    // Set to a non-zero value for a number that does not fit, such as 2**64; the returned value
    // must not be used then.
    int overflow = 0;
    const long long scan = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
    if (overflow != 0) {
        // The digits are taken while the interpreter is still held, since str() needs it. NoScan
        // runs with it released, and the guard takes it back as the exception leaves this block,
        // before pybind11 translates it.
        const std::string text = py::str(number).cast<std::string>();
        py::gil_scoped_release release;
        throw handle.NoScan(text);
    }
    return scan;
}

// The one conversion from a path argument to the text RunHandle works with; FileSystemText is its
// counterpart on the way back to Python.
std::string PathText(const std::filesystem::path& path) {
    return path.string();
}

// A path as os.fsdecode gives it: bytes that are not UTF-8 come back as the surrogates they went in as.
py::str FileSystemText(const std::string& path) {
    // Decodes by length with Python's file system encoding and error handler, which is what
    // os.fsencode undoes.
    PyObject* text = PyUnicode_DecodeFSDefaultAndSize(path.data(), (Py_ssize_t)path.size());
    if (text == nullptr)
        throw py::error_already_set();
    // The call returned a new reference, so it is stolen; borrowing it would leak the text.
    return py::reinterpret_steal<py::str>(text);
}

// ---- Results ----------------------------------------------------------------------------------------

// A spectrum as Python sees it. The peak columns stay in this object; mz and intensity are read-only
// numpy views of them that keep the object alive.
struct PySpectrum {
    // Filled once, before the object is handed to Python. The arrays given out point into these
    // vectors, so nothing may resize or replace them afterwards.
    SpectrumColumns columns;
};

// Wraps a column without copying it: the array points at the vector's memory and holds a reference
// to owner, the Python Spectrum. The array can therefore outlive the caller's own reference to the
// spectrum.
py::array ColumnView(const std::vector<double>& column, py::handle owner) {
    // The stride is one double, as the column is contiguous. For an empty column the pointer is
    // null, and numpy then makes an array of length 0 with memory of its own instead of a view.
    py::array view(py::dtype::of<double>(), {(py::ssize_t)column.size()}, {(py::ssize_t)sizeof(double)},
                   column.empty() ? nullptr : column.data(), owner);
    // Read-only by the array's own flag, as setflags(write=False) leaves it, without a method call
    // through the interpreter for every column asked for.
    py::detail::array_proxy(view.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
    return view;
}

// Builds new dicts at every access, so a caller may change what it got without changing the
// spectrum.
py::list LabelList(const session::SpectrumReport& report) {
    py::list labels;
    for (const session::ReportLabel& label : report.labels)
        labels.append(
            py::dict("mass"_a = label.mass, "intensity"_a = label.intensity, "text"_a = label.text));
    return labels;
}

// The precursor chain as dicts of mz, charge, activation and energy (None where not known), as the JSON
// document holds them (and to_dict gives them: the keys sorted, texts decoded as ToPython decodes
// them). Made here directly: through the document they cost 3 us a spectrum.
py::list PrecursorList(const session::SpectrumReport& report) {
    // One dict for each stage, in the order of the report. All four keys are set for every stage;
    // a value that is not known becomes None rather than a missing key.
    py::list list;
    for (const session::StageFacts& stage : report.facts.precursors) {
        py::dict one;
        if (stage.activation.empty())
            one["activation"] = py::none();
        else {
            // Decoded with surrogateescape, so bytes that are not UTF-8 do not make the call fail;
            // they come back as surrogates.
            PyObject* text = PyUnicode_DecodeUTF8(stage.activation.data(),
                                                  (Py_ssize_t)stage.activation.size(), "surrogateescape");
            if (text == nullptr)
                throw py::error_already_set();
            // A new reference from the C API, handed to the dict through an owning object.
            one["activation"] = py::reinterpret_steal<py::str>(text);
        }
        // Both arms are wrapped as py::object because the conditional needs one common type. A
        // charge of 0 or below becomes None.
        one["charge"] = stage.charge > 0 ? py::object(py::int_(stage.charge)) : py::object(py::none());
        // Energies the run does not give read as 0.
        one["energy"] = std::isfinite(stage.energy) && stage.energy > 0.0
                            ? py::object(py::float_(stage.energy))
                            : py::object(py::none());
        // NaN and infinity become None; unlike the energy above, the value is not tested for its
        // sign.
        one["mz"] = std::isfinite(stage.mz) ? py::object(py::float_(stage.mz)) : py::object(py::none());
        list.append(std::move(one));
    }
    return list;
}

// The command line's JSON document of the spectrum, as a dict.
py::object SpectrumDict(const PySpectrum& spectrum) {
    // Goes through the JSON document and not through the properties, so its keys and number forms
    // are those of the command line.
    return ToPython(SpectrumDocumentOf(spectrum.columns));
}

// One item of the tree with its children, as the tree document holds it.
struct TreeItem {
    std::string label;
    // Taken from the document as text; it is shown to Python and not used to decide anything in
    // these bindings.
    std::string kind;
    int image = 0;
    long long data = 0;
    // Empty when the node has no whole-number scan; Python sees None then.
    std::optional<int> scan; // scan and single spectrum items
    std::string path;        // the item's place in its tree, which Run.spectrum opens it by
    // Needed along with path: a path is a list of positions, and the same positions lead to
    // another item in the other view.
    msnav::session::TreeView view = msnav::session::TreeView::ByMass;
    // A Python list of TreeItem objects. Copying a TreeItem shares this list and changes its
    // reference count, so copies must be made and destroyed with the interpreter held.
    py::list children;
};

// Converts the document's nodes from the top down, each with its subtree, one level of recursion
// for each level of the tree. It creates Python objects, so it runs after the document was made
// without the interpreter. The view is stamped on every item so that it can be opened by itself
// later.
py::list TreeItems(const nlohmann::ordered_json& items, msnav::session::TreeView view) {
    py::list list;
    for (const nlohmann::ordered_json& node : items) {
        TreeItem item;
        // Each field has a default for a node that lacks it, so a missing key gives an empty text
        // or 0 and no exception.
        item.label = node.value("label", "");
        item.kind = node.value("kind", "");
        item.image = node.value("image", 0);
        item.data = node.value("data", 0LL);
        // Checked for its type as well as its presence, because get<int>() throws on a null or a
        // text.
        if (node.contains("scan") && node["scan"].is_number_integer())
            item.scan = node["scan"].get<int>();
        item.path = node.value("path", "");
        item.view = view;
        // A node without children gives an empty array here, which ends the recursion.
        item.children = TreeItems(node.value("children", nlohmann::ordered_json::array()), view);
        // Moved into a new Python object that owns it, so label, path and list are not copied.
        list.append(py::cast(std::move(item)));
    }
    return list;
}

// Puts an item in the list before the items under it. With A holding B and D, and B holding C, the
// order is A, B, C, D. The list gets the existing Python objects, not copies, so walk() and
// children give the same ones.
void AppendPreOrder(const TreeItem& item, py::handle self, py::list& out) {
    out.append(self);
    // Cast to a reference into the Python object; the parent's list keeps that object alive
    // through the recursion.
    for (py::handle child : item.children)
        AppendPreOrder(child.cast<const TreeItem&>(), child, out);
}

// The item as the tree document's node, keys in the document's order.
py::dict TreeItemDict(const TreeItem& item) {
    // The children are converted first and put in last, since a Python dict keeps the order of
    // insertion.
    py::list children;
    for (py::handle child : item.children)
        children.append(TreeItemDict(child.cast<const TreeItem&>()));
    py::dict dict("label"_a = item.label, "kind"_a = item.kind, "image"_a = item.image, "data"_a = item.data);
    // Left out when the item has no scan, while the scan attribute gives None for the same item.
    if (item.scan)
        dict["scan"] = *item.scan;
    dict["path"] = item.path;
    dict["children"] = children;
    return dict;
}

// The spectra of many scans, read in batches with the interpreter released (ScanBatches: a reader and
// a layer of its own work ahead while this batch is handed out), each decoded ahead on worker threads
// (RunHandle::ReadScans). Keeps its run alive; a run closed meanwhile raises at the next spectrum.
struct ScanIterator {
    // The most scans one batch may hold. A batch can end earlier by its size in bytes
    // (ScanBatches::kBatchBytes), so no code may count on full batches.
    static constexpr std::size_t kBatch = 512;
    // Not owned. The keep_alive on Run.scans holds the Python Run for as long as the iterator
    // lives, which also satisfies the lifetime ScanBatches asks of its handle.
    RunHandle* handle = nullptr;
    // The numbers to read, in the caller's order, duplicates included. They are moved into
    // ScanBatches at the first spectrum, and the iterator does not use this vector after that.
    std::vector<long long> scans;
    // Destroying it ends its threads and waits for them. The wait cannot block on the interpreter,
    // as those threads use no Python.
    std::unique_ptr<ScanBatches> batches; // made at the first spectrum asked for
    std::vector<ScanRead> ready;          // read, handed out from next on
    // The position in ready of the spectrum to give next. When it reaches the size of ready the
    // batch is used up; both are 0 at the start, so the first call fetches a batch.
    std::size_t next = 0;
};

// ---- Errors -----------------------------------------------------------------------------------------

// Messages name paths, which need not be UTF-8: undecodable bytes are shown escaped.
py::object MessageText(const char* text) {
    // The length is that of a C string, so a message ends at its first zero byte.
    PyObject* message = PyUnicode_DecodeUTF8(text, (Py_ssize_t)std::strlen(text), "backslashreplace");
    if (message == nullptr)
        throw py::error_already_set();
    return py::reinterpret_steal<py::object>(message);
}

// Sets the Python error and returns; it throws nothing itself unless the text cannot be made.
// PyErr_SetObject takes a reference of its own, so the temporary text may go.
void Raise(PyObject* type, const char* text) {
    PyErr_SetObject(type, MessageText(text).ptr());
}

// The class msnav.Error, empty until the module's start fills it. TranslateErrors reads it through
// this function, being a plain function without access to the module object.
py::object& ErrorType() {
    static py::object type;
    return type;
}

// msnav.RunWarning, a UserWarning: kept for the life of the process, as the module is.
PyObject*& RunWarningType() {
    // A bare pointer that owns one reference which is not given back; no destructor runs for it
    // when the process ends and the interpreter may be gone.
    static PyObject* type = nullptr;
    return type;
}

// Warns with a text from the run: spectrum ids and filter strings need not be UTF-8, so undecodable
// bytes are shown escaped (PyErr_WarnEx would fail on them). Raises when warnings are errors.
void Warn(PyObject* category, const std::string& line) {
    // Goes through Python's own warnings.warn, so the caller's filters apply. With an "error"
    // filter the call raises, and the exception leaves this function as error_already_set.
    py::module_::import("warnings").attr("warn")(MessageText(line.c_str()), py::handle(category), 1);
}

// Warns once for each damaged scan the run noticed since the last call (with the GIL held).
void WarnDamagedScans(RunHandle& handle) {
    // The texts are fetched without the interpreter and shown with it, hence the two steps.
    // Fetching them takes them off the run's list of new ones, so a second call without new damage
    // warns of nothing.
    std::vector<std::string> lines;
    {
        py::gil_scoped_release release;
        lines = handle.NewRunWarnings();
    }
    // Under an "error" filter the first warning throws and ends the loop.
    for (const std::string& line : lines)
        Warn(RunWarningType(), line);
}

// The Python exception of each kind: a missing run is FileNotFoundError, an argument the call cannot
// take ValueError, memory running out MemoryError, every other failure msnav.Error with the command
// line's message. pybind11's own exceptions (TypeError and the like raised by the bindings, a Python
// error already set) go on to pybind11.
void TranslateErrors(std::exception_ptr thrown) {
    // Rethrown only to sort out the exceptions that pybind11 handles itself. What leaves this
    // function by throwing goes on to the next translator; returning with a Python error set means
    // the exception was dealt with.
    try {
        std::rethrow_exception(thrown);
    } catch (const py::builtin_exception&) {
        // Raised by the argument checks as type_error, value_error or stop_iteration. Without this
        // branch the end of an iteration would become msnav.Error.
        throw;
    } catch (const py::error_already_set&) {
        // The Python error it carries must arrive unchanged, for example a warning that the
        // caller's filters turned into an exception.
        throw;
    } catch (...) {
    }
    // Classified from the exception pointer after the handlers, so the kinds are the ones the
    // command line tells apart.
    const session::ErrorReport error = session::DescribeError(thrown);
    switch (error.kind) {
    case session::ErrorKind::NotFound: {
        // Built with two arguments, as Python does for its own OSErrors, so that errno is ENOENT
        // and strerror is the message. Setting the bare text would leave errno as None.
        py::object raised = py::reinterpret_borrow<py::object>(PyExc_FileNotFoundError)(
            ENOENT, MessageText(error.message.c_str()));
        PyErr_SetObject(PyExc_FileNotFoundError, raised.ptr());
        return;
    }
    // Covers UsageError from the option parsers, so a refused backend or tolerance is a
    // ValueError.
    case session::ErrorKind::Usage:
        return Raise(PyExc_ValueError, error.message.c_str());
    case session::ErrorKind::OutOfMemory:
        return Raise(PyExc_MemoryError, error.message.c_str());
    // Any kind not named above ends here, so a new ErrorKind shows up as msnav.Error until it gets
    // a case.
    default:
        return Raise(ErrorType().ptr(), error.message.c_str());
    }
}

// ---- Docstrings ------------------------------------------------------------------------------------

constexpr const char* kModuleDoc =
    R"(Multi-stage tandem mass-spectrometry runs (mzML, mzXML) from Python.

A Run opens a run and finds its MSn experiments; its tree, its processing filter texts and the spectra
they give are the same as the msnav command line shows. Spectra carry their peaks as numpy arrays.

    >>> import msnav
    >>> with msnav.Run("examples/sample.mzML") as run:
    ...     s = run.spectrum("Composite spectrum MS3 788.90,650.40")
    ...     s.kind, len(s.mz), s.labels[0]["text"]
    ('composite', 449, 'PM MS2')
)";

constexpr const char* kRunDoc =
    R"(An open run and its MSn experiments.

Run(path, tolerance=None, time=None, mass=None, backend="fast", threads=None)

path       the run, an mzML or mzXML file (str, bytes or os.PathLike; a name that is not UTF-8
           opens by its own bytes, as os.fsencode gives them).
tolerance  mass tolerance in m/z that groups precursors (a number, or a text such as "0.02"; a
           tolerance in ppm is refused); None: the run's mass resolution.
time       retention-time window in minutes: "START:END" or (start, end); either side may be None
           (or left empty) for the start or the end of the run.
mass       window on the first precursor mass in m/z: "LOW:HIGH" or (low, high).
backend    the reader: "fast" (this library's own; mzXML goes to the reference reader) or
           "reference" (ProteoWizard's).
threads    header-reading threads; None lets the reader choose.

Opening reads the run and finds its experiments; other Python threads run meanwhile. A missing run
raises FileNotFoundError, an unreadable one msnav.Error, a bad option TypeError or ValueError. Use it
as a context manager, or call close(), to release the file.)";

} // namespace
} // namespace msnav::python

using namespace msnav::python;

// Runs once at import and registers things in the order they depend on each other: numpy first,
// then the exception and warning types, then the classes, with Run before the search bindings that
// extend it. A failure on the way leaves as a Python error, and the import fails.
PYBIND11_MODULE(_core, m) {
    // Each docstring opens with its signature in the interpreter's own form, so that help() and
    // inspect.signature() show the Python parameters rather than the C++ types.
    py::options options;
    // The setting holds while options is in scope, which is to the end of this function, so it
    // covers the docstrings added by AddSearchBindings as well.
    options.disable_function_signatures();
    // numpy and pybind11's table of its functions are set up now, while the import holds the
    // interpreter: set up on the first use instead, one thread importing numpy (which lets other
    // threads run) and another waiting on the table with the interpreter held never both finish.
    py::module_::import("numpy");
    (void)py::dtype::of<double>();
    m.doc() = kModuleDoc;
    m.attr("__version__") = MSNAV_VERSION;

    // The class derives from RuntimeError, so code that catches RuntimeError also catches the
    // module's failures.
    ErrorType() = py::exception<msnav::session::HostError>(m, "Error", PyExc_RuntimeError);
    // Shown as msnav.Error in tracebacks, under the public package and not the inner module that
    // defines it.
    ErrorType().attr("__module__") = "msnav";
    ErrorType().attr("__doc__") = "A run that cannot be read, a label that names nothing, an output that "
                                  "cannot be written: the message is the command line's.";
    // pybind11 tries the translator registered last first, so this one sees an exception before
    // pybind11's built-in handling, which gets what it throws on.
    py::register_exception_translator(&TranslateErrors);
    // Made through the C API because it derives from UserWarning and is used as a warning
    // category, not thrown from C++. The call returns a new reference, which the static pointer
    // keeps.
    RunWarningType() = PyErr_NewExceptionWithDoc(
        "msnav.RunWarning",
        "A scan of the run whose data could not be read as the run holds it (read as empty), or values "
        "left out: warned once a scan, when a call first reads it.",
        PyExc_UserWarning, nullptr);
    // A null result comes with a Python error already set, which this passes on.
    if (RunWarningType() == nullptr)
        throw py::error_already_set();
    // The module takes a reference of its own here, so deleting the attribute from Python does not
    // free the type that Warn uses.
    m.add_object("RunWarning", py::handle(RunWarningType()));

    py::class_<TreeItem> treeItem(m, "TreeItem", "One item of a run's tree and the items under it.");
    treeItem.attr("__module__") = "msnav";
    // The fields can be read but not assigned. The children attribute is the item's own list, not
    // a copy, so a change made to it in Python shows in walk and to_dict.
    treeItem.def_readonly("label", &TreeItem::label, "The item's text, as the tree shows it.")
        .def_readonly("kind", &TreeItem::kind,
                      "What the item stands for: 'precursor', 'composite', 'average', 'total composite', "
                      "'single spectrum', 'scan' or, in the view by experiment, 'experiment precursor'.")
        .def_readonly("image", &TreeItem::image, "The index of the item's icon in the tree's image list.")
        .def_readonly("data", &TreeItem::data,
                      "The item's data (a precursor's mass, truncated; 0 otherwise).")
        .def_readonly("scan", &TreeItem::scan,
                      "The scan number of a scan or single spectrum item, else None.")
        .def_readonly("path", &TreeItem::path,
                      "The item's place in its tree: its positions among its siblings from the top level, "
                      "joined by dots, as msnav spectrum --item takes it.")
        .def_readonly("children", &TreeItem::children, "The items under this one (a list of TreeItem).")
        .def(
            "walk",
            [](py::object self) {
                // Takes self as a Python object, so that the first entry is the very object walk
                // was called on.
                py::list out;
                AppendPreOrder(self.cast<const TreeItem&>(), self, out);
                return out;
            },
            "walk(self, /)\n--\n\nThis item and every item under it, in pre-order (a list of TreeItem).")
        .def("to_dict", &TreeItemDict,
             "to_dict(self, /)\n--\n\nThe item as a dict, children included, as the tree's JSON document "
             "holds it.")
        .def("__repr__", [](const TreeItem& item) {
            // The texts go through Python's repr, which quotes them and escapes what is not
            // printable. The count is that of the direct children, not of the whole subtree.
            return "TreeItem(" + py::repr(py::str(item.label)).cast<std::string>() +
                   ", kind=" + py::repr(py::str(item.kind)).cast<std::string>() +
                   ", children=" + std::to_string(py::len(item.children)) + ")";
        });

    py::class_<PySpectrum> spectrum(
        m, "Spectrum", "A rebuilt spectrum: its extent, the engine's peak labels and its peaks.");
    spectrum.attr("__module__") = "msnav";
    // The two peak properties take self as a Python object, because ColumnView needs it as the
    // owner of the array; a const PySpectrum& would give the data but nothing to keep alive. Each
    // access makes a new array over the same memory.
    spectrum
        .def_property_readonly(
            "mz", [](py::object self) { return ColumnView(self.cast<PySpectrum&>().columns.mz, self); },
            "Peak m/z values: a read-only float64 numpy array over this object's own buffer.")
        .def_property_readonly(
            "intensity",
            [](py::object self) { return ColumnView(self.cast<PySpectrum&>().columns.intensity, self); },
            "Peak intensities, aligned with mz: a read-only float64 numpy array.")
        .def_property_readonly(
            "labels", [](const PySpectrum& s) { return LabelList(s.columns.report); },
            "The engine's peak labels: dicts of mass, intensity and text.")
        .def_property_readonly(
            "label", [](const PySpectrum& s) { return s.columns.report.item; },
            "The item label that was asked for ('scan N' for a scan asked by number).")
        .def_property_readonly(
            "filter", [](const PySpectrum& s) { return s.columns.report.filter; },
            "The filter text of the computed spectrum.")
        .def_property_readonly(
            "kind", [](const PySpectrum& s) { return s.columns.report.kind; },
            "'single', 'average', 'composite' or 'total composite'.")
        .def_property_readonly(
            "scans", [](const PySpectrum& s) { return s.columns.report.scans; }, "The number of scans used.")
        .def_property_readonly(
            "first_scan", [](const PySpectrum& s) { return s.columns.report.firstScan; },
            "The first scan number of the spectrum's extent.")
        .def_property_readonly(
            "last_scan", [](const PySpectrum& s) { return s.columns.report.lastScan; },
            "The last scan number of the spectrum's extent.")
        .def_property_readonly(
            "first_time", [](const PySpectrum& s) { return s.columns.report.firstTime; },
            "The retention time of the first scan, in minutes.")
        .def_property_readonly(
            "last_time", [](const PySpectrum& s) { return s.columns.report.lastTime; },
            "The retention time of the last scan, in minutes.")
        .def_property_readonly(
            "centroid", [](const PySpectrum& s) { return !s.columns.report.profile; },
            "True for centroided peaks (sticks), False for profile data (a trace).")
        .def_property_readonly(
            "run", [](const PySpectrum& s) { return FileSystemText(s.columns.report.run); },
            "The path of the run it was rebuilt from.")
        .def_property_readonly(
            "ms_level", [](const PySpectrum& s) { return s.columns.report.facts.msLevel; },
            "The MS order of the spectrum (0 for one made from no scan).")
        .def_property_readonly(
            "precursors", [](const PySpectrum& s) { return PrecursorList(s.columns.report); },
            "The precursor chain, first stage first: dicts of mz (every digit the run gives), charge, "
            "activation and energy, each None where not known or the member scans disagree.")
        .def_property_readonly(
            "polarity",
            [](const PySpectrum& s) -> py::object {
                // An empty text stands for a polarity that is not known or not shared by the
                // member scans, and becomes None.
                const std::string& polarity = s.columns.report.facts.polarity;
                return polarity.empty() ? py::object(py::none()) : py::object(py::str(polarity));
            },
            "'positive' or 'negative' where every member scan has it, else None.")
        .def_property_readonly(
            "member_scans", [](const PySpectrum& s) { return s.columns.report.facts.memberScans; },
            "The scan numbers of the scans the spectrum was made from, ascending.")
        .def_property_readonly(
            "native_ids", [](const PySpectrum& s) { return s.columns.report.facts.nativeIds; },
            "The run's id of each member scan, in the order of member_scans.")
        .def(
            "__len__", [](const PySpectrum& s) { return s.columns.mz.size(); },
            "__len__(self, /)\n--\n\nThe number of peaks.")
        .def("to_dict", &SpectrumDict,
             "to_dict(self, /)\n--\n\nThe spectrum as the command line's JSON document (msnav spectrum "
             "--format "
             "json), peaks included.")
        .def("__repr__", [](const PySpectrum& s) {
            // Gives the number of peaks, not the peaks, so that printing a large spectrum stays
            // short.
            return "Spectrum(" + py::repr(py::str(s.columns.report.item)).cast<std::string>() +
                   ", kind=" + py::repr(py::str(s.columns.report.kind)).cast<std::string>() +
                   ", peaks=" + std::to_string(s.columns.mz.size()) + ")";
        });

    py::class_<ScanIterator> scanIterator(
        m, "ScanIterator", "The spectra of a run's scans one after another, as Run.scans gives them.");
    scanIterator.attr("__module__") = "msnav";
    // Iterating gives the object itself, so a ScanIterator goes through its scans once. A call of
    // next hands out a spectrum from the batch at hand, fetches another when that one is used up,
    // and checks for a closed run before it touches the batch.
    scanIterator.def("__iter__", [](py::object self) { return self; }).def("__next__", [](ScanIterator& it) {
        if (it.next >= it.ready.size()) {
            // Done once, since it empties it.scans. Until the first spectrum is asked for there
            // are no threads, so an iterator that is made and never used costs no reading.
            if (!it.batches)
                it.batches =
                    std::make_unique<ScanBatches>(*it.handle, std::move(it.scans), ScanIterator::kBatch);
            {
                // Next may wait for the reader and layer threads, so other Python threads must be
                // able to run. The used batch goes back with the call to be freed. If Next throws,
                // ready is left empty, and a later call comes here again and meets the same error.
                py::gil_scoped_release release;
                it.ready = it.batches->Next(std::move(it.ready));
            }
            // Reset before the test for an empty batch, so that after the end each further call
            // asks again, gets an empty batch again and stops again.
            it.next = 0;
            if (it.ready.empty())
                throw py::stop_iteration();
        }
        // The next batch may have been read before the run was closed.
        if (it.handle->Closed()) {
            // The batch is given up at once instead of when the iterator dies: up to 512 spectra
            // would otherwise stay in memory. With ready empty and next at 0, a later call cannot
            // hand out a leftover spectrum.
            std::vector<ScanRead> dropped = std::move(it.ready);
            it.next = 0;
            it.ready.clear();
            throw RunClosed(it.handle->Path());
        }
        // A read that failed is the last of its batch, and the batches end with it.
        ScanRead& read = it.ready[it.next++];
        // The warnings come before the error of the same scan, or they would be lost with it. The
        // position has moved on already, so after a warning turned into an exception the next call
        // continues with the following scan.
        for (const std::string& line : read.warnings)
            Warn(RunWarningType(), line);
        if (read.error)
            std::rethrow_exception(read.error);
        // The columns are moved out of the batch, not copied. What stays behind in ready is an
        // emptied entry, freed with its batch.
        auto result = std::make_unique<PySpectrum>();
        result->columns = std::move(read.columns);
        return result;
    });

    py::class_<RunHandle> run(m, "Run", kRunDoc);
    run.attr("__module__") = "msnav";
    // Opening goes in three steps: the options are read with the interpreter, the run is opened
    // without it, and the warnings are given with it again.
    run.def(
           py::init([](const std::filesystem::path& path, const py::object& tolerance, const py::object& time,
                       const py::object& mass, const std::string& backend, const py::object& threads) {
               // Comes before the file is touched, so a wrong option is reported even when the
               // path is wrong as well.
               msnav::RunOptions options = ParseRunOptions(tolerance, time, mass, backend, threads);
               std::string text = PathText(path);
               std::unique_ptr<RunHandle> handle;
               {
                   py::gil_scoped_release release;
                   // An exception thrown in here passes the guard on its way out, which takes the
                   // interpreter back before the error is turned into a Python one.
                   handle = std::make_unique<RunHandle>(text, std::move(options));
               }
               // What discovery noticed is a plain UserWarning, and damaged scans are a
               // RunWarning, so a caller can filter the two apart. If either is turned into an
               // exception, the handle is destroyed and no Run is returned.
               for (const std::string& warning : handle->Warnings())
                   Warn(PyExc_UserWarning, warning);
               WarnDamagedScans(*handle);
               return handle;
           }),
           "path"_a, "tolerance"_a = py::none(), "time"_a = py::none(), "mass"_a = py::none(),
           "backend"_a = "fast", "threads"_a = py::none(),
           "__init__(self, /, path, tolerance=None, time=None, mass=None, backend='fast', "
           "threads=None)\n--\n\n"
           "Opens the run and finds its MSn experiments.")
        .def_property_readonly(
            "path", [](const RunHandle& handle) { return FileSystemText(handle.Path()); },
            "The path the run was opened from (a str).")
        .def_property_readonly("closed", &RunHandle::Closed, "Whether close() was called.")
        .def("close", &RunHandle::Close, py::call_guard<py::gil_scoped_release>(),
             "close(self, /)\n--\n\nReleases the file and the engine's state; later calls raise ValueError. "
             "Closing twice is harmless.")
        .def(
            "__enter__", [](py::object self) { return self; }, "__enter__(self, /)\n--\n\nThe run itself.")
        .def(
            "__exit__",
            [](RunHandle& handle, const py::args&) {
                // Closing waits for the threads of iterators still running on this run (the close
                // watcher joins them), so the interpreter is given up meanwhile.
                py::gil_scoped_release release;
                handle.Close();
                // False tells Python not to swallow the exception that ended the with block.
                return false;
            },
            "__exit__(self, /, *exc_info)\n--\n\nCloses the run; exceptions go on.")
        .def_property_readonly(
            "warnings", [](const RunHandle& handle) { return handle.Warnings(); },
            "What discovery warned about (a time or mass window that holds no MSn scan), one text each.")
        .def(
            "tree",
            [](RunHandle& handle, const std::string& view, bool scans) {
                // Checked here because the choice below treats whatever is not "experiment" as the
                // view by mass, and a misspelt name would pass unnoticed.
                if (view != "mass" && view != "experiment")
                    throw py::value_error("view: must be 'mass' or 'experiment', got " +
                                          py::repr(py::str(view)).cast<std::string>());
                // Declared outside the block so that it outlives the guard: it is filled without
                // the interpreter and read with it. The methods below follow the same pattern.
                nlohmann::ordered_json document;
                const auto arrangement = view == "experiment" ? msnav::session::TreeView::ByExperiment
                                                              : msnav::session::TreeView::ByMass;
                {
                    py::gil_scoped_release release;
                    document = handle.Tree(arrangement, scans);
                }
                // The same arrangement the document was made for, since the paths of the items
                // hold only in that view.
                return TreeItems(document["items"], arrangement);
            },
            "view"_a = "mass", "scans"_a = false,
            R"(tree(self, /, view='mass', scans=False)
--

The tree: a list of the top-level TreeItem objects, each with its children.

view   "mass" (by precursor mass, as msnav tree shows it) or "experiment" (which always holds
       the scan items).
scans  include the scan items (as msnav tree --items lists them).)")
        .def(
            "filters",
            [](RunHandle& handle) {
                nlohmann::ordered_json document;
                {
                    py::gil_scoped_release release;
                    document = handle.Filters();
                }
                // Only the list inside the document is returned, not the dict around it.
                return ToPython(document["filters"]);
            },
            "filters(self, /)\n--\n\nThe processing filter texts: the labels of the composite, average and "
            "total "
            "composite items (as msnav filters lists them).")
        .def(
            "info",
            [](RunHandle& handle) {
                nlohmann::ordered_json document;
                {
                    py::gil_scoped_release release;
                    document = handle.Info();
                }
                return ToPython(document);
            },
            R"(info(self, /)
--

The run header as a dict: file, size, reader, scans, first_scan, last_scan, scans_by_order,
time_range, mass_range, msn_time_range, precursor_range, mass_resolution, mass_resolution_basis
(how it was told: source "stored", "analyzers" or "unnamed", the MS orders and the scans counted),
default_tolerance, instrument and acquisition_date (None where the run does not say).)")
        .def(
            "export",
            [](RunHandle& handle, const std::string& label, const std::filesystem::path& path,
               const std::optional<std::string>& format) {
                const std::string output = PathText(path);
                {
                    py::gil_scoped_release release;
                    handle.Export(label, output, format);
                }
                // Export has read scans by now, so damage noticed on the way is warned about after
                // the file is written. If the export throws, this line is not reached, and those
                // warnings wait for the next call that asks for them.
                WarnDamagedScans(handle);
            },
            "label"_a, "path"_a, "format"_a = py::none(),
            R"(export(self, /, label, path, format=None)
--

Writes the spectrum of label (a composite, total composite or average filter text, a single spectrum
or a scan item) to path, as msnav export does: a one-scan mzML run (.mzML; a composite with its
provenance in the status log), or a spectral-library entry (.mgf, .msp). format ('mzml', 'mgf' or
'msp', as msnav export --format takes them) says which whatever the path's extension. Raises ValueError
for a path of another extension (without format), an unknown format or a path that is the run itself,
msnav.Error for a label that names no spectrum or a file that cannot be written.)")
        .def(
            "export_all",
            [](RunHandle& handle, const std::filesystem::path& path, const std::optional<std::string>& kind,
               const std::optional<std::string>& format) {
                const std::string output = PathText(path);
                // Set by ExportAll without the interpreter and turned into a Python int on return.
                std::size_t written = 0;
                {
                    py::gil_scoped_release release;
                    written = handle.ExportAll(output, kind, format);
                }
                WarnDamagedScans(handle);
                return written;
            },
            "path"_a, "kind"_a = py::none(), "format"_a = py::none(),
            R"(export_all(self, /, path, kind=None, format=None)
--

Writes every composite and total composite spectrum of the run (or every spectrum of kind: 'single',
'average', 'composite', 'total' or 'all', several with commas), in tree order, into one spectral library
(.mgf or .msp) or one mzML run (.mzML), as msnav export --all --kind does; format ('mzml', 'mgf' or 'msp')
says which whatever the path's extension. Returns the number of spectra written.)")
        .def(
            "scans",
            [](RunHandle& handle, const py::object& numbers) {
                // Owned here until it is returned, so a bad number found in the loop below frees
                // it. Nothing is read yet apart from the list of scan numbers.
                auto it = std::make_unique<ScanIterator>();
                it->handle = &handle;
                if (numbers.is_none()) {
                    // The run's numbers are int and the iterator's are long long, as a caller may
                    // ask for numbers outside the range of int, so they are copied over.
                    std::vector<int> all;
                    {
                        py::gil_scoped_release release;
                        all = handle.ScanNumbers();
                    }
                    it->scans.assign(all.begin(), all.end());
                } else {
                    // Text and bytes are iterable but hold no scan numbers. Without this, b"12"
                    // would ask for scans 49 and 50, the values of its two bytes.
                    if (!py::isinstance<py::iterable>(numbers) || py::isinstance<py::str>(numbers) ||
                        py::isinstance<py::bytes>(numbers))
                        throw py::type_error("scans(): expected None or scan numbers, got " +
                                             py::repr(numbers).cast<std::string>());
                    // The whole iterable is consumed and checked for its types now, so a generator
                    // is drained here and must be finite. A wrong type is reported by scans()
                    // itself, not in the middle of the iteration.
                    for (py::handle number : numbers)
                        it->scans.push_back(ScanNumber(handle, "scans()", number));
                }
                return it;
            },
            "numbers"_a = py::none(), py::keep_alive<0, 1>(),
            R"(scans(self, /, numbers=None)
--

The spectra of the scans numbered, in that order (every scan of the run, ascending, when None): the
same Spectrum objects spectrum(scan=N) gives, with the same warnings. The scans are decoded ahead on
worker threads (the run's threads) with the interpreter released. Raises TypeError for a number
that is not an int (True and False included), msnav.Error for a scan the run does not hold, when
the iteration reaches it (at once for a number beyond 64 bits).)")
        .def(
            "spectrum",
            [](RunHandle& handle, const py::object& labelOrItem, const py::object& scanNumber,
               bool normalize) {
                // This test and the next leave exactly one of the two arguments set, and the code
                // below relies on it.
                if (labelOrItem.is_none() && scanNumber.is_none())
                    throw py::type_error("spectrum(): give a label or a scan (a label may be a TreeItem)");
                if (!labelOrItem.is_none() && !scanNumber.is_none())
                    throw py::type_error("spectrum(): give a label or a scan, not both");
                std::optional<long long> scan;
                // Converted before the interpreter is released, because ScanNumber reads a Python
                // int.
                if (labelOrItem.is_none())
                    scan = ScanNumber(handle, "scan", scanNumber);
                // A tree item opens as itself; a label as the first item that carries it.
                std::optional<TreeItem> item;
                // At most one of scan, item and label has a value after the tests below, and one
                // of them has, or a TypeError was raised.
                std::optional<std::string> label;
                // The item is copied out of its Python object, so that its path and label can be
                // read without the interpreter. The copy also holds a reference to the list of
                // children; it is destroyed at the end of the call, after the interpreter is back.
                if (py::isinstance<TreeItem>(labelOrItem))
                    item = labelOrItem.cast<TreeItem>();
                else if (py::isinstance<py::str>(labelOrItem)) {
                    try {
                        // A Python text may hold lone surrogates, which UTF-8 cannot encode;
                        // pybind11 reports that as a failed cast, and it becomes a TypeError that
                        // says why.
                        label = labelOrItem.cast<std::string>();
                    } catch (const py::cast_error&) {
                        throw py::type_error("spectrum(): the label is not text that UTF-8 can encode");
                    }
                } else if (!labelOrItem.is_none())
                    throw py::type_error(
                        "spectrum(): label must be a str or a TreeItem, not " +
                        py::str(py::type::of(labelOrItem).attr("__name__")).cast<std::string>());
                // Made before the work, so that the columns are moved straight into the object
                // Python will own.
                auto result = std::make_unique<PySpectrum>();
                {
                    py::gil_scoped_release release;
                    // Only C++ members of the item are used in this block; its children are a
                    // Python list and must not be touched here. The last branch may read scan
                    // unchecked, since neither item nor label is set there. normalize has no part
                    // in it, as a single scan has no components to sum.
                    if (item)
                        result->columns =
                            handle.SpectrumOfItem(item->view, item->path, item->label, normalize);
                    else if (label)
                        result->columns = handle.SpectrumOfLabel(*label, normalize);
                    else
                        result->columns = handle.SpectrumOfScan(*scan);
                }
                // After the guard's block, since warning needs the interpreter. If a warning
                // becomes an exception, the spectrum is dropped and the exception is what the
                // caller gets.
                WarnDamagedScans(handle);
                return result;
            },
            "label"_a = py::none(), "scan"_a = py::none(), "normalize"_a = false,
            R"(spectrum(self, /, label=None, scan=None, normalize=False)
--

Rebuilds a spectrum: a tree item, the item with that label, or scan number `scan` of any MS order.

label      a TreeItem of this run's tree(), which opens as itself (also an average of two consecutive
           scans, whose label several groups share); or a composite, average or total composite text
           (see filters()), a "Single spectrum ..." label or a scan item's label, as tree(scans=True)
           gives them, which opens the first item with that label; blanks are collapsed.
normalize  normalise the components of a composite before they are summed.
Raises msnav.Error when the label names no item of the run (naming the nearest labels), an item
that gives no spectrum, or a scan the run does not hold (any int; a bool is a TypeError).)");
    // Comes last, as it adds a method to the Run class defined above.
    AddSearchBindings(m, run);
}
