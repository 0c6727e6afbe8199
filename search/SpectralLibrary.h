// The records of one or more library files, prepared once for a score: their metadata, their peaks as
// the score compares them (preprocessed; for the entropy scores cleaned and weighted too), the
// records ordered by first precursor, and the fragment index.
//
// The fragment index holds every library peak sorted by m/z with the record it belongs to, so that a
// query reads only the peaks within its tolerance windows instead of every record (the idea of flash
// entropy search). For the entropy scores those peaks give the score itself; for the cosine score a
// bound on it, from which the records to score exactly are taken in order. It is built on worker
// threads; once built the library is only read, so that searches may run on many threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "search/LibraryReader.h"
#include "search/SearchOptions.h"

namespace msnav::search {

struct StoredPeak {
    float mz;
    float intensity;
};

struct IndexedPeak {
    float mz;
    std::uint32_t owner;
    float intensity;
};

class SpectralLibrary {
public:
    struct Entry {
        LibraryRecord record; // its metadata; the peaks are in the store
        std::size_t file = 0; // index into Files()
        std::uint64_t peakBegin = 0;
        std::uint32_t peakCount = 0;
        double norm = 0.0;      // the cosine score's norm of its stored peaks
        double precursor = 0.0; // its first precursor (NaN when it has none)
    };

    explicit SpectralLibrary(const LibraryOptions& options) : m_options(options) {}

    const LibraryOptions& Options() const { return m_options; }

    // Reads a library file into the store; returns the records kept. Bad records go to problem.
    // Throws LibraryError when the file cannot be read at all.
    std::size_t AddFile(const std::string& path, const std::function<void(const LibraryProblem&)>& problem);
    // Adds one record of file (an index into Files(), which AddFile extends; 0 when no file was added).
    void Add(LibraryRecord record, std::size_t file = 0);
    // Adds records in their order, their peaks prepared on up to threads workers (0: one less than the
    // processors); the records are left without peaks.
    void AddAll(std::vector<LibraryRecord>& records, std::size_t file = 0, int threads = 0);
    // Workers AddFile prepares records on (0: one less than the processors).
    void SetThreads(int threads) { m_threads = threads; }

    // Orders the records by precursor and builds the fragment index on up to threads workers (0: one
    // less than the processors, at least one). Call once every record is added.
    void Build(int threads = 0);

    const std::vector<std::string>& Files() const { return m_files; }
    std::size_t Size() const { return m_entries.size(); }
    const Entry& At(std::size_t index) const { return m_entries[index]; }
    std::span<const StoredPeak> PeaksOf(std::size_t index) const;
    // The cosine score's norm of a record's stored peaks.
    double Norm(std::size_t index) const { return m_norms[index]; }
    // The stored peaks of a record as doubles, as the scores take them.
    std::vector<Peak> ScoredPeaks(std::size_t index) const;

    // Records whose first precursor lies in [low, high], by index.
    std::vector<std::uint32_t> ByPrecursor(double low, double high) const;
    std::span<const IndexedPeak> Index() const { return m_indexView; }
    std::span<const StoredPeak> Peaks() const { return m_peakView; }
    std::span<const std::uint64_t> Bins() const { return m_binView; }
    bool Built() const { return m_built; }

    // Takes a library read back from a cache: its records, and peaks, index and bins that stay valid as
    // long as keepAlive (a mapping of the file) lives. The library is built.
    void Adopt(std::vector<std::string> files, std::vector<Entry> entries, std::span<const StoredPeak> peaks,
               std::span<const IndexedPeak> index, std::span<const std::uint64_t> bins,
               std::shared_ptr<const void> keepAlive);
    // Appends the records of another library prepared with the same options (their files after this
    // one's); Build again before searching.
    void Merge(const SpectralLibrary& other);
    // The index entries with m/z in [low, high].
    std::span<const IndexedPeak> IndexRange(double low, double high) const;
    std::size_t PeakCount() const { return m_peaks.size(); }
    // Bytes the store and the index take.
    std::size_t StoreBytes() const;
    std::size_t IndexBytes() const;

    // A spectrum prepared as the library's records are: preprocessed with its precursor, then cleaned
    // and weighted for the entropy scores.
    std::vector<Peak> Prepare(std::span<const Peak> peaks, double precursor) const;

private:
    void Append(LibraryRecord record, std::size_t file, const std::vector<Peak>& prepared);
    void OrderByPrecursor();

    LibraryOptions m_options;
    int m_threads = 0;
    std::vector<std::string> m_files;
    std::vector<Entry> m_entries;
    std::vector<StoredPeak> m_peaks;
    std::vector<float> m_norms;               // by record, beside the entries for the index's sums
    std::vector<std::uint32_t> m_byPrecursor; // record indices by first precursor
    std::vector<double> m_sortedPrecursors;
    std::vector<IndexedPeak> m_index;
    std::vector<std::uint64_t> m_binStart; // index entries of m/z bin b (1 m/z wide) start here
    bool m_built = false;
    // What the searches read: the vectors above, or a cache file's mapping kept alive by m_keepAlive.
    std::span<const StoredPeak> m_peakView;
    std::span<const IndexedPeak> m_indexView;
    std::span<const std::uint64_t> m_binView;
    std::shared_ptr<const void> m_keepAlive;
};

} // namespace msnav::search
