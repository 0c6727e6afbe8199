// Buckets of first precursor masses, so that a first-match look-up over a list visits only the records
// whose first mass can lie within the tolerance, and still answers with the first match in list order.
#pragma once

#include <climits>
#include <unordered_map>
#include <vector>

namespace msnav {

class FirstMassIndex {
public:
    // FirstMatch's answer when the mass cannot be bucketed; the caller then scans its list.
    static constexpr int kScanList = -2;

    // Forgets every record; masses are bucketed for this tolerance from now on.
    void Reset(double tolerance);
    // Whether the index was built for this tolerance.
    bool BuiltFor(double tolerance) const { return m_built && m_tolerance == tolerance; }
    int Size() const { return m_size; }
    // Indexes the next record of the list (index Size()) by its first mass.
    void Add(double firstMass);

    // The lowest index i, among the records whose first mass may lie within the tolerance of mass,
    // for which matches(i) holds; -1 when there is none. Records outside those buckets cannot match,
    // because a mass H within [mass - T, mass + T] always falls in a bucket between those of the
    // two bounds.
    template <class Matches> int FirstMatch(double mass, Matches&& matches) const {
        long long low = 0, high = 0;
        if (!Bucket(mass - m_tolerance, low) || !Bucket(mass + m_tolerance, high) || high - low > kMaxSpan)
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
        for (long long key = low; key <= high; ++key)
            if (auto found = m_buckets.find(key); found != m_buckets.end())
                visit(found->second);
        visit(m_unbucketed);
        return best == INT_MAX ? -1 : best;
    }

private:
    static constexpr long long kMaxSpan = 64;
    bool Bucket(double mass, long long& key) const;

    bool m_built = false;
    double m_tolerance = 0.0;
    double m_width = 1.0;
    int m_size = 0;
    std::unordered_map<long long, std::vector<int>> m_buckets; // each in ascending index order
    std::vector<int> m_unbucketed; // non-finite or out-of-range masses, tried by every look-up
};

} // namespace msnav
