// The list of readers, and the open that tries them.
#include "readers/reader_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "fast/mapped_file.h"
#include "fast/reader.h"
#include "gzip/gzip_reader.h"
#include "readers/run_reader.h"
#include "reference/reader.h"

namespace msnav::rawfile {
namespace {

// One line a reader, tried in this order.
const RunReader* const kReaders[] = {
    &gzip::kReader,      // gzip-compressed runs: decompressed, then read by the readers below
    &fast::kReader,      // mzML 1.1 in UTF-8, unless the options choose the reference backend
    &reference::kReader, // mzML and mzXML: what the fast reader declines, and every run on that backend
};

bool Skipped(const RunReader& reader, const RawfileOptions& options, bool unpacked) {
    if (reader.kind == RunReader::Kind::Container)
        return unpacked; // a run inside a compressed file is not unpacked again
    return reader.kind == RunReader::Kind::FastBackend && options.backend != RawfileBackend::Fast;
}

// Reads the head of the file; false with the reason when it cannot be read or is empty.
bool ReadHead(const std::string& path, FileHead& head, CString& error) {
    head.path = path;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error =
            errno == ENOENT
                ? CString(L"the file does not exist")
                : CString(("the file cannot be read (" + std::string(std::strerror(errno)) + ")").c_str());
        return false;
    }
    head.bytes.resize(FileHead::kBytes);
    std::size_t have = 0;
    while (have < head.bytes.size()) {
        const ssize_t got = ::read(fd, head.bytes.data() + have, head.bytes.size() - have);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = CString(("the file cannot be read (" + std::string(std::strerror(errno)) + ")").c_str());
            ::close(fd);
            return false;
        }
        if (got == 0)
            break;
        have += (std::size_t)got;
    }
    ::close(fd);
    head.bytes.resize(have);
    if (have == 0) {
        error = L"the file is empty";
        return false;
    }
    return true;
}

std::shared_ptr<RunData> Open(const std::string& path, const RawfileOptions& options, bool unpacked,
                              CString& error) {
    FileHead head;
    if (!ReadHead(path, head, error))
        return nullptr;
    for (const RunReader* reader : kReaders) {
        if (Skipped(*reader, options, unpacked) || !reader->identify(head))
            continue;
        std::shared_ptr<RunData> run;
        CString readerError;
        const ReadOutcome outcome = reader->read(head, options, run, readerError);
        if (outcome == ReadOutcome::Declined)
            continue;
        if (outcome == ReadOutcome::Failed || !run) {
            error = readerError.IsEmpty() ? CString(L"the run cannot be read") : readerError;
            return nullptr;
        }
        if (reader->kind != RunReader::Kind::Container)
            run->reader = reader->name; // a container's run keeps the name of the reader it went to
        return run;
    }
    error = unpacked ? L"the decompressed file is not an mzML or mzXML run"
                     : L"the file is not an mzML or mzXML run";
    return nullptr;
}

} // namespace

std::string_view FileHead::RootElement() const {
    const std::string_view text(bytes);
    std::size_t at = 0;
    for (;;) {
        at = text.find('<', at);
        if (at == std::string_view::npos || at + 1 >= text.size())
            return {};
        const std::string_view rest = text.substr(at);
        std::size_t end;
        if (rest.starts_with("<?")) {
            end = text.find("?>", at);
        } else if (rest.starts_with("<!--")) {
            end = text.find("-->", at);
        } else if (rest.starts_with("<!")) {
            // The document type, with an internal subset in brackets where it has one.
            const std::size_t open = text.find_first_of("[>", at);
            end = open != std::string_view::npos && text[open] == '[' ? text.find(']', open) : open;
            if (end != std::string_view::npos)
                end = text.find('>', end);
        } else {
            std::size_t name = at + 1, stop = name;
            while (stop < text.size() && !std::strchr(" \t\r\n/>", text[stop]))
                ++stop;
            return stop < text.size() ? text.substr(name, stop - name) : std::string_view();
        }
        if (end == std::string_view::npos)
            return {};
        at = end + 1;
    }
}

std::shared_ptr<RunData> OpenRun(const CString& path, const RawfileOptions& options, CString& error) {
    try {
        const std::string file = AfxPathFromCString(path);
        const std::string notAFile = fast::NotARegularFile(file);
        if (!notAFile.empty()) {
            error = CString(notAFile.c_str());
            return nullptr;
        }
        return Open(file, options, false, error);
    } catch (const std::bad_alloc&) {
        error = L"out of memory";
    } catch (...) {
        error = L"the run cannot be read";
    }
    return nullptr;
}

std::shared_ptr<RunData> OpenUnpackedRun(const std::string& path, const RawfileOptions& options,
                                         CString& error) {
    try {
        return Open(path, options, true, error);
    } catch (const std::bad_alloc&) {
        error = L"out of memory";
    } catch (...) {
        error = L"the run cannot be read";
    }
    return nullptr;
}

} // namespace msnav::rawfile
