// Every item of a run's tree opens in msnav spectrum, by its path or its label, and the view by mass
// stands in ascending order of the masses its labels show.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "HostRuns.h"
#include "MsnavProcess.h"
#include "tests/fixtures/TreeItemRuns.h"
#include "tests/support/Files.h"

using namespace hosttest;
using Json = nlohmann::json;

namespace {

struct RunCase {
    std::string name;
    std::string path;
    std::vector<std::string> options; // discovery options for every command
};

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& options) {
    args.insert(args.end(), options.begin(), options.end());
    return args;
}

std::string WrittenRun(const std::string& name, const fixtures::RunSpec& spec) {
    // A folder of this process's own: ctest runs each test as a process of its own, at once.
    const std::string path = fixtures::TempPath(name + ".mzML");
    EXPECT_TRUE(fixtures::WriteRun(spec, path)) << path;
    return path;
}

const std::string& SharedRun() {
    static const std::string path = WrittenRun("shared labels", fixtures::SharedAverageLabelsRun());
    return path;
}

std::vector<RunCase> Runs() {
    return {{"sample", SampleRun(), {}},
            {"small", SmallRun(), {}},
            {"shared labels", SharedRun(), {"--tolerance", "0.3"}}};
}

// The kind of spectrum an item of each kind opens as.
std::string SpectrumKind(const std::string& itemKind) {
    if (itemKind == "single spectrum" || itemKind == "scan")
        return "single";
    return itemKind;
}

// Opens every item of the list (and, depth first, of the lists under it) by its path.
void OpenEvery(const RunCase& run, const Json& items) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Json& item = items[i];
        const std::string path = item["path"], label = item["label"], kind = item["kind"];
        SCOPED_TRACE(run.name + ", item " + path + " '" + label + "'");
        if (kind == "precursor") {
            ProcessResult r = RunMsnav(With({"spectrum", run.path, "--item", path}, run.options));
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find("gives no spectrum of its own"), std::string::npos) << r.err;
        } else {
            const Json spectrum = Json::parse(
                Succeeds(With({"spectrum", run.path, "--item", path, "--format", "json"}, run.options)).out);
            EXPECT_EQ(spectrum["item"], label);
            EXPECT_EQ(spectrum["kind"], SpectrumKind(kind));
            EXPECT_FALSE(spectrum["peaks"].empty());
            if (item.contains("scan")) {
                EXPECT_EQ(spectrum["first_scan"], item["scan"]);
                EXPECT_EQ(spectrum["last_scan"], item["scan"]);
            }
            if (kind == "average") {
                // An average is of the scans that follow it under its own precursor item.
                std::vector<int> scans;
                for (std::size_t j = i + 1; j < items.size(); ++j)
                    if (items[j]["kind"] == "scan")
                        scans.push_back(items[j]["scan"]);
                ASSERT_FALSE(scans.empty());
                EXPECT_EQ(spectrum["scans"], (int)scans.size());
                EXPECT_EQ(spectrum["first_scan"], *std::min_element(scans.begin(), scans.end()));
                EXPECT_EQ(spectrum["last_scan"], *std::max_element(scans.begin(), scans.end()));
            }
        }
        OpenEvery(run, item["children"]);
    }
}

} // namespace

TEST(HostTreeItems, EveryItemOpensByItsPathAsItsOwnSpectrum) {
    REQUIRE_MSNAV();
    for (const RunCase& run : Runs()) {
        const Json tree =
            Json::parse(Succeeds(With({"tree", run.path, "--items", "--format", "json"}, run.options)).out);
        ASSERT_FALSE(tree["items"].empty()) << run.name;
        OpenEvery(run, tree["items"]);
        // Without scan items every item keeps its path.
        const Json shown =
            Json::parse(Succeeds(With({"tree", run.path, "--format", "json"}, run.options)).out);
        std::function<void(const Json&, const Json&)> same = [&](const Json& a, const Json& b) {
            for (const Json& item : a) {
                if (item["kind"] == "scan")
                    continue;
                auto match = std::find_if(b.begin(), b.end(),
                                          [&](const Json& x) { return x["path"] == item["path"]; });
                ASSERT_NE(match, b.end()) << run.name << " " << item["path"];
                EXPECT_EQ((*match)["label"], item["label"]) << run.name << " " << item["path"];
                same(item["children"], (*match)["children"]);
            }
        };
        same(tree["items"], shown["items"]);
        // The scan items of the view by experiment open by their labels, those of groups of one scan
        // (which the view by mass shows as single spectrum items) too.
        const Json experiments = Json::parse(
            Succeeds(With({"tree", run.path, "--by-experiment", "--format", "json"}, run.options)).out);
        std::function<void(const Json&)> openScans = [&](const Json& items) {
            for (const Json& item : items) {
                if (item["kind"] == "scan") {
                    const Json spectrum = Json::parse(
                        Succeeds(With({"spectrum", run.path, item["label"], "--format", "json"}, run.options))
                            .out);
                    EXPECT_EQ(spectrum["first_scan"], item["scan"]) << run.name << " " << item["label"];
                }
                openScans(item["children"]);
            }
        };
        openScans(experiments["items"]);
    }
}

// The label that several groups of two consecutive scans share opens the first of them, and says so.
TEST(HostTreeItems, ASharedLabelOpensItsFirstItemAndNamesThePathsOfTheOthers) {
    REQUIRE_MSNAV();
    const std::vector<std::string> options{"--tolerance", "0.3"};
    ProcessResult r =
        ExitsZero(With({"spectrum", SharedRun(), "Average spectrum MS2 (x-x)", "--format", "json"}, options));
    const Json typed = Json::parse(r.out);
    EXPECT_EQ(typed["first_scan"], 4); // 336.19, the first in the tree
    EXPECT_EQ(typed["last_scan"], 5);
    EXPECT_EQ(r.err,
              "msnav: warning: 'Average spectrum MS2 (x-x)' labels 2 items of run '" + SharedRun() +
                  "'; this is the first, --item 1.0 (the others: --item 2.3; msnav tree --format json gives "
                  "every item's path)\n");
    const Json other = Json::parse(
        Succeeds(With({"spectrum", SharedRun(), "--item", "2.3", "--format", "json"}, options)).out);
    EXPECT_EQ(other["first_scan"], 2);
    EXPECT_EQ(other["last_scan"], 3);
    EXPECT_NE(other["peaks"], typed["peaks"]);
}

TEST(HostTreeItems, PathsThatNameNoItemAreRefused) {
    REQUIRE_MSNAV();
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {{"--item", "9"}, 1, "msnav: no tree item at path '9'\n"},
        {{"--item", "1.0.0"}, 1, "msnav: no tree item at path '1.0.0'\n"},
        {{"--item", "1..0"}, 2, "msnav: malformed item path '1..0' (positions joined by dots: 0.2.1)\n"},
        {{"--item", "-1"}, 2, "msnav: malformed item path '-1' (positions joined by dots: 0.2.1)\n"},
        {{"--item", "99999999999999999999"},
         2,
         "msnav: malformed item path '99999999999999999999' (positions joined by dots: 0.2.1)\n"},
        {{"--item", "1.0", "--scan", "3"},
         2,
         "msnav: --scan and --item name two spectra: give one of them\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"spectrum", SharedRun()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProcessResult r = RunMsnav(args);
        EXPECT_EQ(r.status, c.status) << c.args[1];
        EXPECT_EQ(r.err, c.message);
        EXPECT_TRUE(r.out.empty());
    }
    ProcessResult both = RunMsnav({"spectrum", SharedRun(), "Average spectrum MS2 (x-x)", "--item", "1.0"});
    EXPECT_EQ(both.status, 2);
    EXPECT_EQ(both.err, "msnav: --item and TEXT name two spectra: give one of them\n");
}

// Precursors that share their integer mass, met in the run in descending order: the old sort on the
// integer mass alone kept them so. Every list of siblings now ascends by the mass its labels show, in
// the tree document, the printed summary and the order of the processing filters.
TEST(HostTreeItems, SiblingsAscendByTheMassTheirLabelsShow) {
    REQUIRE_MSNAV();
    const std::vector<double> firsts{336.71, 336.19, 336.50, 337.02, 336.05, 512.90, 512.10};
    const std::vector<double> seconds{210.55, 210.05, 210.30};
    fixtures::RunSpec spec;
    double time = 1.0;
    for (double first : firsts) {
        spec.scans.push_back(fixtures::Ms1Scan(time, {{first, 1000.0}}));
        for (double second : seconds) {
            spec.scans.push_back(fixtures::MsnScan(time += 0.01, {first}, {{second, 500.0}}));
            spec.scans.push_back(fixtures::MsnScan(time += 0.01, {first, second}, {{150.5, 50.0}}));
        }
        time += 0.1;
    }
    const std::string run = WrittenRun("close masses", spec);
    const Json tree = Json::parse(Succeeds({"tree", run, "--tolerance", "0.1", "--format", "json"}).out);

    // The inversions of a list of masses: pairs that stand in descending order.
    auto inversions = [](const std::vector<double>& masses) {
        int count = 0;
        for (std::size_t i = 0; i < masses.size(); ++i)
            for (std::size_t j = i + 1; j < masses.size(); ++j)
                count += masses[j] < masses[i];
        return count;
    };
    // The order the integer sort gave: the run's order, stably sorted by the integer mass.
    auto byInteger = [](std::vector<double> masses) {
        std::stable_sort(masses.begin(), masses.end(), [](double a, double b) { return (int)a < (int)b; });
        return masses;
    };
    auto shown = [](const Json& items) {
        std::vector<double> masses;
        for (const Json& item : items)
            if (item["kind"] == "precursor")
                masses.push_back(
                    std::stod(item["label"].get<std::string>().substr(std::string("MS2 precursor ").size())));
        return masses;
    };
    const int oldTop = inversions(byInteger(firsts)), oldUnder = inversions(byInteger(seconds));
    EXPECT_EQ(oldTop, 6);
    EXPECT_EQ(oldUnder, 2);
    EXPECT_EQ(oldTop + oldUnder * (int)firsts.size(), 20) << "the inversions the old order showed";
    ASSERT_EQ(tree["items"].size(), firsts.size());
    EXPECT_EQ(inversions(shown(tree["items"])), 0);
    for (const Json& top : tree["items"])
        EXPECT_EQ(inversions(shown(top["children"])), 0) << top["label"];

    // The printed summary and the filters follow the same order.
    const std::string summary = Succeeds({"tree", run, "--tolerance", "0.1"}).out;
    EXPECT_LT(summary.find("MS2 precursor 336.05"), summary.find("MS2 precursor 336.19"));
    EXPECT_LT(summary.find("MS2 precursor 336.71"), summary.find("MS2 precursor 337.02"));
    EXPECT_LT(summary.find("MS2 precursor 512.10"), summary.find("MS2 precursor 512.90"));
    const std::string filters = Succeeds({"filters", run, "--tolerance", "0.1"}).out;
    EXPECT_EQ(filters.substr(0, filters.find('\n')), "Composite spectrum MS3 336.05,210.05");
    EXPECT_LT(filters.find("Composite spectrum MS3 336.05,210.30"),
              filters.find("Composite spectrum MS3 336.05,210.55"));
}

// Every average item of the tree is a record of the library export, each of its own group's scans:
// the groups of two consecutive scans, whose shared label is no processing filter text, too.
TEST(HostTreeItems, EveryAverageItemIsExportedWithItsOwnScans) {
    REQUIRE_MSNAV();
    for (const RunCase& run : Runs()) {
        SCOPED_TRACE(run.name);
        const Json tree =
            Json::parse(Succeeds(With({"tree", run.path, "--items", "--format", "json"}, run.options)).out);
        std::multiset<std::string> expected;
        std::function<void(const Json&)> collect = [&](const Json& items) {
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (items[i]["kind"] == "average") {
                    std::string scans;
                    for (std::size_t j = i + 1; j < items.size(); ++j)
                        if (items[j]["kind"] == "scan")
                            scans += (scans.empty() ? "" : ",") + std::to_string((int)items[j]["scan"]);
                    expected.insert(items[i]["label"].get<std::string>() + " " + scans);
                }
                collect(items[i]["children"]);
            }
        };
        collect(tree["items"]);
        ASSERT_FALSE(expected.empty());
        const std::string library = OutputDir("average records " + run.name) + "/averages.mgf";
        Succeeds(With({"export", run.path, "--all", "--kind", "average", "-o", library}, run.options));
        // Each record as "label scans", the scans listed one by one.
        std::multiset<std::string> written;
        std::string title;
        std::istringstream lines(msnavtest::ReadWholeFile(library));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("TITLE=", 0) == 0)
                title = line.substr(6, line.rfind(" (run ") - 6);
            if (line.rfind("SCANS=", 0) == 0) {
                std::string scans;
                std::istringstream ranges(line.substr(6));
                for (std::string range; std::getline(ranges, range, ',');) {
                    const std::size_t dash = range.find('-');
                    const int first = std::stoi(range.substr(0, dash));
                    const int last = dash == std::string::npos ? first : std::stoi(range.substr(dash + 1));
                    for (int scan = first; scan <= last; ++scan)
                        scans += (scans.empty() ? "" : ",") + std::to_string(scan);
                }
                written.insert(title + " " + scans);
            }
        }
        EXPECT_EQ(written, expected);
    }
}

// Searched against its own averages, every average item of the shared-labels run is a query of its
// own group and finds its own record first, also among the queries of every kind.
TEST(HostTreeItems, EveryAverageItemSearchesAsItsOwnGroup) {
    REQUIRE_MSNAV();
    const std::vector<std::string> options = {"--tolerance", "0.3"};
    const std::string library = OutputDir("average search") + "/averages.mgf";
    Succeeds(With({"export", SharedRun(), "--all", "--kind", "average", "-o", library}, options));
    const std::string run = std::filesystem::path(SharedRun()).filename().string();
    for (const std::string kind : {"average", "all"}) {
        SCOPED_TRACE("--kind " + kind);
        const Json found = Json::parse(Succeeds(With({"search", SharedRun(), "--library", library, "--kind",
                                                      kind, "--top", "1", "--format", "json"},
                                                     options))
                                           .out);
        std::multiset<std::string> queries;
        for (const Json& hit : found["hits"]) {
            if (hit["kind"] != "average")
                continue;
            const std::string query = hit["query"];
            queries.insert(query);
            EXPECT_EQ(hit["name"], query + " (run " + run + ")");
            EXPECT_GT(hit["score"].get<double>(), 0.999) << query;
        }
        const std::multiset<std::string> expected = {
            "Average spectrum MS2 (x-x)", "Average spectrum MS2 (x-x)", "Average spectrum MS3 (x-x)",
            "Average spectrum MS2 445.12 (10-14)"};
        EXPECT_EQ(queries, expected);
    }
}
