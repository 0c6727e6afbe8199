// The backend: ProteoWizard's mzML and mzXML readers. The walk at open reads every spectrum's header
// (no binary data) into SpectrumHeader; peaks are decoded one spectrum at a time when a scan is read.
// Nothing of the backend leaves this file, and no exception leaves it either.
#include <algorithm>
#include <boost/make_shared.hpp>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "pwiz/data/msdata/DefaultReaderList.hpp"
#include "pwiz/data/msdata/MSDataFile.hpp"
#include "pwiz/data/msdata/Serializer_mzML.hpp"
#include "pwiz/data/msdata/Serializer_mzXML.hpp"
#include "pwiz/data/msdata/SpectrumList_mzXML.hpp"

#include "activation/activation_table.h"
#include "mapping/spectrum_header.h"
#include "records/array_problems.h"
#include "reference/encoded_text.h"
#include "reference/entities.h"
#include "reference/markup_limits.h"
#include "reference/mzxml_extras.h"
#include "reference/plain_view.h"
#include "reference/reader.h"
#include "settings.h"

namespace msnav::rawfile {
namespace {

namespace pm = pwiz::msdata;
namespace cv = pwiz::cv;

double Number(const std::string& text) {
    if (text.empty())
        return kUnknown;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    return *end == '\0' ? v : kUnknown;
}

double CvNumber(const pm::ParamContainer& params, cv::CVID id) {
    return Number(params.cvParam(id).value);
}

double Seconds(const pm::CVParam& p) {
    double v = Number(p.value);
    if (!Known(v))
        return kUnknown;
    if (p.units == cv::UO_minute)
        return v * 60.0;
    if (p.units == cv::UO_hour)
        return v * 3600.0;
    if (p.units == cv::UO_millisecond)
        return v / 1000.0;
    return v; // seconds, also when the unit is missing
}

int MsLevelTag(const pm::IsolationWindow& window) {
    double v = Number(window.userParam("ms level").value);
    if (!Known(v))
        v = Number(window.cvParam(cv::MS_ms_level).value);
    return Known(v) && v >= 1 && v <= 100 ? (int)v : 0;
}

std::string ActivationName(const pm::Activation& a) {
    return msnav::rawfile::ActivationName(
        [&](std::string_view accession) {
            const cv::CVID term = cv::cvTermInfo(std::string(accession)).cvid;
            return term != cv::CVID_Unknown && a.hasCVParam(term);
        },
        a.userParam(std::string(kOtherActivationParam)).value);
}

void CollectParams(const pm::ParamContainer& params, std::vector<Param>& out) {
    for (const pm::CVParam& p : params.cvParams)
        if (!p.value.empty())
            out.emplace_back(p.name(), p.value);
    for (const pm::UserParam& p : params.userParams)
        if (!p.value.empty())
            out.emplace_back(p.name, p.value);
}

// The status log that this library writes: userParams of the data-processing entry the spectrum names.
void ReadStatusLogEntry(const pm::Spectrum& s, SpectrumHeader& h) {
    if (!s.dataProcessingPtr)
        return;
    std::vector<Param> items;
    double time = kUnknown;
    for (const pm::ProcessingMethod& method : s.dataProcessingPtr->processingMethods)
        for (const pm::UserParam& p : method.userParams) {
            if (p.name == "status log time" && !Known(time))
                time = Number(p.value);
            else
                items.emplace_back(p.name, p.value);
        }
    if (items.empty() && !Known(time))
        return;
    h.hasStatusLogEntry = true;
    h.statusLogItems = std::move(items);
    h.statusLogTime = time;
}

// One pass over the spectrum's own parameters (the backend's look-ups copy each parameter they find).
void ReadSpectrumParams(const pm::Spectrum& s, SpectrumHeader& h) {
    std::vector<double> levels; // a damaged run may give two that disagree
    for (const pm::CVParam& p : s.cvParams) {
        switch (p.cvid) {
        case cv::MS_ms_level:
            levels.push_back(Number(p.value));
            break;
        case cv::MS_negative_scan:
        case cv::MS_positive_scan:
            h.polarityKnown = true;
            h.negative = p.cvid == cv::MS_negative_scan;
            break;
        case cv::MS_profile_spectrum:
        case cv::MS_centroid_spectrum:
            h.typeKnown = true;
            h.profile = p.cvid == cv::MS_profile_spectrum;
            break;
        case cv::MS_total_ion_current:
            h.tic = Number(p.value);
            break;
        case cv::MS_base_peak_m_z:
            h.basePeakMz = Number(p.value);
            break;
        case cv::MS_base_peak_intensity:
            h.basePeakIntensity = Number(p.value);
            break;
        case cv::MS_lowest_observed_m_z:
            h.observedLow = Number(p.value);
            break;
        case cv::MS_highest_observed_m_z:
            h.observedHigh = Number(p.value);
            break;
        case cv::MS_filter_string:
            h.filter = p.value;
            break;
        default:
            break;
        }
    }
    h.msLevel = MsLevelOf(levels, h.problem);
    for (double* v : {&h.tic, &h.basePeakMz, &h.basePeakIntensity})
        if (!Known(*v))
            *v = 0.0;
}

// The kind of one analyzer component: its first analyzer term, in its own parameters or its groups.
AnalyzerKind KindOfComponent(const pm::ParamContainer& component) {
    for (const pm::CVParam& p : component.cvParams)
        if (AnalyzerKind kind = AnalyzerKindOfTerm(cv::cvTermInfo(p.cvid).id); kind != AnalyzerKind::Unknown)
            return kind;
    for (const pm::ParamGroupPtr& group : component.paramGroupPtrs)
        if (group)
            for (const pm::CVParam& p : group->cvParams)
                if (AnalyzerKind kind = AnalyzerKindOfTerm(cv::cvTermInfo(p.cvid).id);
                    kind != AnalyzerKind::Unknown)
                    return kind;
    return AnalyzerKind::Unknown;
}

AnalyzerKind AnalyzerOf(const pm::InstrumentConfigurationPtr& configuration) {
    if (!configuration)
        return AnalyzerKind::Unknown;
    MeasuringAnalyzer measuring;
    for (const pm::Component& component : configuration->componentList)
        if (component.type == pm::ComponentType_Analyzer)
            measuring.Add(KindOfComponent(component), component.order);
    return measuring.Kind();
}

// The configuration of a scan that names none: the run's default, else the first.
pm::InstrumentConfigurationPtr DefaultConfiguration(const pm::MSData& msd) {
    pm::InstrumentConfigurationPtr instrument = msd.run.defaultInstrumentConfigurationPtr;
    if (!instrument && !msd.instrumentConfigurationPtrs.empty())
        instrument = msd.instrumentConfigurationPtrs.front();
    return instrument;
}

SpectrumHeader HeaderOf(const pm::Spectrum& s, bool first, AnalyzerKind defaultAnalyzer) {
    SpectrumHeader h;
    h.analyzer = defaultAnalyzer;
    h.id = s.id;
    ReadSpectrumParams(s, h);
    h.arrayLength = (long)std::min<std::size_t>(s.defaultArrayLength, 0x7fffffff);

    if (h.filter.empty() && !s.userParams.empty())
        h.filter = s.userParam("filter string").value;
    if (!s.scanList.scans.empty()) {
        const pm::Scan& scan = s.scanList.scans.front();
        if (scan.instrumentConfigurationPtr)
            h.analyzer = AnalyzerOf(scan.instrumentConfigurationPtr);
        double seconds = kUnknown;
        for (const pm::CVParam& p : scan.cvParams) {
            if (p.cvid == cv::MS_scan_start_time && !Known(seconds))
                seconds = Seconds(p);
            else if (p.cvid == cv::MS_filter_string && h.filter.empty())
                h.filter = p.value;
        }
        h.minutes = Known(seconds) ? seconds / 60.0 : 0.0;
        if (h.filter.empty() && !scan.userParams.empty())
            h.filter = scan.userParam("filter string").value;
        if (!scan.scanWindows.empty()) {
            h.windowLow = CvNumber(scan.scanWindows.front(), cv::MS_scan_window_lower_limit);
            h.windowHigh = CvNumber(scan.scanWindows.front(), cv::MS_scan_window_upper_limit);
        }
    }
    for (const pm::Precursor& p : s.precursors) {
        PrecursorHeader ph;
        ph.spectrumRef = p.spectrumID;
        ph.isolationTarget = CvNumber(p.isolationWindow, cv::MS_isolation_window_target_m_z);
        if (!p.selectedIons.empty()) {
            ph.selectedIon = CvNumber(p.selectedIons.front(), cv::MS_selected_ion_m_z);
            ph.charge = ChargeOf(CvNumber(p.selectedIons.front(), cv::MS_charge_state));
        }
        ph.msLevelTag = MsLevelTag(p.isolationWindow);
        ph.activation = ActivationName(p.activation);
        ph.energy = CvNumber(p.activation, cv::MS_collision_energy);
        h.precursors.push_back(std::move(ph));
    }
    ReadStatusLogEntry(s, h);
    if (first) {
        CollectParams(s, h.params);
        if (!s.scanList.scans.empty())
            CollectParams(s.scanList.scans.front(), h.params);
    }
    return h;
}

RunInfo InfoOf(const pm::MSData& msd) {
    RunInfo info;
    for (const pm::SoftwarePtr& software : msd.softwarePtrs) {
        if (!software)
            continue;
        std::string name = software->id;
        if (!software->cvParams.empty()) {
            const pm::CVParam& first = software->cvParams.front();
            name = !first.value.empty() ? first.value : first.name();
        }
        info.software.push_back(software->version.empty() ? name : name + " " + software->version);
    }
    info.startTimeStamp = msd.run.startTimeStamp;
    info.massResolution = Number(msd.run.userParam("instrument mass resolution").value);
    pm::InstrumentConfigurationPtr instrument = DefaultConfiguration(msd);
    if (instrument) {
        pm::CVParam model = instrument->cvParamChild(cv::MS_instrument_model);
        if (model.cvid == cv::MS_instrument_model)
            info.instrumentModel = model.value;
        else if (model.cvid != cv::CVID_Unknown)
            info.instrumentModel = model.name();
        if (info.instrumentModel.empty())
            info.instrumentModel = instrument->userParam("instrument model").value;
    }
    return info;
}

// The backend gives every mzXML precursor a parent, taken from precursorScanNum where the file has one
// and guessed from the nesting of scans where not; only the first counts as a reference here.
void AddMzXmlExtras(const std::unordered_map<long, MzXmlScanExtra>& extras, SpectrumHeader& h) {
    auto it = extras.find(ScanNumberFromId(h.id));
    const MzXmlScanExtra* extra = it != extras.end() ? &it->second : nullptr;
    if (extra && h.filter.empty())
        h.filter = extra->filterLine;
    for (std::size_t k = 0; k < h.precursors.size(); ++k) {
        PrecursorHeader& p = h.precursors[k];
        bool aligned = extra && extra->precursorScanNums.size() == h.precursors.size();
        if (aligned && extra->precursorMzs.size() == h.precursors.size()) {
            p.isolationTarget = kUnknown; // the text itself, its references resolved
            p.selectedIon = extra->precursorMzs[k];
        }
        if (aligned && extra->precursorScanNums[k] >= 0) {
            p.spectrumRef = "scan=" + std::to_string(extra->precursorScanNums[k]);
        } else {
            p.nestingRef = p.spectrumRef;
            p.spectrumRef.clear();
        }
    }
}

// What can be told of a spectrum's arrays before the backend decodes them: declared lengths that would
// take more than the memory budget (the backend allocates what a spectrum declares).
std::string CheckArrays(const pm::Spectrum& s, std::size_t budget) {
    const std::size_t need = problems::DecodingBytes(s.defaultArrayLength);
    if (need > budget)
        return problems::OverBudget(s.defaultArrayLength, need >> 20, budget >> 20);
    return {};
}

// The backend's exception texts, in the words both readers use; one it does not know is kept.
std::string Classify(const std::string& what) {
    auto has = [&](const char* part) { return what.find(part) != std::string::npos; };
    if (has("umpress"))
        return "the spectrum's arrays hold numpress data that cannot be decoded (" + what + ")";
    if (has("zlib") || has("inflate") || has("ompress"))
        return "the spectrum's arrays are not a valid zlib stream (" + what + ")";
    if (has("ase64"))
        return "the spectrum's arrays are not valid base64 (" + what + ")";
    if (has("expected array of size"))
        return "the spectrum's arrays do not hold the values declared (" + what + ")";
    return std::string(problems::kUnreadable) + " (" + what + ")";
}

class PwizPeakSource : public PeakSource {
public:
    PwizPeakSource(std::shared_ptr<pm::MSData> file, std::string path, std::size_t budget)
        : m_file(std::move(file)), m_path(std::move(path)), m_budget(budget) {}

    bool ReadPeaks(std::size_t index, std::vector<DataPeak>& peaks, std::string& problem) const override {
        peaks.clear();
        problem.clear();
        try {
            pm::SpectrumListPtr list = m_file->run.spectrumListPtr;
            if (!list || index >= list->size()) {
                problem = problems::kUnreadable;
                return false;
            }
            problem = CheckArrays(*list->spectrum(index, false), m_budget);
            if (problem.empty())
                problem = CheckEncodedArrays(m_path, list->spectrumIdentity(index).sourceFilePosition);
            if (!problem.empty())
                return false;
            pm::SpectrumPtr s = list->spectrum(index, true);
            pm::BinaryDataArrayPtr mz = s->getMZArray(), intensity = s->getIntensityArray();
            if (!mz && !intensity)
                return true; // a scan without arrays is an empty scan
            if (!mz || !intensity) {
                problem = problems::OnlyOneArray(mz != nullptr);
                return false;
            }
            if (mz->data.size() != intensity->data.size()) {
                problem = problems::LengthsDiffer(mz->data.size(), intensity->data.size());
                return false;
            }
            const std::size_t n = mz->data.size();
            peaks.resize(n);
            for (std::size_t i = 0; i < n; ++i)
                peaks[i] = DataPeak{intensity->data[i], mz->data[i], 0.0f, 0.0f, 0.0f, 0u};
            return true;
        } catch (const std::bad_alloc&) {
            problem = "out of memory while the arrays were decoded";
        } catch (const std::exception& e) {
            problem = Classify(e.what());
        } catch (...) {
            problem = problems::kUnreadable;
        }
        peaks.clear();
        return false;
    }

    std::string NativeId(std::size_t index) const override {
        try {
            pm::SpectrumListPtr list = m_file->run.spectrumListPtr;
            return list && index < list->size() ? list->spectrumIdentity(index).id : std::string();
        } catch (...) {
            return {};
        }
    }

private:
    std::shared_ptr<pm::MSData> m_file;
    std::string m_path;
    std::size_t m_budget; // the memory budget of the open that made the source
};

// The backend hands texts over as the document's bytes; the layer reads texts as UTF-8. A document that
// declares a single-byte encoding (ISO-8859-1, as mzXML files often do) has its texts widened here.
bool DeclaresLatin1(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string head(512, '\0');
    in.read(head.data(), (std::streamsize)head.size());
    head.resize((std::size_t)in.gcount());
    if (!head.starts_with("<?xml"))
        return false;
    head = head.substr(0, head.find("?>"));
    std::transform(head.begin(), head.end(), head.begin(),
                   [](unsigned char c) { return (char)std::tolower(c); });
    for (const char* name : {"iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "\"l1\"", "'l1'"})
        if (head.find(name) != std::string::npos)
            return true;
    return false;
}

void Latin1ToUtf8(std::string& text) {
    if (std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x80; }))
        return;
    std::string out;
    out.reserve(text.size() * 2);
    for (char c : text) {
        const unsigned char u = (unsigned char)c;
        if (u < 0x80) {
            out += c;
        } else {
            out += (char)(0xC0 | (u >> 6));
            out += (char)(0x80 | (u & 0x3F));
        }
    }
    text = std::move(out);
}

void Latin1ToUtf8(SpectrumHeader& h) {
    Latin1ToUtf8(h.id);
    Latin1ToUtf8(h.filter);
    for (PrecursorHeader& p : h.precursors) {
        Latin1ToUtf8(p.spectrumRef);
        Latin1ToUtf8(p.nestingRef);
    }
    for (std::vector<Param>* list : {&h.params, &h.statusLogItems})
        for (Param& p : *list) {
            Latin1ToUtf8(p.first);
            Latin1ToUtf8(p.second);
        }
}

// Only formats that are runs of this layer: mzML and mzXML (the backend knows others).
const pm::ReaderList& Readers() {
    static const pm::ReaderList readers = [] {
        pm::ReaderList list;
        list.push_back(pm::ReaderPtr(new pm::Reader_mzML));
        list.push_back(pm::ReaderPtr(new pm::Reader_mzXML));
        return list;
    }();
    return readers;
}

// The backend reads a run's spectra where its index list says they are, without checking the list
// against the document: an entry pointing at a copy inside a comment gives the copy, one left out drops
// its spectrum. It is given a view of the run without comments and index (reference/plain_view.h),
// which it scans.
std::shared_ptr<pm::MSData> ReadPlain(const std::string& path, bool mzxml) {
    std::shared_ptr<std::istream> view = OpenPlainView(path, !mzxml);
    if (!view)
        throw std::runtime_error("the file cannot be read");
    // The backend keeps the stream for reading spectra later; it shares the view's ownership.
    boost::shared_ptr<std::istream> in(view.get(), [view](std::istream*) mutable { view.reset(); });
    auto run = std::make_shared<pm::MSData>();
    if (mzxml) {
        pm::Serializer_mzXML::Config config;
        config.indexed = false;
        pm::Serializer_mzXML(config).read(in, *run);
        // The spectrum list made again once the run says its ids are scan numbers ("scan=N"), as the
        // backend's file reader says for mzXML.
        pm::SourceFilePtr source(new pm::SourceFile("mzXML", path, ""));
        source->set(cv::MS_scan_number_only_nativeID_format);
        source->set(cv::MS_ISB_mzXML_format);
        run->fileDescription.sourceFilePtrs.push_back(source);
        run->run.defaultSourceFilePtr = source;
        run->run.spectrumListPtr = pm::SpectrumList_mzXML::create(in, *run, false);
    } else {
        pm::Serializer_mzML::Config config;
        config.indexed = false;
        pm::Serializer_mzML(config).read(in, *run);
    }
    return run;
}

std::shared_ptr<RunData> Read(const std::string& path, const RawfileOptions& options, CString& error) {
    const std::string format = Readers().identify(path);
    if (format.empty()) {
        error = L"the file is not an mzML or mzXML run";
        return nullptr;
    }
    // The reference reader's parser is not safe on broken markup (reference/wellformed.cpp), and
    // neither it nor the check is quick on markup of some hostile shapes (reference/markup_limits.h).
    std::string problem;
    if (!WithinMarkupLimits(path, problem)) {
        error = CString(("the run's markup is beyond what a run holds (" + problem + ")").c_str());
        return nullptr;
    }
    if (!IsWellFormedXml(path, problem)) {
        error = CString(problem.c_str());
        return nullptr;
    }
    std::string entity;
    if (DeclaresEntities(path, entity)) {
        error = CString(("the run declares XML entities of its own (&" + entity +
                         ";), which are not expanded: it cannot be read")
                            .c_str());
        return nullptr;
    }
    std::unordered_map<long, MzXmlScanExtra> mzxml;
    if (format == pm::Reader_mzXML().getType())
        mzxml = ReadMzXmlExtras(path);
    const bool latin1 = DeclaresLatin1(path);
    std::shared_ptr<pm::MSData> file = ReadPlain(path, format == pm::Reader_mzXML().getType());
    RunBuilder builder;
    pm::SpectrumListPtr list = file->run.spectrumListPtr;
    const std::size_t total = list ? list->size() : 0;
    builder.Reserve(total);
    const AnalyzerKind defaultAnalyzer = AnalyzerOf(DefaultConfiguration(*file));
    const std::function<void(long, long)>& progress = options.progress;
    for (std::size_t i = 0; i < total; ++i) {
        pm::SpectrumPtr s;
        try {
            s = list->spectrum(i, false);
        } catch (const std::exception& e) {
            std::string id;
            try {
                id = list->spectrumIdentity(i).id;
            } catch (...) {
            }
            throw std::runtime_error("in spectrum index " + std::to_string(i) + " (id \"" + id +
                                     "\"): " + e.what());
        }
        SpectrumHeader header = HeaderOf(*s, i == 0, defaultAnalyzer);
        if (latin1)
            Latin1ToUtf8(header);
        if (format == pm::Reader_mzXML().getType())
            AddMzXmlExtras(mzxml, header);
        builder.Add(std::move(header));
        if (progress && ((i + 1) % 1000 == 0 || i + 1 == total))
            progress((long)(i + 1), (long)total);
    }
    RunInfo info = InfoOf(*file);
    if (latin1) {
        Latin1ToUtf8(info.instrumentModel);
        Latin1ToUtf8(info.startTimeStamp);
    }
    return builder.Finish(info, std::make_unique<PwizPeakSource>(file, path, MemoryBudgetOf(options)));
}

} // namespace

// The backend's exception texts run over several lines (quoting the markup they stopped at): one line
// here, as every open error is shown, and no longer than a line of a terminal or two.
static std::string OneLine(const std::string& text) {
    constexpr std::size_t kMost = 240;
    std::string out;
    for (char c : text) {
        const bool blank = c == '\n' || c == '\r' || c == '\t' || c == ' ';
        if (blank && (out.empty() || out.back() == ' '))
            continue;
        out += blank ? ' ' : c;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    if (out.size() > kMost) {
        std::size_t cut = kMost;
        while (cut > 0 && ((unsigned char)out[cut] & 0xc0) == 0x80) // not inside a UTF-8 sequence
            --cut;
        out = out.substr(0, cut) + "...";
    }
    return out;
}

namespace {

bool Identify(const FileHead& head) {
    if (head.StartsWith("\x1f\x8b"))
        return false; // ProteoWizard would read through the compression, the checks ahead of it would not
    try {
        return !Readers().identify(head.path).empty();
    } catch (...) {
        return false;
    }
}

ReadOutcome ReadFile(const FileHead& head, const RawfileOptions& options, std::shared_ptr<RunData>& run,
                     CString& error) {
    run = reference::ReadRun(head.path, options, error);
    return run ? ReadOutcome::Read : ReadOutcome::Failed;
}

} // namespace
} // namespace msnav::rawfile

namespace msnav::rawfile::reference {

const RunReader kReader{"reference", RunReader::Kind::ReferenceBackend, &Identify, &ReadFile};

std::shared_ptr<RunData> ReadRun(const std::string& path, const RawfileOptions& options, CString& error) {
    try {
        return Read(path, options, error);
    } catch (const std::exception& e) {
        error = CString(("the run cannot be read: " + OneLine(e.what())).c_str());
    } catch (...) {
        error = L"the run cannot be read";
    }
    return nullptr;
}

} // namespace msnav::rawfile::reference
