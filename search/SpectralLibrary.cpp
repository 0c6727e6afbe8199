/*
 * Holds a library's records with their prepared peaks and builds the two indexes that searches
 * read. Records come in through AddFile or Add, Prepare processes their peaks, and Append stores
 * the peaks back to back in one array with an entry for each record. Build then sorts the records
 * by precursor and the peaks by m/z, which ByPrecursor and IndexRange need. Readers go through
 * views, which point at the library's own vectors or, after Adopt, at memory held elsewhere.
 * Append and Merge change the contents, so Build has to run after them.
 */
#include "search/SpectralLibrary.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <numeric>
#include <thread>

#include "search/Scores.h"
#include "search/WorkerThreads.h"

namespace msnav::search {

std::string ScoreName(ScoreKind kind) {
    switch (kind) {
    case ScoreKind::Entropy:
        return "entropy";
    case ScoreKind::UnweightedEntropy:
        return "unweighted-entropy";
    case ScoreKind::Cosine:
        return "cosine";
    case ScoreKind::ModifiedCosine:
        return "modified-cosine";
    }
    return "entropy";
}

std::optional<ScoreKind> ParseScoreName(const std::string& name) {
    for (ScoreKind kind :
         {ScoreKind::Entropy, ScoreKind::UnweightedEntropy, ScoreKind::Cosine, ScoreKind::ModifiedCosine})
        if (name == ScoreName(kind))
            return kind;
    return std::nullopt;
}

namespace {

bool IsEntropy(ScoreKind kind) {
    return kind == ScoreKind::Entropy || kind == ScoreKind::UnweightedEntropy;
}

double LastPrecursor(const LibraryRecord& record) {
    const std::vector<double> chain = record.Chain();
    return chain.empty() ? std::numeric_limits<double>::quiet_NaN() : chain.back();
}

} // namespace

// Records and queries both go through here, so the two sides of a score get the same treatment. It
// changes no member, which lets AddAll call it from several workers at once.
std::vector<Peak> SpectralLibrary::Prepare(std::span<const Peak> peaks, double precursor) const {
    std::vector<Peak> prepared = Preprocess(peaks, precursor, m_options.preprocess);
    const ScoreOptions& score = m_options.score;
    if (IsEntropy(score.kind)) {
        prepared = CleanForEntropy(prepared, 2.0 * score.tolerance);
        if (score.kind == ScoreKind::Entropy)
            WeightByEntropy(prepared);
    }
    return prepared;
}

std::size_t SpectralLibrary::AddFile(const std::string& path,
                                     const std::function<void(const LibraryProblem&)>& problem) {
    const std::size_t file = m_files.size();
    m_files.push_back(path);
    // Records are read on this thread and prepared a batch at a time on the workers.
    constexpr std::size_t kBatch = 4096;
    std::vector<LibraryRecord> batch;
    const std::size_t count = ReadLibrary(
        path,
        [&](LibraryRecord&& record) {
            batch.push_back(std::move(record));
            if (batch.size() == kBatch) {
                AddAll(batch, file, m_threads);
                batch.clear();
            }
        },
        [&](const LibraryProblem& p) {
            if (problem)
                problem(p);
        });
    // The last, partly filled batch: 10000 records make two batches of 4096 and this one of 1808.
    AddAll(batch, file, m_threads);
    return count;
}

void SpectralLibrary::Add(LibraryRecord record, std::size_t file) {
    const std::vector<Peak> prepared = Prepare(record.peaks, LastPrecursor(record));
    Append(std::move(record), file, prepared);
}

void SpectralLibrary::AddAll(std::vector<LibraryRecord>& records, std::size_t file, int threads) {
    std::vector<std::vector<Peak>> prepared(records.size());
    std::atomic<std::size_t> next{0};
    const int workers =
        std::min<int>(WorkerCount(threads), (int)std::max<std::size_t>(1, records.size() / 64));
    RunWorkers(workers, [&](int) {
        for (std::size_t i = next++; i < records.size(); i = next++) {
            prepared[i] = Prepare(records[i].peaks, LastPrecursor(records[i]));
            // The raw peaks are not needed once prepared, and dropping them here frees memory
            // before the appending starts.
            records[i].peaks = std::vector<Peak>();
        }
    });
    // Appending stays on one thread and in input order, so record numbers do not depend on which
    // worker finished first.
    for (std::size_t i = 0; i < records.size(); ++i)
        Append(std::move(records[i]), file, prepared[i]);
}

void SpectralLibrary::Append(LibraryRecord record, std::size_t file, const std::vector<Peak>& prepared) {
    Entry entry;
    record.peaks.clear();
    record.peaks.shrink_to_fit();
    entry.file = file;
    entry.peakBegin = m_peaks.size();
    entry.peakCount = (std::uint32_t)prepared.size();
    double norm = 0.0;
    for (const Peak& peak : prepared) {
        // The norm is summed from the values rounded to float, the same ones ScoredPeaks later
        // hands to the scores.
        const StoredPeak stored{(float)peak.mz, (float)peak.intensity};
        m_peaks.push_back(stored);
        // A push_back may move the vector's storage, so the view is pointed at it again.
        m_peakView = m_peaks;
        const double mz =
            m_options.score.mzPower == 0.0 ? 1.0 : std::pow((double)stored.mz, m_options.score.mzPower);
        const double weight = mz * std::pow((double)stored.intensity, m_options.score.intensityPower);
        norm += weight * weight;
    }
    entry.norm = std::sqrt(norm);
    m_norms.push_back((float)entry.norm);
    const std::vector<double> chain = record.Chain();
    entry.precursor = chain.empty() ? std::numeric_limits<double>::quiet_NaN() : chain.front();
    entry.record = std::move(record);
    m_entries.push_back(std::move(entry));
    m_built = false;
}

std::span<const StoredPeak> SpectralLibrary::PeaksOf(std::size_t index) const {
    const Entry& entry = m_entries[index];
    return m_peakView.subspan(entry.peakBegin, entry.peakCount);
}

std::vector<Peak> SpectralLibrary::ScoredPeaks(std::size_t index) const {
    std::vector<Peak> peaks;
    for (const StoredPeak& peak : PeaksOf(index))
        peaks.push_back({(double)peak.mz, (double)peak.intensity});
    return peaks;
}

void SpectralLibrary::OrderByPrecursor() {
    // Records by first precursor; those without one are found by fragments alone.
    m_byPrecursor.clear();
    // NaN is kept out because it compares as neither smaller nor larger, which would break the
    // sort and the binary searches.
    for (std::uint32_t i = 0; i < m_entries.size(); ++i)
        if (std::isfinite(m_entries[i].precursor))
            m_byPrecursor.push_back(i);
    std::stable_sort(m_byPrecursor.begin(), m_byPrecursor.end(), [&](std::uint32_t a, std::uint32_t b) {
        return m_entries[a].precursor < m_entries[b].precursor;
    });
    // A copy of the precursors in the same order as m_byPrecursor, so that a place found here by
    // binary search is also the record's place there.
    m_sortedPrecursors.resize(m_byPrecursor.size());
    for (std::size_t i = 0; i < m_byPrecursor.size(); ++i)
        m_sortedPrecursors[i] = m_entries[m_byPrecursor[i]].precursor;
}

void SpectralLibrary::Build(int threads) {
    OrderByPrecursor();

    // The fragment index: a counting sort into 1 m/z bins (each worker counts and places the peaks of a
    // run of records, so that a bin holds its peaks in record order), then each bin sorted by m/z.
    float highest = 0.0f;
    for (const StoredPeak& peak : m_peakView)
        highest = std::max(highest, peak.mz);
    // A highest m/z of 1299.7 gives 1301 bins, numbered 0 to 1300, so bin 1299 for that peak
    // exists.
    const std::size_t bins = (std::size_t)highest + 2;
    const int workers = WorkerCount(threads);
    const std::size_t records = m_entries.size();
    std::vector<std::vector<std::uint64_t>> counts((std::size_t)workers, std::vector<std::uint64_t>(bins, 0));
    // Counting and placing must split the records the same way, or the places would not fit the
    // counts. Ten records on four workers give 0-2, 2-5, 5-7 and 7-10, each end left out.
    auto recordsOf = [&](int worker) {
        const std::size_t begin = records * (std::size_t)worker / (std::size_t)workers;
        const std::size_t end = records * (std::size_t)(worker + 1) / (std::size_t)workers;
        return std::pair<std::size_t, std::size_t>(begin, end);
    };
    RunWorkers(workers, [&](int worker) {
        auto [begin, end] = recordsOf(worker);
        std::vector<std::uint64_t>& count = counts[(std::size_t)worker];
        for (std::size_t r = begin; r < end; ++r)
            for (const StoredPeak& peak : PeaksOf(r))
                ++count[(std::size_t)peak.mz];
    });
    m_binStart.assign(bins + 1, 0);
    std::vector<std::vector<std::uint64_t>> places = counts;
    std::uint64_t at = 0;
    // Within a bin the workers get places one after the other. If a bin starts at 50 and two
    // workers counted 3 and 2 peaks in it, they write from 50 and from 53, and the next bin starts
    // at 55.
    for (std::size_t b = 0; b < bins; ++b) {
        m_binStart[b] = at;
        for (int w = 0; w < workers; ++w) {
            places[(std::size_t)w][b] = at;
            at += counts[(std::size_t)w][b];
        }
    }
    m_binStart[bins] = at;
    counts.clear();
    m_index.assign(m_peakView.size(), IndexedPeak{0.0f, 0, 0.0f});
    RunWorkers(workers, [&](int worker) {
        auto [begin, end] = recordsOf(worker);
        std::vector<std::uint64_t>& place = places[(std::size_t)worker];
        for (std::size_t r = begin; r < end; ++r)
            for (const StoredPeak& peak : PeaksOf(r))
                m_index[place[(std::size_t)peak.mz]++] = {peak.mz, (std::uint32_t)r, peak.intensity};
    });
    places.clear();
    std::atomic<std::size_t> nextBin{0};
    RunWorkers(workers, [&](int) {
        for (std::size_t b = nextBin++; b < bins; b = nextBin++)
            std::stable_sort(m_index.begin() + (std::ptrdiff_t)m_binStart[b],
                             m_index.begin() + (std::ptrdiff_t)m_binStart[b + 1],
                             [](const IndexedPeak& x, const IndexedPeak& y) { return x.mz < y.mz; });
    });
    m_indexView = m_index;
    m_binView = m_binStart;
    m_built = true;
}

// Both ends are included. The records come in precursor order, not in record order.
std::vector<std::uint32_t> SpectralLibrary::ByPrecursor(double low, double high) const {
    auto first = std::lower_bound(m_sortedPrecursors.begin(), m_sortedPrecursors.end(), low);
    auto last = std::upper_bound(first, m_sortedPrecursors.end(), high);
    return std::vector<std::uint32_t>(m_byPrecursor.begin() + (first - m_sortedPrecursors.begin()),
                                      m_byPrecursor.begin() + (last - m_sortedPrecursors.begin()));
}

std::span<const IndexedPeak> SpectralLibrary::IndexRange(double low, double high) const {
    if (m_indexView.empty() || m_binView.size() < 2 || !(high >= low) || high < 0.0)
        return {};
    const std::size_t bins = m_binView.size() - 1;
    const std::size_t lowBin = low <= 0.0 ? 0 : std::min(bins, (std::size_t)low);
    // The end bin is left out of the range, hence the + 1: 444.99 to 445.01 gives lowBin 444 and
    // highBin 446. The clamp to bins lands on the final total, so a range above the highest peak
    // comes out empty.
    const std::size_t highBin = std::min(bins, (std::size_t)high + 1);
    auto begin = m_indexView.begin() + (std::ptrdiff_t)m_binView[lowBin];
    auto end = m_indexView.begin() + (std::ptrdiff_t)m_binView[highBin];
    // Float m/z compared as the stored values are: a peak stored as f is within range when the double
    // f is.
    auto first =
        std::lower_bound(begin, end, low, [](const IndexedPeak& p, double v) { return (double)p.mz < v; });
    auto last =
        std::upper_bound(first, end, high, [](double v, const IndexedPeak& p) { return v < (double)p.mz; });
    return m_indexView.subspan((std::size_t)(first - m_indexView.begin()), (std::size_t)(last - first));
}

// Counts the entries' own size but not the text and vectors they hold on the heap.
std::size_t SpectralLibrary::StoreBytes() const {
    return m_peakView.size() * sizeof(StoredPeak) + m_entries.size() * sizeof(Entry);
}

std::size_t SpectralLibrary::IndexBytes() const {
    return m_indexView.size() * sizeof(IndexedPeak) + m_binView.size() * sizeof(std::uint64_t) +
           m_byPrecursor.size() * (sizeof(std::uint32_t) + sizeof(double));
}

} // namespace msnav::search

namespace msnav::search {

// Takes over a finished library without copying its peaks, index or bins. keepAlive holds on to
// the owner of that memory while the views point into it. The index is used as given, so it must
// have the layout Build makes; only the precursor order and the float norms are worked out again.
void SpectralLibrary::Adopt(std::vector<std::string> files, std::vector<Entry> entries,
                            std::span<const StoredPeak> peaks, std::span<const IndexedPeak> index,
                            std::span<const std::uint64_t> bins, std::shared_ptr<const void> keepAlive) {
    m_files = std::move(files);
    m_entries = std::move(entries);
    m_peaks.clear();
    m_index.clear();
    m_binStart.clear();
    m_peakView = peaks;
    m_indexView = index;
    m_binView = bins;
    m_keepAlive = std::move(keepAlive);
    m_norms.clear();
    for (const Entry& entry : m_entries)
        m_norms.push_back((float)entry.norm);
    OrderByPrecursor();
    m_built = true;
}

// The other library's peaks are copied as already prepared, so scores are comparable only when
// both were prepared with the same options. The index is not extended, and Build must follow.
void SpectralLibrary::Merge(const SpectralLibrary& other) {
    const std::size_t fileBase = m_files.size();
    m_files.insert(m_files.end(), other.m_files.begin(), other.m_files.end());
    // Differing sizes mean the peaks are viewed in memory outside m_peaks, as after Adopt. They
    // are copied in first, because m_peakView is about to point at m_peaks.
    if (m_peaks.size() != m_peakView.size())
        m_peaks.assign(m_peakView.begin(), m_peakView.end());
    const std::uint64_t peakBase = m_peaks.size();
    m_peaks.insert(m_peaks.end(), other.m_peakView.begin(), other.m_peakView.end());
    m_peakView = m_peaks;
    for (const Entry& entry : other.m_entries) {
        Entry copy = entry;
        // File and peak positions move up by what was there before: with two files already
        // present, the other library's file 0 becomes file 2.
        copy.file += fileBase;
        copy.peakBegin += peakBase;
        m_norms.push_back((float)copy.norm);
        m_entries.push_back(std::move(copy));
    }
    m_built = false;
}

} // namespace msnav::search
