// A reader of run files as the list of readers tries them (readers/reader_list.cpp): it says whether
// it takes a file, from the file's first bytes, and reads it. Adding a format is one reader, in a
// folder of its own, and one line of the list.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "afx/string.h"
#include "mapping/run_data.h"
#include "rawfile/rawfile.h"

namespace msnav::rawfile {

// The first bytes of a file, read once for every reader of the list to look at, and its path.
struct FileHead {
    static constexpr std::size_t kBytes = 4096;
    std::string path;
    std::string bytes; // the first kBytes of the file, or all of a smaller one

    bool StartsWith(std::string_view magic) const { return std::string_view(bytes).starts_with(magic); }
    // The name of the document's root element where the head shows it (after the XML declaration,
    // comments, processing instructions and the document type); empty where it does not.
    std::string_view RootElement() const;
};

enum class ReadOutcome {
    Read,     // the run was read
    Declined, // not a run this reader reads after all (mzML 1.0, another encoding): the list goes on
    Failed,   // a run of the reader's format that cannot be read: the error says why
};

struct RunReader {
    // What the reader is to the list: a container holds a run in another form (compressed) and hands
    // what it unpacks to the readers of plain runs; of the two backends, the fast reader is passed over
    // when the options choose the reference one, which reads every run the fast reader does not.
    enum class Kind { Container, FastBackend, ReferenceBackend };

    const char* name; // "fast", "reference": what CVirtualMS::ReaderName gives for a plain run
    Kind kind;
    // Whether the reader takes the file.
    bool (*identify)(const FileHead& head);
    // Reads the file with the options of the open. Never throws.
    ReadOutcome (*read)(const FileHead& head, const RawfileOptions& options, std::shared_ptr<RunData>& run,
                        CString& error);
};

} // namespace msnav::rawfile
