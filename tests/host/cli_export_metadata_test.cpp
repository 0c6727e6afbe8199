// What the exports keep of the run: the precursor m/z with every digit the run gives (not the label's
// two decimals), the charge where the member scans agree, the polarity, the collision energy and the
// instrument; every kind of spectrum exportable, one at a time or the whole run (--kind), as a library
// or one mzML run. Each case is written, read back (our reader for mzML, a small parser for MGF and
// MSP) and compared.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "HostRuns.h"
#include "MsnavProcess.h"
#include "rawfile/rawfile.h"
#include "tests/fixtures/RunBuilder.h"
#include "tests/fixtures/SchemaCheck.h"
#include "tests/support/Files.h"

using namespace hosttest;

namespace {

fixtures::ScanSpec Ms2(double time, double precursor, int charge, double energy, bool negative = false) {
    fixtures::ScanSpec scan = fixtures::MsnScan(time, {precursor}, {{150.5, 100.0}, {300.125, 200.0}});
    scan.charges = {charge};
    scan.energies = {energy};
    scan.negative = negative;
    return scan;
}

// An accurate-mass DDA run: precursors with five decimals (the filter strings name them with two), a
// precursor whose scans agree on charge 2, one whose scans say 2 and 3, a negative one, one whose
// energies differ; with an MS3 scan of the first unless ms2Only.
std::string DdaRun(bool ms2Only) {
    fixtures::RunSpec run;
    run.instrumentModel = "accurate-mass test instrument";
    run.scans = {
        fixtures::Ms1Scan(0.10, {{544.30101, 6e7}, {612.35127, 2e7}}),
        Ms2(0.11, 544.30101, 2, 30.0),
        Ms2(0.12, 612.35127, 2, 30.0),
        Ms2(0.13, 701.41234, 1, 25.0, true),
        Ms2(0.14, 433.22219, 2, 30.0),
        Ms2(0.15, 544.30148, 2, 30.0),
        Ms2(0.16, 612.35101, 3, 30.0),
        Ms2(0.17, 433.22230, 2, 35.0),
    };
    if (!ms2Only) {
        fixtures::ScanSpec ms3 =
            fixtures::MsnScan(0.18, {544.30101, 408.73456}, {{120.5, 10.0}, {250.25, 30.0}});
        ms3.charges = {2, 1};
        ms3.energies = {30.0, 35.0};
        run.scans.push_back(ms3);
    }
    const std::string path = fixtures::TempPath(ms2Only ? "dda ms2.mzML" : "dda ms3.mzML");
    EXPECT_TRUE(fixtures::WriteRun(run, path));
    return path;
}

const std::string& Ms2Run() {
    static const std::string path = DdaRun(true);
    return path;
}

const std::string& Ms3Run() {
    static const std::string path = DdaRun(false);
    return path;
}

// One block of an MGF or MSP library: its "KEY=value" or "Key: value" lines, and its peaks.
struct Record {
    std::map<std::string, std::string> fields;
    std::vector<std::pair<double, double>> peaks;
    std::string Field(const std::string& key) const {
        auto it = fields.find(key);
        return it == fields.end() ? "(none)" : it->second;
    }
};

// MGF: BEGIN IONS to END IONS, "KEY=value" lines; MSP: "Name: " to an empty line, "Key: value" lines.
// Lines that start with a digit are peaks.
std::vector<Record> ReadLibrary(const std::string& text, bool mgf) {
    std::vector<Record> records;
    std::istringstream in(text);
    bool open = false;
    for (std::string line; std::getline(in, line);) {
        if (!open) {
            open = mgf ? line == "BEGIN IONS" : line.rfind("Name: ", 0) == 0;
            if (open)
                records.emplace_back();
            if (mgf || !open)
                continue;
        }
        if (mgf ? line == "END IONS" : line.empty()) {
            open = false;
        } else if (std::isdigit((unsigned char)line[0])) {
            std::istringstream peak(line);
            double mz = 0.0, intensity = 0.0;
            peak >> mz >> intensity;
            records.back().peaks.emplace_back(mz, intensity);
        } else if (const std::size_t mark = mgf ? line.find('=') : line.find(": ");
                   mark != std::string::npos) {
            records.back().fields[line.substr(0, mark)] = line.substr(mark + (mgf ? 1 : 2));
        }
    }
    return records;
}

struct Expected {
    const char* title;
    const char* pepmass;
    const char* charge; // "(none)" where the member scans do not agree on one
    const char* ionmode;
    const char* energy;
};

} // namespace

// Each kind of spectrum, each a record with the exact precursor and what its scans agree on. The MS2-only
// run has no composite: the default export says how to export its spectra instead.
TEST(HostExportMetadata, LibraryRecordsCarryTheExactPrecursorAndWhatTheScansAgreeOn) {
    REQUIRE_MSNAV();
    const std::string dir = OutputDir("export metadata");
    ProcessResult none = RunMsnav({"export", Ms2Run(), "--all", "-o", dir + "/none.mgf"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "msnav: run '" + Ms2Run() +
                            "' has no composite or total composite spectrum to export (--kind all exports "
                            "every spectrum)\n");

    ExitsZero({"export", Ms2Run(), "--all", "--kind", "average,single", "-o", dir + "/ms2.mgf"});
    const std::vector<Record> records = ReadLibrary(msnavtest::ReadWholeFile(dir + "/ms2.mgf"), true);
    const Expected expected[] = {
        {"Average spectrum MS2 544.30 (2-6)", "544.30101", "2+", "positive", "30"},
        {"Average spectrum MS2 612.35 (3-7)", "612.35127", "(none)", "positive", "30"},
        {"Average spectrum MS2 433.22 (5-8)", "433.22219", "2+", "positive", "(none)"},
        {"Single spectrum MS2 701.41 (4)", "701.41234", "1-", "negative", "25"},
        {"2 at 0.11 mins", "544.30101", "2+", "positive", "30"},
        {"3 at 0.12 mins", "612.35127", "2+", "positive", "30"},
        {"5 at 0.14 mins", "433.22219", "2+", "positive", "30"},
        {"6 at 0.15 mins", "544.30148", "2+", "positive", "30"},
        {"7 at 0.16 mins", "612.35101", "3+", "positive", "30"},
        {"8 at 0.17 mins", "433.22230", "2+", "positive", "35"},
    };
    std::map<std::string, const Record*> byTitle;
    for (const Record& record : records)
        byTitle[record.Field("TITLE")] = &record;
    EXPECT_EQ(records.size(), std::size(expected));
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.title);
        const std::string title = std::string(e.title) + " (run dda ms2.mzML)";
        ASSERT_EQ(byTitle.count(title), 1u);
        const Record& record = *byTitle[title];
        EXPECT_EQ(record.Field("PEPMASS"), e.pepmass);
        EXPECT_EQ(record.Field("CHARGE"), e.charge);
        EXPECT_EQ(record.Field("IONMODE"), e.ionmode);
        EXPECT_EQ(record.Field("COLLISION_ENERGY"), e.energy);
        EXPECT_EQ(record.Field("MSLEVEL"), "2");
        EXPECT_EQ(record.Field("SOURCE_INSTRUMENT"), "accurate-mass test instrument");
        EXPECT_EQ(record.peaks.size(), 2u);
    }

    // The MSP library says the same in its own words.
    ExitsZero({"export", Ms2Run(), "Single spectrum MS2 701.41 (4)", "-o", dir + "/one.msp"});
    const std::vector<Record> msp = ReadLibrary(msnavtest::ReadWholeFile(dir + "/one.msp"), false);
    ASSERT_EQ(msp.size(), 1u);
    EXPECT_EQ(msp[0].Field("PrecursorMZ"), "701.41234");
    EXPECT_EQ(msp[0].Field("Charge"), "-1");
    EXPECT_EQ(msp[0].Field("Ion_mode"), "N");
    EXPECT_EQ(msp[0].Field("Collision_energy"), "25");
    EXPECT_EQ(msp[0].Field("Instrument"), "accurate-mass test instrument");
}

// A composite exported as mzML (through the engine's export) carries the exact chain, the charges its
// scans agree on and the instrument; the file is valid mzML and reads back the same.
TEST(HostExportMetadata, ExportedCompositeReadsBackWithExactPrecursorsAndCharges) {
    REQUIRE_MSNAV();
    const std::string out = OutputDir("export metadata composite") + "/composite.mzML";
    ExitsZero({"export", Ms3Run(), "Composite spectrum MS3 544.30,408.73", "-o", out});
    std::string message;
    EXPECT_TRUE(fixtures::ValidatesAsMzML(out, &message)) << message;

    CRawfile file(CString(out.c_str()), 0);
    ASSERT_EQ(file.GetOpenError(), 0) << file.GetOpenErrorText().ToUtf8();
    CVirtualMS* stream = file.GetVirtualMS();
    const CScanEvent event =
        stream->GetScanEvent(stream->GetScanIndex(stream->GetRunHeader().RunHeader().nFirstScan));
    ASSERT_EQ(event.NumReactions(), 2);
    EXPECT_DOUBLE_EQ(event.Reaction(0).GetPrecursorMass(), 544.30101);
    EXPECT_EQ(event.Reaction(0).GetCharge(), 2) << "the MS2 and MS3 scans of 544.30 all say 2";
    EXPECT_DOUBLE_EQ(event.Reaction(1).GetPrecursorMass(), 408.73456);
    EXPECT_EQ(event.Reaction(1).GetCharge(), 1);
    const runheader& header = stream->GetRunHeader().RunHeader();
    EXPECT_EQ(CString(header.szInstrumentDescriptor), CString(L"accurate-mass test instrument"));
    // The filter text and the labels keep the two decimals they are read back by.
    EXPECT_NE(ExitsZero({"filters", out}).out.find("Composite spectrum MS3 544.30,408.73"),
              std::string::npos);
}

// --all to mzML writes one valid run holding every record; its spectra say what the MGF records say.
TEST(HostExportMetadata, TheWholeRunAsOneMzmlRunMatchesItsLibrary) {
    REQUIRE_MSNAV();
    const std::string dir = OutputDir("export metadata run");
    const std::string mzml = dir + "/all.mzML", mgf = dir + "/all.mgf";
    ExitsZero({"export", Ms3Run(), "--all", "--kind", "all", "-o", mzml});
    ExitsZero({"export", Ms3Run(), "--all", "--kind", "all", "-o", mgf});
    std::string message;
    EXPECT_TRUE(fixtures::ValidatesAsMzML(mzml, &message)) << message;
    const std::vector<Record> records = ReadLibrary(msnavtest::ReadWholeFile(mgf), true);

    CRawfile file(CString(mzml.c_str()), 0);
    ASSERT_EQ(file.GetOpenError(), 0) << file.GetOpenErrorText().ToUtf8();
    CVirtualMS* stream = file.GetVirtualMS();
    const runheader& header = stream->GetRunHeader().RunHeader();
    ASSERT_EQ(header.nFirstScan, 1);
    ASSERT_EQ(header.nLastScan, (int)records.size());
    EXPECT_EQ(CString(header.szInstrumentDescriptor), CString(L"accurate-mass test instrument"));
    for (std::size_t k = 0; k < records.size(); ++k) {
        const Record& record = records[k];
        SCOPED_TRACE(record.Field("TITLE"));
        const int number = (int)k + 1;
        const CScanEvent event = stream->GetScanEvent(stream->GetScanIndex(number));
        EXPECT_EQ(std::to_string(event.MSOrder()), record.Field("MSLEVEL"));
        ASSERT_GE(event.NumReactions(), 1);
        EXPECT_NEAR(event.Reaction(0).GetPrecursorMass(), std::stod(record.Field("PEPMASS")), 5e-6);
        const std::string charge =
            event.Reaction(0).GetCharge() > 0
                ? std::to_string(event.Reaction(0).GetCharge()) + (event.m_cPolarity == 0 ? "-" : "+")
                : "(none)";
        EXPECT_EQ(charge, record.Field("CHARGE"));
        EXPECT_EQ(event.m_cPolarity == 0 ? "negative" : "positive", record.Field("IONMODE"));
        std::unique_ptr<CRawScan> scan(stream->GetScan(number));
        ASSERT_EQ(scan->GetNumPeaks(), (int)record.peaks.size());
        for (int i = 0; i < scan->GetNumPeaks(); ++i) {
            EXPECT_NEAR(scan->GetPeaks()[i].dMass, record.peaks[(std::size_t)i].first, 5e-6);
            EXPECT_NEAR(scan->GetPeaks()[i].dIntensity, record.peaks[(std::size_t)i].second,
                        5e-6 * record.peaks[(std::size_t)i].second);
        }
    }
}

// The spectrum document tells a script the chain, charges, activation, member scans and their ids.
TEST(HostExportMetadata, SpectrumDocumentCarriesTheFactsOfItsScans) {
    REQUIRE_MSNAV();
    const nlohmann::json average = nlohmann::json::parse(
        Succeeds({"spectrum", Ms2Run(), "Average spectrum MS2 433.22 (5-8)", "--format", "json"}).out);
    EXPECT_EQ(average["ms_level"], 2);
    EXPECT_EQ(average["polarity"], "positive");
    EXPECT_EQ(average["member_scans"], nlohmann::json::array({5, 8}));
    EXPECT_EQ(average["native_ids"], nlohmann::json::array({"controllerType=0 controllerNumber=1 scan=5",
                                                            "controllerType=0 controllerNumber=1 scan=8"}));
    ASSERT_EQ(average["precursors"].size(), 1u);
    EXPECT_EQ(average["precursors"][0],
              nlohmann::json({{"mz", 433.22219}, {"charge", 2}, {"activation", "cid"}, {"energy", nullptr}}));

    const nlohmann::json composite = nlohmann::json::parse(
        Succeeds({"spectrum", Ms3Run(), "Composite spectrum MS3 544.30,408.73", "--format", "json"}).out);
    EXPECT_EQ(composite["ms_level"], 3);
    ASSERT_EQ(composite["precursors"].size(), 2u);
    EXPECT_EQ(composite["precursors"][0]["mz"], 544.30101);
    EXPECT_EQ(composite["precursors"][1],
              nlohmann::json({{"mz", 408.73456}, {"charge", 1}, {"activation", "cid"}, {"energy", 35.0}}));
}
