// Every item of the tree the page shows opens as its own spectrum through the API (path=), also where
// several items share one label.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "ViewProcess.h"
#include "tests/fixtures/TreeItemRuns.h"

namespace viewtest {
namespace {

using nlohmann::json;

struct RunCase {
    std::string id;       // the run's name in the API
    std::string analysis; // the query that sets its analysis
};

class ViewItems : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_shared = new std::string(fixtures::TempPath("view-shared-labels.mzML"));
        ASSERT_TRUE(fixtures::WriteRun(fixtures::SharedAverageLabelsRun(), *s_shared));
        s_view = new ViewProcess({SampleRun(), *s_shared});
        s_view->WaitUntilOpen();
    }
    static void TearDownTestSuite() {
        delete s_view;
        s_view = nullptr;
        delete s_shared;
        s_shared = nullptr;
    }
    static json GetJson(const std::string& path, int expectedStatus) {
        httplib::Client client = s_view->Client();
        httplib::Result result = client.Get(path.c_str());
        EXPECT_TRUE(result) << path;
        if (!result)
            return json();
        EXPECT_EQ(result->status, expectedStatus) << path << ": " << result->body;
        return json::parse(result->body, nullptr, false);
    }

    // Asks for the spectrum of every item of the list and of the lists under it, by path.
    static void OpenEvery(const RunCase& run, const std::string& view, const json& items) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            const json& item = items[i];
            const std::string path = item["path"], kind = item["kind"];
            SCOPED_TRACE(run.id + " " + view + ", item " + path + " '" + item["label"].get<std::string>() +
                         "'");
            const std::string url = "/api/runs/" + run.id + "/spectrum?path=" + path + run.analysis + view;
            if (kind == "precursor" || kind == "experiment precursor") {
                json error = GetJson(url, 422);
                EXPECT_NE(error["error"].get<std::string>().find("gives no spectrum of its own"),
                          std::string::npos);
            } else {
                json spectrum = GetJson(url, 200);
                EXPECT_EQ(spectrum["item"], item["label"]);
                EXPECT_FALSE(spectrum["peaks"].empty());
                if (item.contains("scan")) {
                    EXPECT_EQ(spectrum["first_scan"], item["scan"]);
                }
                if (kind == "average") {
                    std::vector<int> scans;
                    for (std::size_t j = i + 1; j < items.size(); ++j)
                        if (items[j]["kind"] == "scan")
                            scans.push_back(items[j]["scan"]);
                    // Without scan items the tree lists none; the spectrum is still of the group's own.
                    EXPECT_EQ(spectrum["kind"], "average");
                    if (!scans.empty()) {
                        EXPECT_EQ(spectrum["scans"], (int)scans.size());
                        EXPECT_EQ(spectrum["first_scan"], *std::min_element(scans.begin(), scans.end()));
                        EXPECT_EQ(spectrum["last_scan"], *std::max_element(scans.begin(), scans.end()));
                    }
                }
            }
            if (item.contains("children"))
                OpenEvery(run, view, item["children"]);
        }
    }

    static ViewProcess* s_view;
    static std::string* s_shared;
};
ViewProcess* ViewItems::s_view = nullptr;
std::string* ViewItems::s_shared = nullptr;

TEST_F(ViewItems, EveryItemOfEveryViewOpensByItsPath) {
    const RunCase runs[] = {{"sample.mzML", ""}, {"view-shared-labels.mzML", "&tolerance=0.3"}};
    for (const RunCase& run : runs)
        for (const std::string view : {"&scans=1", "", "&mode=experiment"}) {
            json tree = GetJson("/api/runs/" + run.id + "/tree?all=1&limit=20000" + run.analysis + view, 200);
            ASSERT_FALSE(tree["items"].empty()) << run.id << view;
            ASSERT_FALSE(tree["truncated"].get<bool>());
            OpenEvery(run, view, tree["items"]);
        }
}

// Two items labelled "Average spectrum MS2 (x-x)": each path opens its own group; the label opens the
// first in the tree.
TEST_F(ViewItems, ItemsThatShareALabelOpenAsTheirOwnGroups) {
    const std::string base = "/api/runs/view-shared-labels.mzML/spectrum?tolerance=0.3&";
    json first = GetJson(base + "path=1.0", 200);
    json second = GetJson(base + "path=2.3", 200);
    json byLabel = GetJson(base + "item=Average%20spectrum%20MS2%20(x-x)", 200);
    EXPECT_EQ(first["item"], "Average spectrum MS2 (x-x)");
    EXPECT_EQ(second["item"], "Average spectrum MS2 (x-x)");
    EXPECT_EQ(std::make_pair(first["first_scan"], first["last_scan"]), std::make_pair(json(4), json(5)));
    EXPECT_EQ(std::make_pair(second["first_scan"], second["last_scan"]), std::make_pair(json(2), json(3)));
    EXPECT_EQ(byLabel["peaks"], first["peaks"]);
    EXPECT_NE(second["peaks"], first["peaks"]);
    // The page sends both: the path decides while the label there is the one named, else the label.
    const std::string label = "item=Average%20spectrum%20MS2%20(x-x)";
    EXPECT_EQ(GetJson(base + "path=2.3&" + label, 200)["peaks"], second["peaks"]);
    EXPECT_EQ(GetJson(base + "path=0.0&" + label, 200)["peaks"], first["peaks"]);
    EXPECT_EQ(GetJson(base + "path=9.9&" + label, 200)["peaks"], first["peaks"]);
    EXPECT_EQ(GetJson(base + "path=1..0", 400)["status"], 400);
    EXPECT_EQ(GetJson(base + "path=7", 404)["error"], "no tree item at path '7'");
}

} // namespace
} // namespace viewtest
