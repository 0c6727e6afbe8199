// Buckets of the leading precursor masses of a list's records, so that a first-match look-up visits
// only the records whose masses can lie within the tolerance, and still answers with the first match
// in list order.
#pragma once

#include <climits>
#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

namespace msnav {

class ChainIndex {
public:
    // FirstMatch's answer when the masses cannot be bucketed; the caller then scans its list.
    static constexpr int kScanList = -2;

    // Forgets every record; masses are bucketed for this tolerance from now on.
    void Reset(double tolerance);
    // Whether the index was built for this tolerance.
    bool BuiltFor(double tolerance) const { return m_built && m_tolerance == tolerance; }
    int Size() const { return m_size; }
    // Indexes the next record of the list (index Size()) by its first two masses.
    void Add(double first, double second);

    // The lowest index i, among the records whose leading masses may lie within the tolerance of the
    // given ones, for which matches(i) holds; -1 when there is none. With positions of 2 or more the
    // look-up narrows by both masses (many chains share a first precursor), else by the first alone.
    // Records outside the visited buckets cannot match: a mass H within [m - T, m + T] always falls in
    // a bucket between those of the two bounds.
    template <class Matches>
    int FirstMatch(double first, double second, int positions, Matches&& matches) const {
        Span span0, span1;
        if (!SpanOf(first, span0) || (positions >= 2 && !SpanOf(second, span1)))
            return kScanList;
        int best = INT_MAX;
        auto visit = [&](const std::vector<int>& indices) {
            for (int i : indices) {
                if (i >= best)
                    return;
                if (matches(i)) {
                    best = i;
                    return;
                }
            }
        };
        for (long long key0 = span0.first; key0 <= span0.second; ++key0) {
            if (positions < 2) {
                if (auto found = m_byFirst.find(key0); found != m_byFirst.end())
                    visit(found->second);
                continue;
            }
            for (long long key1 = span1.first; key1 <= span1.second; ++key1)
                if (auto found = m_byBoth.find({key0, key1}); found != m_byBoth.end())
                    visit(found->second);
        }
        visit(positions < 2 ? m_unbucketedFirst : m_unbucketedBoth);
        return best == INT_MAX ? -1 : best;
    }

private:
    using Span = std::pair<long long, long long>;
    struct PairHash {
        std::size_t operator()(const Span& key) const {
            return std::hash<long long>()(key.first) * 1000003u ^ std::hash<long long>()(key.second);
        }
    };
    static constexpr long long kMaxSpan = 64;
    bool Bucket(double mass, long long& key) const;
    // The buckets of [mass - T, mass + T]; false when they cannot be told or are too many.
    bool SpanOf(double mass, Span& span) const;

    bool m_built = false;
    double m_tolerance = 0.0;
    double m_width = 1.0;
    int m_size = 0;
    // Each list in ascending index order.
    std::unordered_map<long long, std::vector<int>> m_byFirst;
    std::unordered_map<Span, std::vector<int>, PairHash> m_byBoth;
    std::vector<int> m_unbucketedFirst; // first mass non-finite or out of range: tried by every look-up
    std::vector<int> m_unbucketedBoth;  // either mass so
};

} // namespace msnav
