// A run file for the fast reader: mapped read-only into memory while the run is opened (the headers
// are parsed in place), read with pread once it is open. Scans are read for as long as the run is
// open, and a mapping would turn a file cut short by another program meanwhile into a crash (a bus
// error on the first page past the new end); a read that comes up short is an error the reader
// reports instead. The pages read during the open are given back now and then (ReleasePages,
// ReleaseRange), so that opening a large run does not grow the process by the size of the file: the
// data stays in the page cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace msnav::rawfile::fast {

// Why path cannot be read as a run file without opening it: "" for a regular file, else what it is
// ("the run is a named pipe, not a regular file"). A pipe or device would block a reader or feed it
// without end; runs are read from regular files only.
std::string NotARegularFile(const std::string& path);

class MappedFile {
public:
    // Null when the file cannot be opened or mapped (an empty file cannot be mapped either).
    static std::shared_ptr<MappedFile> Open(const std::string& path);
    // The same over bytes held in memory (nothing mapped): lets the reader be run over a buffer of
    // exactly the file's size, where a memory checker sees any read past its end.
    static std::shared_ptr<MappedFile> FromMemory(std::unique_ptr<char[]> bytes, std::size_t size);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // The mapped bytes; null once Unmap has been called on a file.
    const char* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }
    // Drops the process's mapping of the pages read so far; the contents stay as they are.
    void ReleasePages() const;
    // Counts bytes read and gives the pages back after every few tens of megabytes.
    void NoteRead(std::size_t bytes) const;
    // Drops the mapping of the whole pages within [begin, end) only; safe on several threads at once
    // (NoteRead is not).
    void ReleaseRange(std::size_t begin, std::size_t end) const;
    // Ends the mapping of a file (bytes in memory stay); ReadAt still reads.
    void Unmap();
    // Copies size bytes from offset into out; false when the file no longer holds them all.
    bool ReadAt(std::uint64_t offset, std::size_t size, char* out) const;
    // True when the file is no longer what was mapped: it was cut short while its pages were read
    // (the pages past its new end read as zeros instead of ending the process, see mapped_file.cpp),
    // or its size is not the size it had at open.
    bool Changed() const;

private:
    MappedFile(const char* data, std::size_t size, int fd) : m_data(data), m_size(size), m_fd(fd) {}
    void EndMapping();

    std::unique_ptr<char[]> m_memory; // set for FromMemory, else the bytes are mapped
    const char* m_data;
    std::size_t m_size;
    int m_fd; // -1 for bytes in memory
    mutable std::size_t m_readSinceRelease = 0;
    int m_guardSlot = -1;   // the mapping's place among the guarded ones, -1 when none
    bool m_faulted = false; // a page past the file's end was touched before the mapping ended
};

} // namespace msnav::rawfile::fast
