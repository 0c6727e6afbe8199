/*
 * Reads a spectral library in MGF or MSP text form one record at a time. The first call of Next
 * has Detect choose the format from the first record's opening line; then NextMgf or NextMsp
 * parses a record, and Complete fills in what can be derived. Lines come from ReadLine, which
 * reads in blocks and can hand back one line put aside in m_pending, so a line that opens a record
 * is seen again by the parser that needs it. A damaged record is skipped and noted for
 * TakeProblems, while a file that cannot be read throws LibraryError.
 */
#include "search/LibraryReader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

#include "search/RecordFields.h"

namespace msnav::search {

using namespace fields;

// A stated level of 2 or more wins. Otherwise a chain of n precursors, n at least 2, means level n
// + 1: 788.9,650.4 gives 3. Anything else counts as 2.
int LibraryRecord::Level() const {
    if (msLevel >= 2)
        return msLevel;
    return chain.size() >= 2 ? (int)chain.size() + 1 : 2;
}

// Empty when the record has neither a chain nor a finite precursor m/z, so callers must test
// before taking the first value.
std::vector<double> LibraryRecord::Chain() const {
    if (!chain.empty())
        return chain;
    if (std::isfinite(precursorMz))
        return {precursorMz};
    return {};
}

namespace {

constexpr std::size_t kReadBytes = 1 << 20;

std::string Where(const std::string& path) {
    return "library '" + path + "'";
}

// The fields both formats share, by key as KeyOf gives it; false for a key the search does not keep.
bool SetField(LibraryRecord& record, const std::string& key, std::string_view value) {
    value = Trim(value);
    if (key == "title" || key == "name") {
        record.name = Utf8Text(value);
    } else if (key == "pepmass" || key == "precursormz" || key == "precursor" || key == "exactprecursor") {
        // PEPMASS in MGF may carry an intensity after the m/z, so the value need not be a single
        // number. One that gives no number leaves precursorMz as it was.
        if (std::optional<double> mz = LeadingNumber(value))
            record.precursorMz = *mz;
    } else if (key == "charge" || key == "precursorcharge") {
        record.charge = Charge(value);
    } else if (key == "mslevel" || key == "spectrumtype" || key == "mstype") {
        // "2", "MS2", "ms3"
        std::string_view level = value;
        if (StartsWithNoCase(level, "ms"))
            level.remove_prefix(2);
        // A level outside 1 to 100, or no number, leaves msLevel unchanged, yet the key still
        // counts as known. A fraction is cut off.
        if (std::optional<double> n = Number(level); n && *n >= 1 && *n <= 100)
            record.msLevel = (int)*n;
    } else if (key == "precursors" || key == "msnprecursormzs" || key == "precursorchain" ||
               key == "precursormzs") {
        std::vector<double> chain = NumberList(value);
        // The list is taken whole or not at all: one value that is not finite leaves the earlier
        // chain in place.
        if (!chain.empty() &&
            std::all_of(chain.begin(), chain.end(), [](double mz) { return std::isfinite(mz); }))
            record.chain = chain;
    } else if (key == "adduct" || key == "precursortype" || key == "iontype") {
        record.adduct = Utf8Text(value);
    } else if (key == "inchikey") {
        record.inchikey = Utf8Text(value);
    } else if (key == "smiles") {
        record.smiles = Utf8Text(value);
    } else if (key == "formula") {
        record.formula = Utf8Text(value);
    } else if (key == "instrument" || key == "instrumenttype" || key == "sourceinstrument") {
        // The plain instrument key overwrites, the other two just fill an empty field, so it wins
        // in whichever order the lines come.
        if (record.instrument.empty() || key == "instrument")
            record.instrument = Utf8Text(value);
    } else if (key == "collisionenergy" || key == "energy") {
        record.collisionEnergy = Utf8Text(value);
    } else if (key == "ionmode" || key == "polarity" || key == "ionmodes") {
        record.ionMode = IonMode(value);
    } else {
        // CommentFields uses this result to skip words with unknown keys; the record parsers
        // ignore it.
        return false;
    }
    return true;
}

// MSP comments hold further fields as key=value words, quoted or not (MoNA writes
// "SMILES=CC(=O)O" "InChIKey=..."; msnav writes Precursors=788.9,650.4). Fields set by their own lines
// are kept.
void CommentFields(LibraryRecord& record, std::string_view comment) {
    std::size_t at = 0;
    while (at < comment.size()) {
        while (at < comment.size() && comment[at] == ' ')
            ++at;
        std::size_t end = at;
        std::string_view word;
        if (at < comment.size() && comment[at] == '"') {
            // A quote that is never closed runs to the end of the comment. Then end passes the
            // size by one, which the loop's condition takes as finished.
            end = comment.find('"', at + 1);
            if (end == std::string_view::npos)
                end = comment.size();
            word = comment.substr(at + 1, end - at - 1);
            ++end;
        } else {
            // An unquoted word runs to the next blank, or over a quoted value: Run="a b.mzML".
            bool quoted = false;
            while (end < comment.size() && (quoted || comment[end] != ' ')) {
                if (comment[end] == '"')
                    quoted = !quoted;
                ++end;
            }
            word = comment.substr(at, end - at);
        }
        at = end;
        // Splits at the first '=', so SMILES=CC(=O)O keeps the later '=' in its value.
        const std::size_t eq = word.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string key = KeyOf(word.substr(0, eq));
        std::string_view value = word.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // Parsed into a scratch record first, because SetField overwrites; the tests below then
        // fill just the fields still empty, and of two words for one field the first wins. The
        // record's name, precursor m/z and charge are not taken from a comment.
        LibraryRecord fromComment;
        if (key == "title" || key == "name" || !SetField(fromComment, key, value))
            continue;
        if (record.chain.empty())
            record.chain = fromComment.chain;
        if (record.smiles.empty())
            record.smiles = fromComment.smiles;
        if (record.inchikey.empty())
            record.inchikey = fromComment.inchikey;
        if (record.formula.empty())
            record.formula = fromComment.formula;
        if (record.adduct.empty())
            record.adduct = fromComment.adduct;
        if (record.collisionEnergy.empty())
            record.collisionEnergy = fromComment.collisionEnergy;
        if (record.ionMode.empty())
            record.ionMode = fromComment.ionMode;
        if (record.instrument.empty())
            record.instrument = fromComment.instrument;
        if (record.msLevel == 0)
            record.msLevel = fromComment.msLevel;
    }
}

// What a record knows once read: the chain and level from msnav's own label where it has no other, the
// charge from the precursor type, the peaks in ascending m/z.
void Complete(LibraryRecord& record) {
    if (record.chain.empty()) {
        int level = 0;
        std::vector<double> chain;
        if (ChainOfLabel(record.name, level, chain)) {
            // A chain from the label is used if its length fits the level, two values for level 3
            // for example. The level itself is taken even when the chain does not fit.
            if (chain.size() + 1 == (std::size_t)level)
                record.chain = chain;
            if (record.msLevel == 0)
                record.msLevel = level;
        }
    }
    // Comes after the label was read, since the chain may have been filled just above.
    if (!std::isfinite(record.precursorMz) && !record.chain.empty())
        record.precursorMz = record.chain.front();
    if (record.charge == 0)
        record.charge = ChargeOfAdduct(record.adduct);
    // Files are often sorted already, and the test costs one pass. The stable sort keeps peaks of
    // equal m/z in file order.
    if (!std::is_sorted(record.peaks.begin(), record.peaks.end(),
                        [](const Peak& a, const Peak& b) { return a.mz < b.mz; }))
        std::stable_sort(record.peaks.begin(), record.peaks.end(),
                         [](const Peak& a, const Peak& b) { return a.mz < b.mz; });
}

bool IsComment(std::string_view line) {
    return !line.empty() && (line.front() == '#' || line.front() == ';' || line.front() == '!');
}

std::string RecordText(std::size_t number, std::size_t line) {
    return "record " + std::to_string(number) + " (line " + std::to_string(line) + ")";
}

} // namespace

LibraryReader::LibraryReader(const std::string& path) : m_path(path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        throw LibraryError("cannot open " + Where(path) + ": " + std::strerror(errno));
    // On some platforms fopen opens a folder for reading without complaint and the failure would
    // show up later, at the first read.
    if (S_ISDIR(info.st_mode))
        throw LibraryError("cannot open " + Where(path) + ": it is a folder");
    m_file = std::fopen(path.c_str(), "rb");
    if (m_file == nullptr)
        throw LibraryError("cannot open " + Where(path) + ": " + std::strerror(errno));
    m_buffer.resize(kReadBytes);
}

LibraryReader::~LibraryReader() {
    if (m_file != nullptr)
        std::fclose(m_file);
}

// Hands the problems over and leaves the list empty, so each is given out once.
std::vector<LibraryProblem> LibraryReader::TakeProblems() {
    std::vector<LibraryProblem> out;
    out.swap(m_problems);
    return out;
}

// Takes the record number from m_recordNumber, so it has to be called before the parser counts the
// next record.
void LibraryReader::Problem(std::size_t recordLine, const std::string& text) {
    m_problems.push_back({recordLine, RecordText(m_recordNumber, recordLine) + ": " + text});
}

bool LibraryReader::ReadLine(Line& line) {
    // A line put back was counted when it was first read, so its own number is restored and the
    // counter does not advance.
    if (m_havePending) {
        m_havePending = false;
        line = std::move(m_pending);
        m_lineNumber = m_pendingNumber;
        return true;
    }
    line.text.clear();
    line.tooLong = false;
    bool any = false;
    for (;;) {
        if (m_bufferAt == m_bufferEnd) {
            if (m_eof)
                break;
            m_bufferEnd = std::fread(m_buffer.data(), 1, m_buffer.size(), m_file);
            m_bufferAt = 0;
            if (m_bufferEnd == 0) {
                if (std::ferror(m_file))
                    throw LibraryError("cannot read " + Where(m_path) + ": " + std::strerror(errno));
                m_eof = true;
                break;
            }
        }
        // Tells an empty line from the end of the file: a last line without a newline still
        // counts, but nothing is returned after a final newline.
        any = true;
        const char* start = m_buffer.data() + m_bufferAt;
        const char* end = m_buffer.data() + m_bufferEnd;
        const char* newline = (const char*)std::memchr(start, '\n', (std::size_t)(end - start));
        const char* stop = newline != nullptr ? newline : end;
        // A line past the limit is read to its end and dropped: a 1 GB line is never held.
        const std::size_t room = kMaxLineBytes - std::min(kMaxLineBytes, line.text.size());
        // Only as much as still fits is kept. With 10 bytes of room and 50 in the buffer, 10 are
        // appended and the line is marked too long; m_bufferAt still moves on by all 50, so the
        // next read starts at the right place.
        const std::size_t take = std::min<std::size_t>(room, (std::size_t)(stop - start));
        if (take < (std::size_t)(stop - start))
            line.tooLong = true;
        if (!line.tooLong || take > 0)
            line.text.append(start, take);
        m_bufferAt += (std::size_t)(stop - start);
        if (newline != nullptr) {
            ++m_bufferAt;
            break;
        }
    }
    if (!any)
        return false;
    ++m_lineNumber;
    // Drops a UTF-8 byte order mark, which would otherwise hide the keyword at the start of the
    // first line.
    if (m_lineNumber == 1 && line.text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        line.text.erase(0, 3);
    if (!line.text.empty() && line.text.back() == '\r')
        line.text.pop_back();
    // A line that is too long comes back empty with the flag set. The loops that look for the
    // start of a record pass over it like a blank line; inside a record it makes the record
    // faulty.
    if (line.tooLong)
        line.text.clear();
    return true;
}

void LibraryReader::Detect() {
    // Lines before the first record: MGF's global parameters (CHARGE=2+), comments, blank lines.
    Line line;
    std::size_t meaningful = 0;
    while (ReadLine(line)) {
        if (line.tooLong)
            throw LibraryError(Where(m_path) + " is neither MGF nor MSP: line " +
                               std::to_string(m_lineNumber) + " is longer than " +
                               std::to_string(kMaxLineBytes / (1 << 20)) + " MB before any record");
        const std::string_view text = Trim(line.text);
        if (text.empty() || IsComment(text))
            continue;
        // The opening line is put back with its number, because NextMgf and NextMsp look for it
        // themselves and take the record's line number from it.
        if (KeyOf(text) == "beginions") {
            m_format = LibraryFormat::Mgf;
            m_pending = std::move(line);
            m_havePending = true;
            m_pendingNumber = m_lineNumber;
            return;
        }
        if (StartsWithNoCase(text, "name:")) {
            m_format = LibraryFormat::Msp;
            m_pending = std::move(line);
            m_havePending = true;
            m_pendingNumber = m_lineNumber;
            return;
        }
        // Before the first record a line must at least contain '=', and only a limited number of
        // them is accepted. Some other kind of file is thus refused early instead of being read to
        // its end.
        if (++meaningful > kMaxLinesBeforeFirstRecord || text.find('=') == std::string_view::npos)
            throw LibraryError(Where(m_path) + " is neither MGF nor MSP: line " +
                               std::to_string(m_lineNumber) +
                               " is no 'BEGIN IONS' or 'Name:' line and no record starts before it");
    }
    // End of file before any record: an empty library, which the caller reports.
    m_format = LibraryFormat::Unknown;
}

bool LibraryReader::Next(LibraryRecord& record) {
    if (m_format == LibraryFormat::Unknown) {
        // Still unknown after lines were read, or at the end of the file, means that Detect has
        // already run and found no record, so it is not run again.
        if (m_lineNumber > 0 || m_eof)
            return false;
        Detect();
        if (m_format == LibraryFormat::Unknown)
            return false;
    }
    for (;;) {
        bool ok = true;
        // Starts afresh on each round, so that fields and peaks of a skipped record do not show up
        // in the next one.
        record = LibraryRecord();
        const bool more = m_format == LibraryFormat::Mgf ? NextMgf(record, ok) : NextMsp(record, ok);
        if (!more)
            return false;
        if (ok) {
            Complete(record);
            return true;
        }
    }
}

// Returns false when the file ends before another BEGIN IONS. A record that was found but is
// faulty returns true with ok false, which lets Next go on to the following one.
bool LibraryReader::NextMgf(LibraryRecord& record, bool& ok) {
    Line line;
    // Up to the next BEGIN IONS.
    for (;;) {
        if (!ReadLine(line))
            return false;
        const std::string_view text = Trim(line.text);
        if (KeyOf(text) == "beginions")
            break;
    }
    const std::size_t start = m_lineNumber;
    record.line = start;
    record.number = ++m_recordNumber;
    // Holds the first fault. Reading goes on to END IONS without parsing further fields or peaks,
    // so the next call starts at a record boundary.
    std::string why;
    for (;;) {
        if (!ReadLine(line)) {
            Problem(start, "the file ends before its END IONS (a record cut short)");
            ok = false;
            return true;
        }
        if (line.tooLong) {
            if (why.empty())
                why = "line " + std::to_string(m_lineNumber) + " is longer than " +
                      std::to_string(kMaxLineBytes / (1 << 20)) + " MB";
            continue;
        }
        const std::string_view text = Trim(line.text);
        if (text.empty() || IsComment(text))
            continue;
        // Peak lines, most of a library, first: they cannot be END IONS or BEGIN IONS.
        if (LooksLikePeakLine(text)) {
            if (!why.empty())
                continue;
            std::string peakWhy;
            if (!PeakLine(text, record.peaks, peakWhy))
                why = "line " + std::to_string(m_lineNumber) + ": " + peakWhy;
            continue;
        }
        const std::string key = KeyOf(text);
        if (key == "endions")
            break;
        // text points into line, so it must not be used once line has been moved to m_pending.
        if (key == "beginions") {
            // A record that never ended: report it, and read the new one from here.
            Problem(start, "no END IONS before the next BEGIN IONS at line " + std::to_string(m_lineNumber));
            m_pending = std::move(line);
            m_havePending = true;
            m_pendingNumber = m_lineNumber;
            ok = false;
            return true;
        }
        if (!why.empty())
            continue;
        const std::size_t eq = text.find('=');
        if (eq != std::string_view::npos)
            SetField(record, KeyOf(text.substr(0, eq)), text.substr(eq + 1));
    }
    if (!why.empty()) {
        Problem(start, why);
        ok = false;
    }
    return true;
}

// MSP has no end marker: a record ends at a blank line after its peaks, at the next Name: line or
// at the end of the file. The result and ok mean the same as in NextMgf.
bool LibraryReader::NextMsp(LibraryRecord& record, bool& ok) {
    Line line;
    // Up to the next Name: line.
    for (;;) {
        if (!ReadLine(line))
            return false;
        if (StartsWithNoCase(Trim(line.text), "name:"))
            break;
        // Anything else between records (comments, blank lines, stray peaks) is passed over.
    }
    const std::size_t start = m_lineNumber;
    record.line = start;
    record.number = ++m_recordNumber;
    {
        const std::string_view text = Trim(line.text);
        SetField(record, "name", text.substr(5));
    }
    std::string why;
    // -1 means that no usable peak count was given, and the comparison at the end is then left
    // out.
    long declared = -1;
    bool inPeaks = false;
    for (;;) {
        // The end of the file is a normal end here, unlike in MGF; a record cut short is noticed
        // by its peak count, where it has one.
        if (!ReadLine(line))
            break;
        if (line.tooLong) {
            if (why.empty())
                why = "line " + std::to_string(m_lineNumber) + " is longer than " +
                      std::to_string(kMaxLineBytes / (1 << 20)) + " MB";
            continue;
        }
        const std::string_view text = Trim(line.text);
        if (text.empty()) {
            // A blank line ends the record once its peaks are read (some files put one before them).
            if (inPeaks || declared == 0)
                break;
            continue;
        }
        // Tested before the peaks, so a record starts properly even when no blank line separates
        // it from the one before.
        if (StartsWithNoCase(text, "name:")) {
            m_pending = std::move(line);
            m_havePending = true;
            m_pendingNumber = m_lineNumber;
            break;
        }
        // Just '#' starts a comment inside a record here; lines with ';' or '!' go on to the tests
        // below.
        if (IsComment(text) && text.front() == '#')
            continue;
        if (inPeaks || LooksLikePeakLine(text)) {
            if (!why.empty())
                continue;
            // Once the peak list has begun, a line that is not a peak makes the record faulty.
            // Before that, such a line is read as a field.
            if (!LooksLikePeakLine(text)) {
                why = "line " + std::to_string(m_lineNumber) + ": '" + Utf8Text(text.substr(0, 40)) +
                      "' among the peaks is not a peak";
                continue;
            }
            inPeaks = true;
            std::string peakWhy;
            if (!PeakLine(text, record.peaks, peakWhy))
                why = "line " + std::to_string(m_lineNumber) + ": " + peakWhy;
            continue;
        }
        const std::size_t colon = text.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string key = KeyOf(text.substr(0, colon));
        const std::string_view value = text.substr(colon + 1);
        if (key == "numpeaks") {
            std::optional<double> n = Number(value);
            // The bound keeps the cast to long in range. A count that cannot be used leaves
            // declared at -1, and as that is not 0 the peak list begins all the same; a count of 0
            // begins none, and the next blank line ends the record.
            if (n && *n >= 0 && *n < 1e9)
                declared = (long)*n;
            inPeaks = declared != 0;
        } else if (key == "comment" || key == "comments") {
            CommentFields(record, Trim(value));
        } else if (key == "mslevel" || key == "spectrumtype") {
            SetField(record, key, value);
        } else {
            SetField(record, key, value);
        }
    }
    // Compared only when no earlier fault was found, since peaks are no longer collected after one
    // and the count would be wrong for that reason alone. 50 declared and 48 held is reported as
    // perhaps cut short, 50 and 52 without that hint.
    if (why.empty() && declared >= 0 && (std::size_t)declared != record.peaks.size())
        why = "it declares " + std::to_string(declared) + " peaks and holds " +
              std::to_string(record.peaks.size()) +
              (record.peaks.size() < (std::size_t)declared ? " (a record cut short?)" : "");
    if (!why.empty()) {
        Problem(start, why);
        ok = false;
    }
    return true;
}

} // namespace msnav::search
