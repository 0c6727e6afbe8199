#include "engine/MassIndex.h"

#include <algorithm>
#include <cmath>

namespace msnav {

void ChainIndex::Reset(double tolerance) {
    m_built = true;
    m_tolerance = tolerance;
    // Buckets two tolerances wide: the window of a look-up, one tolerance either side, spans at most
    // two of them per mass. A zero, negative or non-finite tolerance still needs a width; the rule
    // itself then decides.
    m_width = std::isfinite(tolerance) && tolerance > 0.0 ? 2.0 * tolerance : 1.0;
    m_next.clear();
    m_chains.Clear();
    m_unbucketed.Clear();
}

std::uint64_t ChainIndex::KeyOf(int order, const long long* keys, int depth) {
    // A 64-bit mix of the order and the bucket numbers; keys that meet share a chain, which costs
    // a few more comparisons and never a wrong answer.
    std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ (std::uint64_t)(unsigned)order;
    for (int j = 0; j < depth; ++j) {
        hash ^= (std::uint64_t)keys[j] + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2);
        hash *= 0xBF58476D1CE4E5B9ull;
        hash ^= hash >> 31;
    }
    return hash;
}

bool ChainIndex::Bucket(double mass, long long& key) const {
    if (!std::isfinite(mass))
        return false;
    const double bucket = std::floor(mass / m_width);
    if (!(std::fabs(bucket) < 4.0e15))
        return false;
    key = (long long)bucket;
    return true;
}

bool ChainIndex::SpanOf(double mass, Span& span) const {
    // The bounds are computed as the matching rule computes them.
    return Bucket(mass - m_tolerance, span.low) && Bucket(mass + m_tolerance, span.high) &&
           span.high - span.low <= kMaxSpan;
}

ChainIndex::Chain& ChainIndex::ChainTable::At(std::uint64_t key) {
    if (4 * (m_used + 1) > 3 * m_slots.size()) {
        std::vector<Slot> old(std::max<std::size_t>(16, 2 * m_slots.size()));
        old.swap(m_slots);
        for (const Slot& slot : old)
            if (slot.chain.head >= 0) {
                std::size_t at = PlaceOf(slot.key);
                while (m_slots[at].chain.head >= 0)
                    at = (at + 1) & (m_slots.size() - 1);
                m_slots[at] = slot;
            }
    }
    std::size_t at = PlaceOf(key);
    for (; m_slots[at].chain.head >= 0; at = (at + 1) & (m_slots.size() - 1))
        if (m_slots[at].key == key)
            return m_slots[at].chain;
    // A new key: the caller gives its chain a head at once, which marks the slot used.
    ++m_used;
    m_slots[at].key = key;
    return m_slots[at].chain;
}

void ChainIndex::Link(ChainTable& chains, std::uint64_t key) {
    const int index = (int)m_next.size() - 1;
    Chain& chain = chains.At(key);
    if (chain.tail < 0)
        chain.head = index;
    else
        m_next[(std::size_t)chain.tail] = index;
    chain.tail = index;
}

void ChainIndex::Add(int order, const double* masses) {
    m_next.push_back(-1);
    if (masses == nullptr)
        return;
    const int depth = DepthOf(order);
    long long keys[kKeyMasses];
    for (int j = 0; j < depth; ++j)
        if (!Bucket(masses[j], keys[j])) {
            Link(m_unbucketed, (std::uint64_t)(unsigned)order);
            return;
        }
    Link(m_chains, KeyOf(order, keys, depth));
}

} // namespace msnav
