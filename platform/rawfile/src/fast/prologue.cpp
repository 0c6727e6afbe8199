// The part of an mzML document before its spectra: only the elements the mapping needs are read, the
// rest is skipped over.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "fast/run.h"
#include "vocabulary/terms.h"

namespace msnav::rawfile::fast {
namespace {

// Walks an mzML document from its first byte to the start tag of its spectrum list and fills a
// Prologue with what precedes the spectra. ReadPrologue first settles the encoding, then hands
// each list under mzML to a reader that moves the shared cursor past it. Parameter groups have to
// be read before the instruments, because an analyzer's kind is looked up in them while its
// component is read. Finish runs last, on both ways to an Ok result, since the default instrument
// and the run's own parameters are known only then.
struct Instrument {
    std::string id;
    ParamSet params;
    AnalyzerKind analyzer = AnalyzerKind::Unknown; // the measuring analyzer of its component list
};

// The kind of one analyzer component: its first analyzer term, in its own parameters or its groups.
AnalyzerKind KindOfComponent(const ParamSet& params, const ParamGroups& groups) {
    // The component's own terms win over those of its groups, and the groups are tried in the
    // order they are named. A reference that finds no group is passed over.
    for (const CvView& p : params.cv)
        if (AnalyzerKind kind = AnalyzerKindOfTerm(p.accession); kind != AnalyzerKind::Unknown)
            return kind;
    for (std::string_view ref : params.groupRefs)
        if (const ParamSet* group = groups.Find(ref))
            for (const CvView& p : group->cv)
                if (AnalyzerKind kind = AnalyzerKindOfTerm(p.accession); kind != AnalyzerKind::Unknown)
                    return kind;
    return AnalyzerKind::Unknown;
}

// Gives 0 for text that is no count or lies above 0x7fffffff, a limit that keeps the cast in range
// where long has 32 bits: "2" gives 2, "3000000000" gives 0.
long ComponentOrder(std::string_view text) {
    unsigned long long order = 0;
    return ParseCount(text, order) && order <= 0x7fffffff ? (long)order : 0;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal takes no end for b and would read past a
    // shorter one. The casts are needed because std::tolower is undefined for negative char
    // values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower((unsigned char)x) == std::tolower((unsigned char)y);
           });
}

// The encodings read here: UTF-8 and its ASCII subset; single-byte encodings (ISO-8859-1) only for a
// document that keeps to ASCII, where every byte means what it means in UTF-8. Others go to the
// reference backend.
enum class Encoding { Utf8, SingleByte, Other };

Encoding DocumentEncoding(std::string_view head) {
    if (head.starts_with("\xEF\xBB\xBF"))
        head.remove_prefix(3);
    if (head.empty() || head[0] != '<')
        return Encoding::Other; // a byte-order mark of UTF-16 or 32, or not XML at all
    if (!head.starts_with("<?xml"))
        return Encoding::Utf8;
    // Without a "?>" in the head, close is npos and substr keeps the whole head, so the search
    // below runs over all of it.
    std::size_t close = head.find("?>");
    std::string_view declaration = head.substr(0, close);
    std::size_t at = declaration.find("encoding");
    if (at == std::string_view::npos)
        return Encoding::Utf8;
    std::size_t quote = declaration.find_first_of("\"'", at);
    if (quote == std::string_view::npos)
        return Encoding::Other;
    // The value ends at the same quote character that opened it, so both encoding="UTF-8" and
    // encoding='UTF-8' give UTF-8. A value cut off by the end of the head counts as Other.
    std::size_t end = declaration.find(declaration[quote], quote + 1);
    if (end == std::string_view::npos)
        return Encoding::Other;
    std::string_view name = declaration.substr(quote + 1, end - quote - 1);
    if (EqualsIgnoreCase(name, "utf-8") || EqualsIgnoreCase(name, "utf8") ||
        EqualsIgnoreCase(name, "us-ascii") || EqualsIgnoreCase(name, "ascii"))
        return Encoding::Utf8;
    if (EqualsIgnoreCase(name, "iso-8859-1") || EqualsIgnoreCase(name, "iso8859-1") ||
        EqualsIgnoreCase(name, "latin1") || EqualsIgnoreCase(name, "iso_8859-1") ||
        EqualsIgnoreCase(name, "l1"))
        return Encoding::SingleByte;
    return Encoding::Other;
}

// True when no byte of the file has its high bit set; the pages read are given back as it goes.
bool AsciiOnly(const MappedFile& file) {
    const char* data = file.Data();
    const std::size_t size = file.Size();
    constexpr std::size_t kStep = 8u << 20;
    for (std::size_t begin = 0; begin < size; begin += kStep) {
        const std::size_t end = std::min(size, begin + kStep);
        // Gathers the bits of all bytes in this step, so that one test at its end replaces a test
        // for each byte. A single byte such as 0xE9 leaves its 0x80 bit set here.
        std::uint64_t any = 0;
        std::size_t i = begin;
        for (; i + 8 <= end; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, data + i, 8);
            any |= word;
        }
        // The bytes that do not fill a word, found only in the last step because kStep is a
        // multiple of 8. For a file of 20 bytes, two words cover 16 and this loop takes 4. They
        // land in the lowest byte of any, which the mask covers too.
        for (; i < end; ++i)
            any |= (unsigned char)data[i];
        file.ReleaseRange(begin, end);
        if (any & 0x8080808080808080ull)
            return false;
    }
    return true;
}

bool ReadGroups(Cursor& c, const Tag& list, ParamGroups& groups) {
    return ForEachChild(c, list, [&](const Tag& child) {
        if (!child.Is("referenceableParamGroup"))
            return c.SkipElement(child);
        ParamSet params;
        if (!ReadParams(c, child, params))
            return false;
        // The id is stored unescaped, as text; params holds views into the mapped file.
        groups.Add(Text(child.Get("id")), std::move(params));
        return true;
    });
}

bool ReadInstruments(Cursor& c, const Tag& list, const ParamGroups& groups,
                     std::vector<Instrument>& instruments) {
    return ForEachChild(c, list, [&](const Tag& child) {
        if (!child.Is("instrumentConfiguration"))
            return c.SkipElement(child);
        Instrument instrument;
        instrument.id = Text(child.Get("id"));
        // One for each configuration: it is given every analyzer component with its order, and its
        // choice is asked for once the whole configuration has been read.
        MeasuringAnalyzer measuring;
        bool ok = ForEachChild(c, child, [&](const Tag& part) {
            // Add only records the parameter; the cursor must still be moved past the element, as
            // for the ones not wanted.
            if (instrument.params.Add(part))
                return c.SkipElement(part);
            if (!part.Is("componentList"))
                return c.SkipElement(part);
            return ForEachChild(c, part, [&](const Tag& component) {
                if (!component.Is("analyzer"))
                    return c.SkipElement(component);
                const long order = ComponentOrder(component.Get("order"));
                ParamSet params;
                if (!ReadParams(c, component, params))
                    return false;
                measuring.Add(KindOfComponent(params, groups), order);
                return true;
            });
        });
        if (!ok)
            return false;
        instrument.analyzer = measuring.Kind();
        instruments.push_back(std::move(instrument));
        return true;
    });
}

// "name version" of every software element (see RunInfo::software).
bool ReadSoftware(Cursor& c, const Tag& list, std::vector<std::string>& software) {
    return ForEachChild(c, list, [&](const Tag& child) {
        if (!child.Is("software"))
            return c.SkipElement(child);
        std::string id = Text(child.Get("id"));
        std::string version = Text(child.Get("version"));
        ParamSet params;
        if (!ReadParams(c, child, params))
            return false;
        // The id stands in when the element has no cvParam of its own; groups are not searched.
        // Otherwise the first cvParam names the software, by its value if it has one, else by its
        // term name. With id "conv", version "3.0" and no cvParam the entry is "conv 3.0"; without
        // a version it is "conv".
        std::string name = id;
        if (!params.cv.empty()) {
            const CvView& first = params.cv.front();
            name = !first.value.empty() ? Text(first.value) : CvTermName(first.accession, Text(first.name));
        }
        software.push_back(version.empty() ? name : name + " " + version);
        return true;
    });
}

// The userParams of every processing method, in order; the first "status log time" is the record's
// time, not an item.
bool ReadDataProcessing(Cursor& c, const Tag& list,
                        std::unordered_map<std::string, StatusLogEntry>& entries) {
    return ForEachChild(c, list, [&](const Tag& child) {
        if (!child.Is("dataProcessing"))
            return c.SkipElement(child);
        // One entry gathers the userParams of all methods of this dataProcessing element.
        StatusLogEntry entry;
        bool ok = ForEachChild(c, child, [&](const Tag& method) {
            if (!method.Is("processingMethod"))
                return c.SkipElement(method);
            ParamSet params;
            if (!ReadParams(c, method, params))
                return false;
            for (const UserView& p : params.user) {
                std::string name = Text(p.name);
                // While the time is unknown, each parameter of this name is tried as the time and
                // none becomes an item. Once it is known, later ones are kept as items like any
                // other.
                if (name == "status log time" && !Known(entry.time))
                    entry.time = ParseNumber(p.value);
                else
                    entry.items.emplace_back(std::move(name), Text(p.value));
            }
            return true;
        });
        if (!ok)
            return false;
        entry.present = !entry.items.empty() || Known(entry.time);
        // emplace keeps the entry already there, so the first of two elements with the same id
        // counts.
        entries.emplace(Text(child.Get("id")), std::move(entry));
        return true;
    });
}

// The instrument model: the first cvParam that is the model term (its value) or one of its
// descendants (its name), else the userParam of that name.
std::string ModelOf(const ParamSet& params, const ParamGroups& groups) {
    // Returns true as soon as the term matches, even when the text it yields is empty.
    auto fromCv = [](const CvView& p, std::string& model) {
        ModelTerm term = InstrumentModelTerm(p.accession);
        if (term == ModelTerm::None)
            return false;
        model = term == ModelTerm::Parent ? Text(p.value) : CvTermName(p.accession, Text(p.name));
        return true;
    };
    std::string model;
    bool found = false;
    for (const CvView& p : params.cv)
        if ((found = fromCv(p, model)))
            break;
    // The element's own parameters come first, then its groups in order. The inner break leaves
    // one group only; the test of found in the outer loop ends the search.
    for (std::size_t i = 0; !found && i < params.groupRefs.size(); ++i)
        if (const ParamSet* group = groups.Find(params.groupRefs[i]))
            for (const CvView& p : group->cv)
                if ((found = fromCv(p, model)))
                    break;
    // Tests the text and not found, so a model term with an empty value also falls back to the
    // userParam.
    if (model.empty())
        model = UserText(params, "instrument model");
    return model;
}

void Finish(Prologue& prologue, const std::vector<Instrument>& instruments, std::string_view defaultRef,
            const ParamSet& runParams) {
    const Instrument* instrument = nullptr;
    if (!defaultRef.empty()) {
        // Instrument ids were stored unescaped, so the reference has to be unescaped before they
        // are compared.
        std::string ref = Text(defaultRef);
        for (const Instrument& i : instruments)
            if (i.id == ref) {
                instrument = &i;
                break;
            }
    }
    // A missing reference, or one that matches no configuration, falls back to the first
    // configuration. With no configurations at all, the model is left untouched and the default
    // analyzer is Unknown.
    if (!instrument && !instruments.empty())
        instrument = &instruments.front();
    if (instrument)
        prologue.info.instrumentModel = ModelOf(instrument->params, *prologue.groups);
    for (const Instrument& i : instruments)
        prologue.analyzers.push_back({i.id, i.analyzer});
    prologue.defaultAnalyzer = instrument ? instrument->analyzer : AnalyzerKind::Unknown;
    const UserView* resolution = FindUser(runParams, "instrument mass resolution");
    prologue.info.massResolution = resolution ? ParseNumber(resolution->value) : kUnknown;
}

} // namespace

// Malformed, with where the cursor stopped (the end of the file for a run cut short).
static PrologueResult Malformed(Prologue& prologue, const Cursor& c, const char* data) {
    prologue.failedAt = (std::uint64_t)(c.Position() - data);
    return PrologueResult::Malformed;
}

// Needs prologue.groups to be set, as it is dereferenced here. NotMzml means that the encoding,
// root element or version is not one read here; Malformed means that the structure broke after the
// root was recognised, and only then is failedAt set.
PrologueResult ReadPrologue(const MappedFile& file, Prologue& prologue) {
    const char* data = file.Data();
    std::string_view head(data, std::min<std::size_t>(file.Size(), 512));
    switch (DocumentEncoding(head)) {
    case Encoding::Utf8:
        break;
    case Encoding::SingleByte:
        // The whole file is scanned, not just the prologue, because the spectra that follow have
        // to be ASCII as well.
        if (!AsciiOnly(file))
            return PrologueResult::NotMzml;
        break;
    case Encoding::Other:
        return PrologueResult::NotMzml;
    }
    Cursor c(data, data + file.Size());
    Tag tag;
    if (!c.Next(tag) || tag.kind != Tag::Start)
        return PrologueResult::NotMzml;
    if (tag.Is("indexedmzML")) {
        prologue.indexed = true;
        if (!c.Next(tag) || tag.kind != Tag::Start || !tag.Is("mzML"))
            return Malformed(prologue, c, data);
    } else if (!tag.Is("mzML")) {
        return PrologueResult::NotMzml;
    }
    // mzML 1.0 is laid out differently; the reference backend reads it.
    if (!tag.Get("version").starts_with("1.1"))
        return PrologueResult::NotMzml;

    std::vector<Instrument> instruments;
    // A view into the mapped file, like the parameters of the instruments and the run; Finish
    // turns what it needs into text before this function returns.
    std::string_view defaultInstrument;
    ParamSet runParams;
    bool inRun = false;
    // Each pass sees a child of mzML or, while inRun is set, a child of run. Other elements are
    // consumed whole by their branch, so the only end tags expected here are those of run and
    // mzML.
    while (c.Next(tag)) {
        if (tag.kind == Tag::End) {
            if (inRun && tag.Is("run")) {
                inRun = false;
                continue;
            }
            if (!inRun && tag.Is("mzML")) {
                Finish(prologue, instruments, defaultInstrument, runParams);
                return PrologueResult::Ok; // a run without spectra
            }
            return Malformed(prologue, c, data);
        }
        bool ok = true;
        if (inRun) {
            // Only run parameters placed before a spectrumList with content are seen, because
            // reading stops at its start tag.
            if (runParams.Add(tag)) {
                ok = c.SkipElement(tag);
            } else if (tag.Is("spectrumList")) {
                unsigned long long count = 0;
                prologue.countDeclared = ParseCount(tag.Get("count"), count);
                prologue.declaredCount = count;
                // An empty spectrumList element has no content to stop at, so the loop goes on to
                // the end of the run and hasSpectra is not set.
                if (tag.kind == Tag::Start) {
                    prologue.hasSpectra = true;
                    // Offset from the start of the file at which reading of the spectra can begin,
                    // just after the list's start tag.
                    prologue.spectraBegin = (std::size_t)(tag.after - data);
                    Finish(prologue, instruments, defaultInstrument, runParams);
                    return PrologueResult::Ok;
                }
            } else {
                ok = c.SkipElement(tag);
            }
        } else if (tag.Is("referenceableParamGroupList")) {
            ok = ReadGroups(c, tag, *prologue.groups);
        } else if (tag.Is("instrumentConfigurationList")) {
            ok = ReadInstruments(c, tag, *prologue.groups, instruments);
        } else if (tag.Is("softwareList")) {
            ok = ReadSoftware(c, tag, prologue.info.software);
        } else if (tag.Is("dataProcessingList")) {
            ok = ReadDataProcessing(c, tag, prologue.statusLogs);
        } else if (tag.Is("run")) {
            defaultInstrument = tag.Get("defaultInstrumentConfigurationRef");
            prologue.info.startTimeStamp = Text(tag.Get("startTimeStamp"));
            // A run written as an empty element has no end tag, so inRun must stay false or the
            // end of mzML would be taken for an error.
            inRun = tag.kind == Tag::Start;
        } else {
            ok = c.SkipElement(tag);
        }
        if (!ok)
            return Malformed(prologue, c, data);
    }
    // No further tag could be read before mzML was closed.
    return Malformed(prologue, c, data);
}

} // namespace msnav::rawfile::fast

namespace msnav::rawfile::fast {

// Only an empty reference gives the default analyzer. If the run describes just "IC1", a reference
// to "IC2" gives Unknown and not the default. Of two configurations with the same id, the first
// counts.
AnalyzerKind Prologue::AnalyzerOf(std::string_view ref) const {
    if (ref.empty())
        return defaultAnalyzer;
    const std::string id = Text(ref);
    for (const auto& [configuration, kind] : analyzers)
        if (configuration == id)
            return kind;
    return AnalyzerKind::Unknown; // a configuration the run does not describe
}

} // namespace msnav::rawfile::fast
