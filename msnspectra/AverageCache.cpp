/*
 * Keeps finished averages in a list ordered by last use, with a hash index of iterators into it,
 * keyed by stream and ordered scan numbers. A lookup moves its entry to the front; storing drops
 * entries from the back until the new one fits the budget. A separate set remembers which averages
 * have had their reads named, and eviction leaves it untouched.
 */
#include "msnspectra/AverageCache.h"

#include <cstdint>
#include <functional>

#include "engine/MSnScanList.h"
#include "msnspectra/AverageReads.h"
#include "rawfile/rawfile.h"

namespace msnav::spectra {

namespace {

// What a kept average holds: its peaks, its scan list and the bookkeeping around them.
std::size_t BytesOf(const KeptAverage& average, std::size_t scans) {
    const std::size_t peaks = average.sum ? (std::size_t)average.sum->GetNumPeaks() : 0;
    return peaks * sizeof(DataPeak) + scans * 2 * sizeof(int) + 256;
}

} // namespace

std::vector<int> ScansOfList(const CMSnSpectra& list) {
    std::vector<int> scans((std::size_t)list.GetSize());
    for (int k = 0; k < list.GetSize(); ++k)
        scans[(std::size_t)k] = list.GetAt(k)->nScanNumber;
    return scans;
}

void AppendReadsOnce(AverageCache* shared, const CVirtualMS& stream, const CMSnSpectra& list,
                     std::vector<int>& reads) {
    if (shared == nullptr || shared->NameOnce(&stream, ScansOfList(list)))
        AppendAverageReads(stream, list, reads);
}

std::size_t AverageCache::KeyHash::operator()(const Key& key) const {
    std::uint64_t h = std::hash<const void*>()(key.stream);
    for (int scan : key.scans)
        h = (h ^ (std::uint64_t)(std::uint32_t)scan) * 0x100000001B3ULL;
    return (std::size_t)(h ^ (h >> 29));
}

AverageCache::AverageCache(std::size_t budgetBytes) : m_budget(budgetBytes) {}

AverageCache::~AverageCache() = default;

const KeptAverage* AverageCache::Find(const CVirtualMS* stream, const std::vector<int>& scans) {
    const auto found = m_index.find(Key{stream, scans});
    if (found == m_index.end())
        return nullptr;
    // Splicing relinks the node without copying it, so the iterator held in the index stays valid.
    // The returned pointer lasts until Keep evicts or replaces the entry.
    m_entries.splice(m_entries.begin(), m_entries, found->second);
    return &found->second->average;
}

bool AverageCache::NameOnce(const CVirtualMS* stream, const std::vector<int>& scans) {
    return m_named.insert(Key{stream, scans}).second;
}

void AverageCache::Keep(const CVirtualMS* stream, std::vector<int> scans, KeptAverage average) {
    const std::size_t bytes = BytesOf(average, scans.size());
    // Tested before the eviction loop, since an oversized average would otherwise empty the cache
    // and still not fit.
    if (bytes > m_budget || !average.sum)
        return;
    Key key{stream, std::move(scans)};
    if (const auto kept = m_index.find(key); kept != m_index.end()) {
        m_bytes -= kept->second->bytes;
        m_entries.erase(kept->second);
        m_index.erase(kept);
    }
    // With a budget of 100, entries of 60 (front) and 30 (back) and a new 20, only the 30 goes,
    // leaving 80.
    while (!m_entries.empty() && m_bytes + bytes > m_budget) {
        m_bytes -= m_entries.back().bytes;
        // The index goes first because the key it is looked up by lives in the entry.
        m_index.erase(m_entries.back().key);
        m_entries.pop_back();
    }
    m_entries.push_front(Entry{key, std::move(average), bytes});
    m_index.emplace(std::move(key), m_entries.begin());
    m_bytes += bytes;
}

} // namespace msnav::spectra
