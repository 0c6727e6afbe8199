// Spectral libraries read as a stream: MGF (one BEGIN IONS ... END IONS block a spectrum) and NIST MSP
// (a "Name:" line, header lines, "Num peaks:" and the peaks), as the common open libraries and msnav's
// own exports write them. A record is handed out as soon as it is read, so that a library of millions of
// records is never held as text.
//
// Real files differ: keys in any case and spacing, comments, peaks several to a line ("mz int mz int",
// "mz:int; mz:int") or tab-separated, CRLF line ends, a byte-order mark, missing fields, records without
// peaks and names in Latin-1 or UTF-8. A record that cannot be read (a peak that is not a number, a
// negative or non-finite m/z, fewer peaks than it declares, a line longer than kMaxLineBytes, a last
// record cut short) is reported with its line number and skipped; the rest of the file is read.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "search/LibraryRecord.h"

namespace msnav::search {

enum class LibraryFormat { Unknown, Mgf, Msp };

// A library that cannot be read at all: missing, unreadable, a folder, or neither MGF nor MSP.
class LibraryError : public std::runtime_error {
public:
    explicit LibraryError(const std::string& message) : std::runtime_error(message) {}
};

struct LibraryProblem {
    std::size_t line = 0;
    std::string text; // "record 3 (line 40): the peak m/z 'nan' is not a positive number"
};

class LibraryReader {
public:
    static constexpr std::size_t kMaxLineBytes = 1 << 20;
    // Lines read without a record starting before the file counts as neither format.
    static constexpr std::size_t kMaxLinesBeforeFirstRecord = 1000;

    // Opens the library; throws LibraryError naming it when it cannot be opened.
    explicit LibraryReader(const std::string& path);
    ~LibraryReader();
    LibraryReader(const LibraryReader&) = delete;
    LibraryReader& operator=(const LibraryReader&) = delete;

    // The next good record; false at the end of the file. Throws LibraryError when the file turns out to
    // be neither format or a read fails.
    bool Next(LibraryRecord& record);

    LibraryFormat Format() const { return m_format; }
    const std::string& Path() const { return m_path; }
    // The bad records met so far, in file order; taken problems are not handed out again.
    std::vector<LibraryProblem> TakeProblems();
    std::size_t RecordsSeen() const { return m_recordNumber; }
    std::size_t LinesRead() const { return m_lineNumber; }

private:
    struct Line {
        std::string text;
        bool tooLong = false;
    };
    bool ReadLine(Line& line);
    bool NextMgf(LibraryRecord& record, bool& ok);
    bool NextMsp(LibraryRecord& record, bool& ok);
    void Problem(std::size_t recordLine, const std::string& text);
    void Detect();

    std::string m_path;
    std::FILE* m_file = nullptr;
    std::vector<char> m_buffer;
    std::size_t m_bufferAt = 0;
    std::size_t m_bufferEnd = 0;
    bool m_eof = false;
    std::size_t m_lineNumber = 0;
    std::size_t m_recordNumber = 0;
    LibraryFormat m_format = LibraryFormat::Unknown;
    // A line read ahead (an MSP "Name:" line that ended the record before it).
    bool m_havePending = false;
    Line m_pending;
    std::size_t m_pendingNumber = 0;
    std::vector<LibraryProblem> m_problems;
};

// Every good record of the library at path, handed to take in file order; the bad ones' problems go to
// problem. Returns the number of good records. Throws LibraryError as LibraryReader does.
template <class Take, class OnProblem>
std::size_t ReadLibrary(const std::string& path, Take&& take, OnProblem&& problem) {
    LibraryReader reader(path);
    LibraryRecord record;
    std::size_t count = 0;
    while (reader.Next(record)) {
        for (const LibraryProblem& p : reader.TakeProblems())
            problem(p);
        take(std::move(record));
        record = LibraryRecord();
        ++count;
    }
    for (const LibraryProblem& p : reader.TakeProblems())
        problem(p);
    return count;
}

} // namespace msnav::search
