// Summing spectra (CRawScan::operator+=).
//
// Profile + profile: both traces are sampled on the union of their m/z points, each linearly
// interpolated between its neighbouring points and zero outside its own m/z range, and added. A gap in
// a trace more than ten times wider than its sampling on either side (zero stretches left out of the
// stored data) counts as zero rather than as a slope between two peaks.
//
// Centroid + centroid: a peak of one operand and a peak of the other merge when they are closer than
// max(absolute, ppm x m/z): one peak with the summed intensity at the intensity-weighted m/z. Each peak
// merges with at most one peak of the other operand, its nearest; peaks of the same operand never merge
// with each other, so summing a spectrum into an empty one gives the same spectrum.
//
// Profile + centroid (a mixture the callers may make): the union of both lists; points at exactly the
// same m/z are added. Interpolating sticks or merging densely sampled profile points would both distort
// the data.
//
// The default tolerance follows the analyzer of the result (the left operand; the right one when the
// left has no filter text): a filter text naming a high-resolution analyzer ("FTMS", "TOFMS") gives
// 0.01 m/z or 10 ppm, one naming an ion trap or quadrupole ("ITMS", "TQMS", "SQMS") 0.25 m/z. Without
// an analyzer in the filter text, a scan mass resolution of at most 0.05 m/z counts as high
// resolution, anything coarser (the 0.5 of runs that give none) as low. The merge tolerance of the left
// operand's run (RawfileOptions) overrides either value.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "rawfile/rawfile.h"
#include "settings.h"

namespace {

struct Tolerance {
    double absolute;
    double ppm;
    double At(double mz) const { return std::max(absolute, ppm * 1e-6 * std::fabs(mz)); }
};

constexpr Tolerance kHighResolution{0.01, 10.0};
constexpr Tolerance kLowResolution{0.25, 0.0};
constexpr double kHighResolutionLimit = 0.05; // m/z
constexpr double kGapFactor = 10.0;           // a profile gap this many samplings wide holds no signal

bool HasWord(const CString& text, const wchar_t* word) {
    const std::wstring& s = text.str();
    const std::wstring w(word);
    for (size_t at = s.find(w); at != std::wstring::npos; at = s.find(w, at + 1)) {
        const bool startOk = at == 0 || s[at - 1] == L' ';
        const bool endOk = at + w.size() == s.size() || s[at + w.size()] == L' ';
        if (startOk && endOk)
            return true;
    }
    return false;
}

// +1 high resolution, -1 low resolution, 0 when the text names no analyzer.
int AnalyzerOfFilter(const CString& filter) {
    for (const wchar_t* word : {L"FTMS", L"TOFMS"})
        if (HasWord(filter, word))
            return 1;
    for (const wchar_t* word : {L"ITMS", L"TQMS", L"SQMS"})
        if (HasWord(filter, word))
            return -1;
    return 0;
}

bool AccurateMass(const CString& filter, double massResolution) {
    const int analyzer = AnalyzerOfFilter(filter);
    if (analyzer != 0)
        return analyzer > 0;
    return massResolution > 0.0 && massResolution <= kHighResolutionLimit;
}

Tolerance ToleranceFor(const CString& filter, double massResolution,
                       const msnav::rawfile::MergeTolerance& set) {
    Tolerance tolerance = AccurateMass(filter, massResolution) ? kHighResolution : kLowResolution;
    if (set.absolute > 0.0)
        tolerance.absolute = set.absolute;
    if (set.ppm > 0.0)
        tolerance.ppm = set.ppm;
    return tolerance;
}

// The merged peak: summed intensity at the intensity-weighted mass (the mean when both are zero or
// negative); the other fields come from the more intense of the two.
DataPeak Merge(const DataPeak& a, const DataPeak& b) {
    DataPeak merged = a.dIntensity >= b.dIntensity ? a : b;
    const double wa = std::max(a.dIntensity, 0.0), wb = std::max(b.dIntensity, 0.0);
    merged.dMass = wa + wb > 0.0 ? (wa * a.dMass + wb * b.dMass) / (wa + wb) : 0.5 * (a.dMass + b.dMass);
    merged.dIntensity = a.dIntensity + b.dIntensity;
    return merged;
}

std::vector<DataPeak> SumCentroids(const DataPeak* a, int na, const DataPeak* b, int nb,
                                   const Tolerance& tol) {
    std::vector<DataPeak> out;
    out.reserve((size_t)(na + nb));
    int i = 0, j = 0;
    while (i < na && j < nb) {
        const double distance = std::fabs(a[i].dMass - b[j].dMass);
        if (distance < tol.At(std::min(a[i].dMass, b[j].dMass))) {
            // Pair only mutual nearest neighbours: a closer partner further on takes precedence.
            if (i + 1 < na && std::fabs(a[i + 1].dMass - b[j].dMass) < distance) {
                out.push_back(a[i++]);
            } else if (j + 1 < nb && std::fabs(b[j + 1].dMass - a[i].dMass) < distance) {
                out.push_back(b[j++]);
            } else {
                out.push_back(Merge(a[i++], b[j++]));
            }
        } else if (a[i].dMass <= b[j].dMass) {
            out.push_back(a[i++]);
        } else {
            out.push_back(b[j++]);
        }
    }
    out.insert(out.end(), a + i, a + na);
    out.insert(out.end(), b + j, b + nb);
    return out;
}

// Linear interpolation of a trace at mz, zero outside its range. `at` is the index of the first point
// whose mass is not below mz, kept by the caller as mz rises.
double Interpolate(const DataPeak* p, int n, int& at, double mz) {
    while (at < n && p[at].dMass < mz)
        ++at;
    if (at == n)
        return 0.0;
    if (p[at].dMass == mz)
        return p[at].dIntensity;
    if (at == 0)
        return 0.0;
    const DataPeak& lo = p[at - 1];
    const DataPeak& hi = p[at];
    const double gap = hi.dMass - lo.dMass;
    // Profile data are often stored without the zero stretches between peaks: a gap much wider than
    // the sampling on either side of it is a stretch without signal, not a slope between two peaks.
    double spacing = 0.0;
    if (at >= 2)
        spacing = lo.dMass - p[at - 2].dMass;
    if (at + 1 < n)
        spacing = std::max(spacing, p[at + 1].dMass - hi.dMass);
    if (spacing > 0.0 && gap > kGapFactor * spacing)
        return 0.0;
    const double f = (mz - lo.dMass) / gap;
    return lo.dIntensity + f * (hi.dIntensity - lo.dIntensity);
}

std::vector<DataPeak> SumProfiles(const DataPeak* a, int na, const DataPeak* b, int nb) {
    std::vector<DataPeak> out;
    out.reserve((size_t)(na + nb));
    int i = 0, j = 0;     // next unvisited point of each trace
    int atA = 0, atB = 0; // interpolation cursors
    while (i < na || j < nb) {
        double mz;
        DataPeak point{};
        if (j == nb || (i < na && a[i].dMass <= b[j].dMass)) {
            mz = a[i].dMass;
            point = a[i];
        } else {
            mz = b[j].dMass;
            point = b[j];
        }
        while (i < na && a[i].dMass == mz)
            ++i;
        while (j < nb && b[j].dMass == mz)
            ++j;
        point.dMass = mz;
        point.dIntensity = Interpolate(a, na, atA, mz) + Interpolate(b, nb, atB, mz);
        out.push_back(point);
    }
    return out;
}

std::vector<DataPeak> Union(const DataPeak* a, int na, const DataPeak* b, int nb) {
    std::vector<DataPeak> out;
    out.reserve((size_t)(na + nb));
    int i = 0, j = 0;
    while (i < na && j < nb) {
        if (a[i].dMass == b[j].dMass) {
            DataPeak p = a[i++];
            p.dIntensity += b[j++].dIntensity;
            out.push_back(p);
        } else if (a[i].dMass < b[j].dMass) {
            out.push_back(a[i++]);
        } else {
            out.push_back(b[j++]);
        }
    }
    out.insert(out.end(), a + i, a + na);
    out.insert(out.end(), b + j, b + nb);
    return out;
}

} // namespace

bool CRawScan::IsAccurateMass() const {
    return AccurateMass(m_strFilter, m_dMassResolution);
}

CRawScan& CRawScan::operator+=(const CRawScan& other) {
    if (this == &other) { // a += a: sum with a copy taken before this one changes
        const CRawScan copy(other);
        return *this += copy;
    }
    {
        const std::vector<int> mine = GetSourceScans(), theirs = other.GetSourceScans();
        std::vector<int> both;
        both.reserve(mine.size() + theirs.size());
        std::set_union(mine.begin(), mine.end(), theirs.begin(), theirs.end(), std::back_inserter(both));
        m_sources = std::move(both);
    }
    const bool hadIndex = m_hasIndex;
    if (!hadIndex && other.m_hasIndex) {
        m_index = other.m_index;
        m_hasIndex = true;
        m_dMassResolution = other.m_dMassResolution;
        // A scan summed up from nothing merges as the run of its first scan does.
        m_dMergeAbsolute = other.m_dMergeAbsolute;
        m_dMergePpm = other.m_dMergePpm;
    }
    if (m_strFilter.IsEmpty())
        m_strFilter = other.m_strFilter;
    if (other.m_nPeaks == 0)
        return *this;
    if (m_nPeaks == 0) {
        DataPeak* peaks = new DataPeak[(size_t)other.m_nPeaks];
        std::copy(other.m_pPeaks, other.m_pPeaks + other.m_nPeaks, peaks);
        SetReadings(peaks, other.m_nPeaks, 0);
        return *this;
    }

    std::vector<DataPeak> sum;
    const bool leftProfile = IsProfile(), rightProfile = other.IsProfile();
    if (leftProfile && rightProfile) {
        sum = SumProfiles(m_pPeaks, m_nPeaks, other.m_pPeaks, other.m_nPeaks);
    } else if (!leftProfile && !rightProfile) {
        const Tolerance tolerance =
            ToleranceFor(m_strFilter, m_dMassResolution, {m_dMergeAbsolute, m_dMergePpm});
        sum = SumCentroids(m_pPeaks, m_nPeaks, other.m_pPeaks, other.m_nPeaks, tolerance);
    } else {
        sum = Union(m_pPeaks, m_nPeaks, other.m_pPeaks, other.m_nPeaks);
    }
    DataPeak* peaks = new DataPeak[sum.size()];
    std::copy(sum.begin(), sum.end(), peaks);
    SetReadings(peaks, (int)sum.size(), 0);
    return *this;
}
