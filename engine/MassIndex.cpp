#include "engine/MassIndex.h"

#include <cmath>

namespace msnav {

void FirstMassIndex::Reset(double tolerance) {
    m_built = true;
    m_tolerance = tolerance;
    // Buckets one tolerance wide: a look-up visits at most three of them. A zero, negative or
    // non-finite tolerance still needs a width; the rule itself then decides.
    m_width = std::isfinite(tolerance) && tolerance > 0.0 ? tolerance : 1.0;
    m_size = 0;
    m_buckets.clear();
    m_unbucketed.clear();
}

bool FirstMassIndex::Bucket(double mass, long long& key) const {
    if (!std::isfinite(mass))
        return false;
    const double bucket = std::floor(mass / m_width);
    if (!(std::fabs(bucket) < 4.0e15))
        return false;
    key = (long long)bucket;
    return true;
}

void FirstMassIndex::Add(double firstMass) {
    long long key = 0;
    if (Bucket(firstMass, key))
        m_buckets[key].push_back(m_size);
    else
        m_unbucketed.push_back(m_size);
    ++m_size;
}

} // namespace msnav
