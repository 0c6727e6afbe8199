// The fast reader's view of an mzML document: what comes before the spectra (parameter groups,
// instrument, data processing, run), where the spectra are, and the parse of one spectrum's header.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "fast/mapped_file.h"
#include "fast/params.h"
#include "mapping/analyzer.h"
#include "mapping/spectrum_header.h"

namespace msnav::rawfile::fast {

// The status-log items that a data-processing entry holds (see mapping/run_data.h).
struct StatusLogEntry {
    bool present = false;
    std::vector<Param> items;
    double time = kUnknown;
};

struct Prologue {
    bool indexed = false; // the document is an indexedmzML
    std::shared_ptr<ParamGroups> groups = std::make_shared<ParamGroups>();
    RunInfo info;
    std::unordered_map<std::string, StatusLogEntry> statusLogs; // by data-processing id
    bool hasSpectra = false;                                    // a spectrumList with content
    std::size_t spectraBegin = 0;         // offset just after the spectrumList start tag
    unsigned long long declaredCount = 0; // the spectrumList's count
    bool countDeclared = false;
    std::uint64_t failedAt = 0; // Malformed: the byte offset at which the markup could not be read on
    // The measuring analyzer of each instrument configuration, by id, and of the run's default one
    // (the configuration of a scan that names none).
    std::vector<std::pair<std::string, AnalyzerKind>> analyzers;
    AnalyzerKind defaultAnalyzer = AnalyzerKind::Unknown;
    // The analyzer of a scan that names the configuration ref (empty: the default).
    AnalyzerKind AnalyzerOf(std::string_view ref) const;
};

enum class PrologueResult { Ok, NotMzml, Malformed };
// Reads the document up to its spectrumList. NotMzml for anything this reader leaves to the reference
// backend (another format, another mzML version, another encoding).
PrologueResult ReadPrologue(const MappedFile& file, Prologue& prologue);

// Where a spectrum is, and its arrays: the binaryDataArrayList from `arrays` (0: none) to at most `end`.
struct SpectrumPlace {
    std::uint64_t start = 0; // the spectrum's start tag
    std::uint64_t arrays = 0;
    std::uint64_t end = 0;
    std::uint64_t defaultArrayLength = 0;
};

// Parses spectrum headers. It keeps its scratch space from one spectrum to the next.
class SpectrumParser {
public:
    SpectrumParser(const MappedFile& file, const Prologue& prologue);
    ~SpectrumParser();
    SpectrumParser(const SpectrumParser&) = delete;
    SpectrumParser& operator=(const SpectrumParser&) = delete;

    // Parses the spectrum whose start tag `start` the cursor has just read. With toEnd it reads on to
    // the end tag of the spectrum; else it stops at its binaryDataArrayList (the last child). False on
    // malformed markup.
    bool Parse(Cursor& cursor, const Tag& start, bool first, bool toEnd, SpectrumHeader& header,
               SpectrumPlace& place);

    struct Scratch; // what one spectrum's parse collects

private:
    const MappedFile& m_file;
    const Prologue& m_prologue;
    std::unique_ptr<Scratch> m_scratch;
};

} // namespace msnav::rawfile::fast
