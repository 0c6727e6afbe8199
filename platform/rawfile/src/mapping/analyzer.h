// Which kind of mass analyzer measured a scan, as far as the run tells: what the run's mass
// resolution (the default grouping tolerance of its precursors) and each scan's own resolution follow.
#pragma once

#include <string>
#include <string_view>

namespace msnav::rawfile {

enum class AnalyzerKind : unsigned char {
    Unknown = 0,
    UnitResolution = 1, // ion traps and quadrupoles
    AccurateMass = 2,   // orbital traps, FT-ICR cells and time-of-flight analyzers
};

// The kind a PSI-MS mass analyzer term stands for ("MS:1000484", orbitrap: AccurateMass); Unknown for
// any other term, analyzers of no settled resolution (magnetic sectors) included.
AnalyzerKind AnalyzerKindOfTerm(std::string_view accession);

// The kind the analyzer word of an instrument's filter text names ("FTMS + p NSI ...": AccurateMass,
// "ITMS", "TQMS", "SQMS": UnitResolution); Unknown when it names none.
AnalyzerKind AnalyzerKindOfFilter(std::string_view filter);

// The analyzer that measures, among those of one instrument configuration: the one of the highest
// component order (a quadrupole-TOF measures in its TOF); of equal orders, the later one.
class MeasuringAnalyzer {
public:
    void Add(AnalyzerKind kind, long order);
    AnalyzerKind Kind() const { return m_kind; }

private:
    AnalyzerKind m_kind = AnalyzerKind::Unknown;
    long m_order = 0;
    bool m_any = false;
};

// The mass resolution the run header gives a run whose precursors were measured by accurate-mass
// analyzers, in m/z; ion traps and quadrupoles, and runs that name no analyzer, keep 0.5.
//
// As the default tolerance it must hold the same precursor together and keep distinct ones apart.
// Repeated selections of one ion are measured within about 5 ppm on orbital traps and FT-ICR cells
// and 10 ppm on TOFs (at m/z 1,000 up to 0.01 apart; precursors a converter wrote with two decimals
// are up to 0.01 apart as well), while the nearest distinct ions that are commonly selected, the
// isotopes of a charge-4 to charge-10 ion, are 0.25 to 0.1 apart. The tree prints two decimals: with a
// tolerance of at least 0.01, two experiments more than a tolerance apart never carry the same label.
// With 0.02 their labels are at least 0.02 apart, so that a label's mass give or take the tolerance
// (0.02 in single precision, a hair less) never takes in another item's label either, as the spectrum
// walks look items up. 0.02 meets all of these.
constexpr double kAccurateMassResolution = 0.02;
constexpr double kUnitResolution = 0.5;

} // namespace msnav::rawfile
