// The part of an mzML document before its spectra: only the elements the mapping needs are read, the
// rest is skipped over.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "fast/cvterms.h"
#include "fast/run.h"

namespace rawfile::fast {
namespace {

struct Instrument {
    std::string id;
    ParamSet params;
};

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower((unsigned char)x) == std::tolower((unsigned char)y);
           });
}

// Only UTF-8 (or its ASCII subset) is read here; other encodings go to the reference backend.
bool Utf8Document(std::string_view head) {
    if (head.starts_with("\xEF\xBB\xBF"))
        head.remove_prefix(3);
    if (head.empty() || head[0] != '<')
        return false; // a byte-order mark of UTF-16 or 32, or not XML at all
    if (!head.starts_with("<?xml"))
        return true;
    std::size_t close = head.find("?>");
    std::string_view declaration = head.substr(0, close);
    std::size_t at = declaration.find("encoding");
    if (at == std::string_view::npos)
        return true;
    std::size_t quote = declaration.find_first_of("\"'", at);
    if (quote == std::string_view::npos)
        return false;
    std::size_t end = declaration.find(declaration[quote], quote + 1);
    if (end == std::string_view::npos)
        return false;
    std::string_view name = declaration.substr(quote + 1, end - quote - 1);
    return EqualsIgnoreCase(name, "utf-8") || EqualsIgnoreCase(name, "utf8") ||
           EqualsIgnoreCase(name, "us-ascii") || EqualsIgnoreCase(name, "ascii");
}

bool ReadGroups(Cursor& c, const Tag& list, ParamGroups& groups) {
    return ForEachChild(c, list, [&](const Tag& child) {
        if (!child.Is("referenceableParamGroup"))
            return c.SkipElement(child);
        ParamSet params;
        if (!ReadParams(c, child, params))
            return false;
        groups.Add(Text(child.Get("id")), std::move(params));
        return true;
    });
}

bool ReadInstruments(Cursor& c, const Tag& list, std::vector<Instrument>& instruments) {
    return ForEachChild(c, list, [&](const Tag& child) {
        if (!child.Is("instrumentConfiguration"))
            return c.SkipElement(child);
        Instrument instrument;
        instrument.id = Text(child.Get("id"));
        if (!ReadParams(c, child, instrument.params))
            return false;
        instruments.push_back(std::move(instrument));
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
        StatusLogEntry entry;
        bool ok = ForEachChild(c, child, [&](const Tag& method) {
            if (!method.Is("processingMethod"))
                return c.SkipElement(method);
            ParamSet params;
            if (!ReadParams(c, method, params))
                return false;
            for (const UserView& p : params.user) {
                std::string name = Text(p.name);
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
        entries.emplace(Text(child.Get("id")), std::move(entry));
        return true;
    });
}

// The instrument model: the first cvParam that is the model term (its value) or one of its
// descendants (its name), else the userParam of that name.
std::string ModelOf(const ParamSet& params, const ParamGroups& groups) {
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
    for (std::size_t i = 0; !found && i < params.groupRefs.size(); ++i)
        if (const ParamSet* group = groups.Find(params.groupRefs[i]))
            for (const CvView& p : group->cv)
                if ((found = fromCv(p, model)))
                    break;
    if (model.empty())
        model = UserText(params, "instrument model");
    return model;
}

void Finish(Prologue& prologue, const std::vector<Instrument>& instruments, std::string_view defaultRef,
            const ParamSet& runParams) {
    const Instrument* instrument = nullptr;
    if (!defaultRef.empty()) {
        std::string ref = Text(defaultRef);
        for (const Instrument& i : instruments)
            if (i.id == ref) {
                instrument = &i;
                break;
            }
    }
    if (!instrument && !instruments.empty())
        instrument = &instruments.front();
    if (instrument)
        prologue.info.instrumentModel = ModelOf(instrument->params, *prologue.groups);
    const UserView* resolution = FindUser(runParams, "instrument mass resolution");
    prologue.info.massResolution = resolution ? ParseNumber(resolution->value) : kUnknown;
}

} // namespace

// Malformed, with where the cursor stopped (the end of the file for a run cut short).
static PrologueResult Malformed(Prologue& prologue, const Cursor& c, const char* data) {
    prologue.failedAt = (std::uint64_t)(c.Position() - data);
    return PrologueResult::Malformed;
}

PrologueResult ReadPrologue(const MappedFile& file, Prologue& prologue) {
    const char* data = file.Data();
    std::string_view head(data, std::min<std::size_t>(file.Size(), 512));
    if (!Utf8Document(head))
        return PrologueResult::NotMzml;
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
    std::string_view defaultInstrument;
    ParamSet runParams;
    bool inRun = false;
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
            if (runParams.Add(tag)) {
                ok = c.SkipElement(tag);
            } else if (tag.Is("spectrumList")) {
                unsigned long long count = 0;
                prologue.countDeclared = ParseCount(tag.Get("count"), count);
                prologue.declaredCount = count;
                if (tag.kind == Tag::Start) {
                    prologue.hasSpectra = true;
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
            ok = ReadInstruments(c, tag, instruments);
        } else if (tag.Is("dataProcessingList")) {
            ok = ReadDataProcessing(c, tag, prologue.statusLogs);
        } else if (tag.Is("run")) {
            defaultInstrument = tag.Get("defaultInstrumentConfigurationRef");
            prologue.info.startTimeStamp = Text(tag.Get("startTimeStamp"));
            inRun = tag.kind == Tag::Start;
        } else {
            ok = c.SkipElement(tag);
        }
        if (!ok)
            return Malformed(prologue, c, data);
    }
    return Malformed(prologue, c, data);
}

} // namespace rawfile::fast
