// The run header's mass resolution, told by the analyzers that measured the run's precursors, and each
// scan's own resolution, on both readers.
#include <gtest/gtest.h>

#include <memory>

#include "reader_test_support.h"

using namespace fixtures;
using readertest::OpenedRun;

namespace {

ScanSpec Scan(int order, int configuration, std::optional<std::string> filter = std::nullopt) {
    ScanSpec scan = order == 1 ? Ms1Scan(0.1, {{445.1234, 100.0}}) : MsnScan(0.2, {}, {{150.0, 10.0}});
    if (order >= 2)
        scan.chain = order == 2 ? std::vector<double>{445.1234} : std::vector<double>{445.1234, 300.1011};
    scan.msOrder = order;
    scan.configuration = configuration;
    scan.filter = filter;
    return scan;
}

struct Case {
    const char* name;
    std::vector<std::vector<Analyzer>> configurations;
    std::vector<ScanSpec> scans;
    std::optional<double> stored;
    double resolution;
    RawfileResolutionSource source;
    int lowestOrder, highestOrder;
    long accurate, unit, unnamed;
};

} // namespace

TEST(MassResolution, TheAnalyzersOfThePrecursorsScansTellIt) {
    using enum RawfileResolutionSource;
    const std::vector<Analyzer> orbitrap = {kOrbitrap}, trap = {kLinearIonTrap};
    const Case cases[] = {
        {"ion trap throughout",
         {trap},
         {Scan(1, -1), Scan(2, -1), Scan(3, -1)},
         {},
         0.5,
         Analyzers,
         1,
         2,
         0,
         2,
         0},
        {"orbitrap throughout",
         {orbitrap},
         {Scan(1, -1), Scan(2, -1), Scan(3, -1)},
         {},
         0.02,
         Analyzers,
         1,
         2,
         2,
         0,
         0},
        {"FT-ICR and TOF",
         {{kFtIcr}, {kTimeOfFlight}},
         {Scan(1, 0), Scan(2, 1)},
         {},
         0.02,
         Analyzers,
         1,
         1,
         1,
         0,
         0},
        // A quadrupole-TOF measures in its TOF, the last analyzer of the configuration.
        {"quadrupole-TOF",
         {{kQuadrupole, kTimeOfFlight}},
         {Scan(1, -1), Scan(2, -1)},
         {},
         0.02,
         Analyzers,
         1,
         1,
         1,
         0,
         0},
        {"triple quadrupole",
         {{kQuadrupole, kQuadrupole}},
         {Scan(1, -1), Scan(2, -1)},
         {},
         0.5,
         Analyzers,
         1,
         1,
         0,
         1,
         0},
        // Precursors picked from orbitrap MS1 scans are accurate, whatever measured the MS2 scans.
        {"orbitrap MS1, ion-trap MS2",
         {orbitrap, trap},
         {Scan(1, 0), Scan(2, 1), Scan(1, 0), Scan(2, 1)},
         {},
         0.02,
         Analyzers,
         1,
         1,
         2,
         0,
         0},
        // MS3 precursors picked from ion-trap MS2 scans are known to unit resolution only.
        {"orbitrap MS1, ion-trap MS2 and MS3",
         {orbitrap, trap},
         {Scan(1, 0), Scan(2, 1), Scan(3, 1)},
         {},
         0.5,
         Analyzers,
         1,
         2,
         1,
         1,
         0},
        // The analyzer a filter text names decides over the configuration.
        {"filter naming ITMS",
         {orbitrap},
         {Scan(1, -1, "ITMS + c NSI Full ms [80.00-2000.00]"), Scan(2, -1)},
         {},
         0.5,
         Analyzers,
         1,
         1,
         0,
         1,
         0},
        {"filter naming FTMS",
         {trap},
         {Scan(1, -1, "FTMS + p NSI Full ms [80.00-2000.00]"), Scan(2, -1)},
         {},
         0.02,
         Analyzers,
         1,
         1,
         1,
         0,
         0},
        // Without MS1 scans the MSn scans' own analyzers stand in.
        {"MS2 scans only", {orbitrap}, {Scan(2, -1), Scan(2, -1)}, {}, 0.02, Analyzers, 2, 2, 2, 0, 0},
        // Scans that do not name their analyzer do not decide while others do.
        {"some scans unnamed",
         {orbitrap, {}},
         {Scan(1, 0), Scan(1, 1), Scan(2, 0)},
         {},
         0.02,
         Analyzers,
         1,
         1,
         1,
         0,
         1},
        {"no analyzer named", {{}}, {Scan(1, -1), Scan(2, -1)}, {}, 0.5, Unnamed, 0, 0, 0, 0, 0},
        {"no MSn scans", {orbitrap}, {Scan(1, -1)}, {}, 0.5, Unnamed, 0, 0, 0, 0, 0},
        // A run that states its resolution (those this library wrote) keeps it.
        {"stated", {orbitrap}, {Scan(1, -1), Scan(2, -1)}, 0.3, 0.3, Stored, 0, 0, 0, 0, 0},
    };
    for (RawfileBackend backend : readertest::kBackends)
        for (const Case& c : cases) {
            readertest::BackendScope scope(backend);
            SCOPED_TRACE(std::string(c.name) + ", " + readertest::BackendName(backend));
            RunSpec spec;
            spec.configurations = c.configurations;
            spec.scans = c.scans;
            for (std::size_t i = 0; i < spec.scans.size(); ++i)
                spec.scans[i].time = 0.1 * (double)(i + 1);
            spec.massResolution = c.stored;
            OpenedRun run(spec, std::string("resolution-") + c.name + ".mzML");
            ASSERT_EQ(run.file->GetOpenError(), 0) << run.file->GetOpenErrorText().ToUtf8();
            const CVirtualMS& ms = *run.Stream();
            EXPECT_DOUBLE_EQ(ms.GetRunHeader().RunHeader().dMassResolution, c.resolution);
            const RawfileResolutionBasis basis = ms.GetResolutionBasis();
            EXPECT_EQ(basis.source, c.source);
            EXPECT_EQ(basis.lowestOrder, c.lowestOrder);
            EXPECT_EQ(basis.highestOrder, c.highestOrder);
            EXPECT_EQ(basis.accurateMassScans, c.accurate);
            EXPECT_EQ(basis.unitResolutionScans, c.unit);
            EXPECT_EQ(basis.unnamedScans, c.unnamed);
        }
}

// A scan read from a run knows its own analyzer's resolution: the ion-trap MS2 scans of a run whose
// MS1 scans are orbitrap scans are unit-resolution spectra (their sums merge and their precursors are
// looked for as such), the orbitrap ones accurate-mass spectra.
TEST(MassResolution, EachScanCarriesTheResolutionOfItsOwnAnalyzer) {
    for (RawfileBackend backend : readertest::kBackends) {
        readertest::BackendScope scope(backend);
        SCOPED_TRACE(readertest::BackendName(backend));
        RunSpec spec;
        spec.configurations = {{kOrbitrap}, {kLinearIonTrap}, {}};
        spec.scans = {Scan(1, 0), Scan(2, 1), Scan(2, 0), Scan(2, 2)};
        OpenedRun run(spec, "resolution-per-scan.mzML");
        ASSERT_EQ(run.file->GetOpenError(), 0);
        const CVirtualMS& ms = *run.Stream();
        const double expected[] = {0.02, 0.5, 0.02, 0.02}; // the last names none: the run's
        for (int scan = 1; scan <= 4; ++scan) {
            std::unique_ptr<CRawScan> read(ms.GetScan(scan));
            EXPECT_DOUBLE_EQ(read->GetMassResolution(), expected[scan - 1]) << "scan " << scan;
            EXPECT_EQ(read->IsAccurateMass(), expected[scan - 1] < 0.05) << "scan " << scan;
        }
    }
}

// mzXML names its analyzer in an msInstrument element, or each scan's filter line does.
TEST(MassResolution, MzXmlRunsNameTheirAnalyzer) {
    struct Case {
        const char* analyzer;
        std::optional<std::string> filter;
        double resolution;
    } cases[] = {
        {"FTMS", std::nullopt, 0.02},
        {"ITMS", std::nullopt, 0.5},
        {"", "FTMS + p NSI Full ms [80.00-2000.00]", 0.02},
        {"", std::nullopt, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.analyzer) + " " + c.filter.value_or("(no filter)"));
        RunSpec spec;
        spec.mzXmlMassAnalyzer = c.analyzer;
        spec.scans = {Scan(1, -1, c.filter), Scan(2, -1)};
        spec.scans[1].time = 0.2;
        const std::string path = TempPath(std::string("resolution-") + c.analyzer + ".mzXML");
        ASSERT_TRUE(WriteMzXmlRun(spec, path));
        CRawfile file(CString(path.c_str()), 0);
        ASSERT_EQ(file.GetOpenError(), 0) << file.GetOpenErrorText().ToUtf8();
        EXPECT_DOUBLE_EQ(file.GetVirtualMS()->GetRunHeader().RunHeader().dMassResolution, c.resolution);
    }
}
