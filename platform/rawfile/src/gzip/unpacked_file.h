// A gzip file decompressed into a temporary file that is this process's alone: created without a name
// where the system allows it (else named, and removed when closed), so that nothing is left behind
// however the process ends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace msnav::rawfile::gzip {

class UnpackedFile {
public:
    // Decompresses the gzip file at path (one member or several one after another) into a new
    // temporary file in the temporary folder (TMPDIR, else /tmp). Null with the reason in problem when
    // the file is not gzip data, is damaged (cut short, a check sum that does not match, bytes after
    // the compressed data that are not gzip data) or does not fit in the temporary folder.
    static std::shared_ptr<UnpackedFile> Inflate(const std::string& path, std::string& problem);
    ~UnpackedFile();
    UnpackedFile(const UnpackedFile&) = delete;
    UnpackedFile& operator=(const UnpackedFile&) = delete;

    // A path that opens the decompressed file for as long as this object lives.
    const std::string& Path() const { return m_path; }
    std::uint64_t Size() const { return m_size; }

private:
    UnpackedFile() = default;

    int m_fd = -1;
    std::string m_path;
    bool m_named = false; // a named file, removed when closed
    std::uint64_t m_size = 0;
};

} // namespace msnav::rawfile::gzip
