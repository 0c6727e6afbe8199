#include "engine/MassIndex.h"

#include <cmath>

namespace msnav {

void ChainIndex::Reset(double tolerance) {
    m_built = true;
    m_tolerance = tolerance;
    // Buckets two tolerances wide: the window of a look-up, one tolerance either side, spans at most
    // two of them per mass. A zero, negative or non-finite tolerance still needs a width; the rule
    // itself then decides.
    m_width = std::isfinite(tolerance) && tolerance > 0.0 ? 2.0 * tolerance : 1.0;
    m_size = 0;
    m_byFirst.clear();
    m_byBoth.clear();
    m_unbucketedFirst.clear();
    m_unbucketedBoth.clear();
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
    return Bucket(mass - m_tolerance, span.first) && Bucket(mass + m_tolerance, span.second) &&
           span.second - span.first <= kMaxSpan;
}

void ChainIndex::Add(double first, double second) {
    long long key0 = 0, key1 = 0;
    const bool firstFits = Bucket(first, key0);
    if (firstFits)
        m_byFirst[key0].push_back(m_size);
    else
        m_unbucketedFirst.push_back(m_size);
    if (firstFits && Bucket(second, key1))
        m_byBoth[{key0, key1}].push_back(m_size);
    else
        m_unbucketedBoth.push_back(m_size);
    ++m_size;
}

} // namespace msnav
