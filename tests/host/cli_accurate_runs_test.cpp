// Accurate-mass runs as a scientist meets them (tests/fixtures/AccurateMassRuns.h): every item of the
// tree opens with the exact precursors of its member scans, the precursor labels of its composites sit
// on the most intense peak near each stage's exact precursor, the tree stands in order of full mass, and
// the library export keeps each spectrum's exact precursor, charge and polarity.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "HostRuns.h"
#include "MsnavProcess.h"
#include "tests/fixtures/AccurateMassRuns.h"
#include "tests/support/Files.h"

using namespace hosttest;
using Json = nlohmann::json;

namespace {

struct Written {
    fixtures::AccurateMassRun run;
    std::string path;
    std::map<int, const fixtures::SelectedIon*> ionOfScan;
};

std::vector<Written> WrittenRuns() {
    std::vector<Written> runs;
    for (fixtures::AccurateMassRun& run : fixtures::AccurateMassRuns()) {
        const std::string path = fixtures::TempPath(run.name + ".mzML");
        EXPECT_TRUE(fixtures::WriteRun(run.run, path)) << path;
        runs.push_back({std::move(run), path, {}});
    }
    for (Written& written : runs)
        for (const fixtures::SelectedIon& ion : written.run.selected)
            for (int scan : ion.scans)
                written.ionOfScan[scan] = &ion;
    return runs;
}

// The ion the spectrum's first member scan of its own MS order selected: the exact chain it carries.
const fixtures::SelectedIon& IonOf(const Written& run, const Json& spectrum) {
    const int level = spectrum["ms_level"];
    for (int scan : spectrum["member_scans"]) {
        const fixtures::SelectedIon* ion = run.ionOfScan.at(scan);
        if ((int)ion->chain.size() == level - 1)
            return *ion;
    }
    throw std::runtime_error("no member scan of the spectrum's order");
}

// A composite's precursor labels: each stage's on the most intense peak within the tolerance of its
// exact precursor (10 ppm on accurate-mass spectra, half a mass unit where an ion trap measured some),
// and no label where no peak is that near.
void CheckLabels(const Written& run, const Json& spectrum, const std::vector<double>& chain) {
    for (std::size_t stage = 0; stage < chain.size(); ++stage) {
        const double exact = chain[stage];
        const double tolerance = run.run.accurateMsn ? exact * 10e-6 : 0.5;
        const Json* best = nullptr;
        for (const Json& peak : spectrum["peaks"])
            if (std::fabs(peak[0].get<double>() - exact) <= tolerance &&
                (best == nullptr || peak[1].get<double>() > (*best)[1].get<double>()))
                best = &peak;
        const std::string text = "PM MS" + std::to_string(stage + 2);
        const Json* label = nullptr;
        for (const Json& l : spectrum["labels"])
            if (l["text"] == text)
                label = &l;
        SCOPED_TRACE(text);
        if (best == nullptr) {
            EXPECT_EQ(label, nullptr);
            continue;
        }
        ASSERT_NE(label, nullptr);
        EXPECT_EQ((*label)["mass"], (*best)[0]);
        EXPECT_EQ((*label)["intensity"], (*best)[1]);
    }
}

// The siblings' masses as their labels show them ascend, at every level.
void CheckOrder(const Json& items) {
    double last = 0.0;
    for (const Json& item : items) {
        if (item["kind"] == "precursor") {
            const std::string label = item["label"];
            const double mass = std::stod(label.substr(label.rfind(' ') + 1));
            EXPECT_GE(mass, last) << label;
            last = mass;
        }
        CheckOrder(item["children"]);
    }
}

void OpenEvery(const Written& run, const Json& items, std::map<std::string, Json>& opened) {
    for (const Json& item : items) {
        OpenEvery(run, item["children"], opened);
        if (item["kind"] == "precursor")
            continue;
        const std::string label = item["label"];
        SCOPED_TRACE(run.run.name + " " + item["path"].get<std::string>() + " '" + label + "'");
        const Json spectrum =
            Json::parse(Succeeds({"spectrum", run.path, "--item", item["path"], "--format", "json"}).out);
        ASSERT_FALSE(spectrum["peaks"].empty());
        const fixtures::SelectedIon& ion = IonOf(run, spectrum);
        ASSERT_EQ(spectrum["precursors"].size(), ion.chain.size());
        for (std::size_t k = 0; k < ion.chain.size(); ++k)
            EXPECT_DOUBLE_EQ(spectrum["precursors"][k]["mz"].get<double>(), ion.chain[k]) << "stage " << k;
        EXPECT_EQ(spectrum["precursors"][0]["charge"], ion.charge);
        EXPECT_EQ(spectrum["polarity"], "positive");
        if (spectrum["kind"] == "composite")
            CheckLabels(run, spectrum, ion.chain);
        opened.emplace(label, spectrum);
    }
}

} // namespace

TEST(HostAccurateRuns, EveryItemKeepsItsExactPrecursorsLabelsAndExports) {
    REQUIRE_MSNAV();
    for (const Written& run : WrittenRuns()) {
        SCOPED_TRACE(run.run.name);
        const Json tree = Json::parse(Succeeds({"tree", run.path, "--items", "--format", "json"}).out);
        CheckOrder(tree["items"]);
        std::map<std::string, Json> opened;
        OpenEvery(run, tree["items"], opened);
        ASSERT_FALSE(opened.empty());

        // One record for every spectrum item, each with the precursor and charge its spectrum reports.
        const std::string library = OutputDir("accurate " + run.run.name) + "/all.mgf";
        Succeeds({"export", run.path, "--all", "--kind", "all", "-o", library});
        std::istringstream lines(msnavtest::ReadWholeFile(library));
        std::map<std::string, std::map<std::string, std::string>> records;
        std::string title;
        for (std::string line; std::getline(lines, line);) {
            const std::size_t equals = line.find('=');
            if (equals == std::string::npos)
                continue;
            const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
            if (key == "TITLE")
                title = value.substr(0, value.rfind(" (run "));
            else
                records[title][key] = value;
        }
        EXPECT_EQ(records.size(), opened.size());
        for (const auto& [label, spectrum] : opened) {
            SCOPED_TRACE(label);
            ASSERT_EQ(records.count(label), 1u);
            const std::map<std::string, std::string>& record = records.at(label);
            char pepmass[64];
            std::snprintf(pepmass, sizeof pepmass, "%.5f", spectrum["precursors"][0]["mz"].get<double>());
            EXPECT_EQ(record.at("PEPMASS"), pepmass);
            EXPECT_EQ(record.at("CHARGE"),
                      std::to_string(spectrum["precursors"][0]["charge"].get<int>()) + "+");
            EXPECT_EQ(record.at("IONMODE"), "positive");
        }
    }
}
