// Buckets of the MS order and leading precursor masses of a list's records, so that a first-match
// look-up visits only the records whose masses can lie within the tolerance, and still answers with
// the first match in list order.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

namespace msnav {

class ChainIndex {
public:
    // FirstMatch's answer when the masses cannot be bucketed; the caller then scans its list.
    static constexpr int kScanList = -2;
    // How many leading masses a key holds. Chains share their first precursors (many MS3 branches
    // under one MS2 item, many MS4 under an MS3), so a key of the first one or two masses gathers
    // more records the longer the run: a look-up that finds nothing would read them all.
    static constexpr int kKeyMasses = 3;

    // Forgets every record; masses are bucketed for this tolerance from now on.
    void Reset(double tolerance);
    // Whether the index was built for this tolerance.
    bool BuiltFor(double tolerance) const { return m_built && m_tolerance == tolerance; }
    int Size() const { return (int)m_next.size(); }
    // Indexes the next record of the list (index Size()) by its order and its leading masses (the
    // array holds at least the order's positions, clamped to twelve). A missing record (null masses)
    // is counted and never visited: it can match nothing.
    void Add(int order, const double* masses);

    // The lowest index i, among the records of this order whose leading masses may lie within the
    // tolerance of the given ones, for which matches(i) holds; -1 when there is none. Records outside
    // the visited buckets cannot match: a mass H within [m - T, m + T] always falls in a bucket between
    // those of the two bounds. Records of another order are never visited, so matches must refuse
    // them too.
    template <class Matches>
    int FirstMatch(int order, const double* masses, int positions, Matches&& matches) const {
        const int depth = DepthOf(order);
        if (depth == 0 || std::min(positions, kKeyMasses) != depth)
            return kScanList;
        Span spans[kKeyMasses];
        long long combinations = 1;
        for (int j = 0; j < depth; ++j) {
            if (!SpanOf(masses[j], spans[j]))
                return kScanList;
            combinations *= std::max<long long>(spans[j].high - spans[j].low + 1, 0);
        }
        if (combinations > kMaxCombinations)
            return kScanList;
        int best = INT_MAX;
        auto visit = [&](int i) {
            for (; i >= 0 && i < best; i = m_next[(std::size_t)i])
                if (matches(i)) {
                    best = i;
                    return;
                }
        };
        long long keys[kKeyMasses];
        for (long long c = 0; c < combinations; ++c) {
            long long rest = c;
            for (int j = 0; j < depth; ++j) {
                const long long width = spans[j].high - spans[j].low + 1;
                keys[j] = spans[j].low + rest % width;
                rest /= width;
            }
            if (const Chain* found = m_chains.Find(KeyOf(order, keys, depth)))
                visit(found->head);
        }
        if (const Chain* found = m_unbucketed.Find((std::uint64_t)(unsigned)order))
            visit(found->head);
        return best == INT_MAX ? -1 : best;
    }

private:
    struct Span {
        long long low = 0, high = -1;
    };
    // The records of one key (or of two keys whose hashes meet: the rule decides), linked through
    // m_next in ascending index order.
    struct Chain {
        int head = -1, tail = -1;
    };
    // Chains by key in one array, probed in turn from the key's place (a look-up reads one or two
    // slots where a node-based map reads a bucket and then a node elsewhere: discovery and the tree by
    // mass make millions of them). A slot whose chain has no head is free; at most three in four are used.
    class ChainTable {
    public:
        const Chain* Find(std::uint64_t key) const {
            if (m_slots.empty())
                return nullptr;
            for (std::size_t at = PlaceOf(key);; at = (at + 1) & (m_slots.size() - 1)) {
                const Slot& slot = m_slots[at];
                if (slot.chain.head < 0)
                    return nullptr;
                if (slot.key == key)
                    return &slot.chain;
            }
        }
        // The chain of the key, made empty (no head) when the key is new.
        Chain& At(std::uint64_t key);
        void Clear() {
            m_slots.clear();
            m_used = 0;
        }

    private:
        struct Slot {
            std::uint64_t key = 0;
            Chain chain;
        };
        std::size_t PlaceOf(std::uint64_t key) const {
            return (std::size_t)((key * 0x9E3779B97F4A7C15ull) >> 32) & (m_slots.size() - 1);
        }
        std::vector<Slot> m_slots; // a power of two of them, or none
        std::size_t m_used = 0;
    };
    static constexpr long long kMaxSpan = 64;
    static constexpr long long kMaxCombinations = 64;

    static int DepthOf(int order) { return std::clamp(order - 1, 0, kKeyMasses); }
    static std::uint64_t KeyOf(int order, const long long* keys, int depth);
    bool Bucket(double mass, long long& key) const;
    // The buckets of [mass - T, mass + T]; false when they cannot be told or are too many.
    bool SpanOf(double mass, Span& span) const;
    void Link(ChainTable& chains, std::uint64_t key);

    bool m_built = false;
    double m_tolerance = 0.0;
    double m_width = 1.0;
    std::vector<int> m_next; // the next record of the same chain, or -1
    ChainTable m_chains;
    // Records with a leading mass non-finite or out of range, by order: tried by every look-up of it.
    ChainTable m_unbucketed;
};

} // namespace msnav
