// Averages kept for a pass that rebuilds many spectra of one run: the composites and the total composite
// of one precursor share their stage averages, so that an average of the same scans is summed once and
// copied for each of them. The sum is kept as AverageSpectra made it, with the mass limits it found, so
// that a copy gives the same peaks, parameters and filter text as summing again. A budget of peak bytes
// bounds it; the averages used longest ago go first.
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CMSnSpectra;
class CRawScan;
class CVirtualMS;

namespace msnav::spectra {

// The scan numbers of an average's list, in its order: what tells one average from another.
std::vector<int> ScansOfList(const CMSnSpectra& list);

class AverageCache;
// Appends the reads of the average of list (AppendAverageReads); with a cache, only the first time it
// is asked for these scans.
void AppendReadsOnce(AverageCache* shared, const CVirtualMS& stream, const CMSnSpectra& list,
                     std::vector<int>& reads);

struct KeptAverage {
    std::unique_ptr<const CRawScan> sum; // divided by the number of entries, as AverageSpectra returns it
    double dLowMass = 0.0;               // the members' mass limits (the first entry's when none is read)
    double dHighMass = 0.0;
};

class AverageCache {
public:
    // About 64 MB of peaks.
    static constexpr std::size_t kDefaultBudget = std::size_t(64) << 20;

    explicit AverageCache(std::size_t budgetBytes = kDefaultBudget);
    ~AverageCache();
    AverageCache(const AverageCache&) = delete;
    AverageCache& operator=(const AverageCache&) = delete;

    // The average of the scans (in the list's order) of stream, or null when it is not kept.
    const KeptAverage* Find(const CVirtualMS* stream, const std::vector<int>& scans);
    // Keeps the average; one larger than the whole budget is not kept.
    void Keep(const CVirtualMS* stream, std::vector<int> scans, KeptAverage average);

    // True the first time a pass asks to name the reads of the average of these scans: it reads them
    // once, and copies the kept sum after.
    bool NameOnce(const CVirtualMS* stream, const std::vector<int>& scans);

    std::size_t Bytes() const { return m_bytes; }
    std::size_t Size() const { return m_entries.size(); }

private:
    struct Key {
        const CVirtualMS* stream;
        std::vector<int> scans;
        bool operator==(const Key& other) const { return stream == other.stream && scans == other.scans; }
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };
    struct Entry {
        Key key;
        KeptAverage average;
        std::size_t bytes;
    };
    std::list<Entry> m_entries; // most recently used first
    std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> m_index;
    std::unordered_set<Key, KeyHash> m_named;
    std::size_t m_budget;
    std::size_t m_bytes = 0;
};

} // namespace msnav::spectra
