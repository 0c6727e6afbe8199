// A file mapped read-only into memory for the fast reader. The mapping stays for as long as the run is
// open; the pages read are given back now and then (ReleasePages), so that reading a large run does not
// grow the process by the size of the file: the data stays in the page cache and is mapped again when
// touched.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace rawfile::fast {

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

    const char* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }
    // Drops the process's mapping of the pages read so far; the contents stay as they are.
    void ReleasePages() const;
    // Counts bytes read and gives the pages back after every few tens of megabytes.
    void NoteRead(std::size_t bytes) const;
    // Drops the mapping of the whole pages within [begin, end) only; safe on several threads at once
    // (NoteRead is not).
    void ReleaseRange(std::size_t begin, std::size_t end) const;

private:
    MappedFile(const char* data, std::size_t size) : m_data(data), m_size(size) {}

    std::unique_ptr<char[]> m_memory; // set for FromMemory, else the bytes are mapped
    const char* m_data;
    std::size_t m_size;
    mutable std::size_t m_readSinceRelease = 0;
};

} // namespace rawfile::fast
