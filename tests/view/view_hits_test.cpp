// The library hits of msnav view --library: searched through the run's session as msnav search does,
// the records' own peaks for the mirror plot, libraries that cannot be read, and the refusals.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "ViewProcess.h"
#include "tests/fixtures/RunBuilder.h"

namespace viewtest {
namespace {

using nlohmann::json;

// Two MS2 precursors, each measured twice, of fragments the library below holds; the first one's
// strongest fragment is taken on to MS3.
fixtures::RunSpec HitsRun() {
    fixtures::RunSpec run;
    const std::vector<fixtures::Peak> alpha = {{120.1, 100.0}, {250.2, 400.0}, {333.3, 900.0}};
    const std::vector<fixtures::Peak> gamma = {{150.0, 500.0}, {275.5, 300.0}};
    // Scans are numbered from one in this order: 2 and 4 measure 500.25, 3 and 5 measure 600.3,
    // and 6 is the MS3 scan. The tests' labels rest on this, as in "(2-4)" and "(3-5)", so a scan
    // added in between would change them.
    run.scans = {fixtures::Ms1Scan(1.0, {{500.25, 1e5}, {600.3, 8e4}}),
                 fixtures::MsnScan(1.1, {500.25}, alpha),
                 fixtures::MsnScan(1.2, {600.3}, gamma),
                 fixtures::MsnScan(1.3, {500.25}, alpha),
                 fixtures::MsnScan(1.4, {600.3}, gamma),
                 fixtures::MsnScan(1.5, {500.25, 333.3}, {{150.0, 50.0}, {200.0, 80.0}})};
    return run;
}

// Alpha is the first precursor's spectrum, Beta shares one of its peaks, record 3 is damaged (skipped,
// still counted) and Gamma is the second precursor's.
constexpr const char* kLibrary = "BEGIN IONS\nTITLE=Alpha\nPEPMASS=500.25\nCHARGE=1+\nFORMULA=C20H30N4O5\n"
                                 "ADDUCT=[M+H]+\nIONMODE=positive\n120.1 10\n250.2 40\n333.3 90\nEND IONS\n"
                                 "BEGIN IONS\nTITLE=Beta\nPEPMASS=500.25\n250.2 100\n410.0 50\nEND IONS\n"
                                 "BEGIN IONS\nTITLE=Broken\nPEPMASS=500.25\nnan 10\nEND IONS\n"
                                 "BEGIN IONS\nTITLE=Gamma\nPEPMASS=600.3\n150.0 5\n275.5 3\nEND IONS\n";

// One server with its libraries is started for the whole suite and shared by the tests, which send
// it read requests. A test that needs other arguments starts its own process, as the one without a
// library does.
class ViewHits : public ::testing::Test {
protected:
    // The files must exist before the process starts. The unreadable library is given first, so it
    // takes index 0 and the real one index 1, which the record requests rely on.
    static void SetUpTestSuite() {
        s_run = new std::string(fixtures::TempPath("view-hits.mzML"));
        ASSERT_TRUE(fixtures::WriteRun(HitsRun(), *s_run));
        s_library = new std::string(fixtures::TempPath("view-hits.mgf"));
        std::ofstream(*s_library) << kLibrary;
        s_unreadable = new std::string(fixtures::TempPath("view-hits-notes.txt"));
        std::ofstream(*s_unreadable) << "not a library\n";
        s_view = new ViewProcess({*s_run, "--library", *s_unreadable, "--library", *s_library});
        s_view->WaitUntilOpen();
        // Waits out the preparation for the default settings. Tests that expect 200 at the first
        // request would otherwise meet a 409.
        WaitFor("/api/runs/view-hits.mzML/hits?scan=2");
    }
    // The process goes before the strings. If set-up stopped early, the pointers not yet set are
    // null, and deleting null does nothing.
    static void TearDownTestSuite() {
        delete s_view;
        for (std::string* path : {s_run, s_library, s_unreadable})
            delete path;
    }
    // Asks the shared server unless another is passed. A missing response is recorded as a failure
    // and gives a null document.
    static json GetJson(const std::string& path, int expectedStatus, ViewProcess* view = nullptr) {
        httplib::Client client = (view ? view : s_view)->Client();
        httplib::Result result = client.Get(path.c_str());
        EXPECT_TRUE(result) << path;
        if (!result)
            return json();
        EXPECT_EQ(result->status, expectedStatus) << path << ": " << result->body;
        return json::parse(result->body, nullptr, false);
    }
    // Asks until the libraries are prepared for the request's setting (409 until then).
    static json WaitFor(const std::string& path) {
        httplib::Client client = s_view->Client();
        // Up to 400 tries with 25 ms between them, about ten seconds plus the time of the
        // requests. A request without a response is tried again too. The first status other than
        // 409 ends the wait, even an error, so callers check the contents themselves.
        for (int i = 0; i < 400; ++i) {
            httplib::Result result = client.Get(path.c_str());
            if (result && result->status != 409)
                return json::parse(result->body, nullptr, false);
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        ADD_FAILURE() << path << " stayed 409";
        return json();
    }
    // Builds the item parameter from a label, encoding spaces alone: "3 at 1.20 mins" becomes
    // item=3%20at%201.20%20mins. A label with an ampersand, a plus or a percent sign would need
    // more than this.
    static std::string Item(const std::string& label) {
        std::string query = "item=";
        for (char c : label)
            query += c == ' ' ? std::string("%20") : std::string(1, c);
        return query;
    }

    // Static because the suite's set-up runs without a test object, while a new object is made for
    // each test.
    static ViewProcess* s_view;
    static std::string *s_run, *s_library, *s_unreadable;
};
ViewProcess* ViewHits::s_view = nullptr;
std::string *ViewHits::s_run = nullptr, *ViewHits::s_library = nullptr, *ViewHits::s_unreadable = nullptr;

TEST_F(ViewHits, AnItemsHitsAreTheSearchCommandsHitDocument) {
    json doc = GetJson("/api/runs/view-hits.mzML/hits?" + Item("Average spectrum MS2 500.25 (2-4)"), 200);
    EXPECT_EQ(doc["score"], "entropy");
    EXPECT_EQ(doc["precursor_tolerance"], "0.02");
    EXPECT_EQ(doc["libraries"], json::array({*s_library})); // the unreadable one is left out
    // The library file holds four records; the damaged one is not among the searchable spectra.
    EXPECT_EQ(doc["library_spectra"], 3);
    const json& hits = doc["hits"];
    // Alpha and Beta both have the precursor 500.25. Gamma, at 600.3, is far outside the tolerance
    // of 0.02.
    ASSERT_EQ(hits.size(), 2u) << doc.dump();
    EXPECT_EQ(hits[0]["name"], "Alpha");
    // The run's intensities of 100, 400 and 900 are ten times the record's 10, 40 and 90. Scores
    // compare proportions, so this is a perfect match up to rounding.
    EXPECT_NEAR(hits[0]["score"].get<double>(), 1.0, 1e-6);
    EXPECT_EQ(hits[0]["matches"], 3);
    EXPECT_EQ(hits[0]["precursor_ppm"], 0.0);
    EXPECT_EQ(hits[0]["adduct"], "[M+H]+");
    EXPECT_EQ(hits[0]["formula"], "C20H30N4O5");
    EXPECT_EQ(hits[0]["kind"], "average");
    EXPECT_EQ(hits[1]["name"], "Beta");
    // Beta shares the peak at 250.2 but not its 410.0, so it is a hit with a lower score.
    EXPECT_LT(hits[1]["score"].get<double>(), hits[0]["score"].get<double>());
    // The record numbers count the damaged record, as the file does.
    json other =
        GetJson("/api/runs/view-hits.mzML/hits?" + Item("Average spectrum MS2 600.30 (3-5)") + "&top=1", 200);
    ASSERT_EQ(other["hits"].size(), 1u);
    EXPECT_EQ(other["hits"][0]["name"], "Gamma");
    // Alpha is 1, Beta 2, the damaged record 3 and Gamma 4. The number can be passed on to the
    // record request, which counts the same way.
    EXPECT_EQ(other["hits"][0]["record"], 4);
    // A scan by number, and another score, prepared when first asked for.
    json scan = GetJson("/api/runs/view-hits.mzML/hits?scan=3", 200);
    EXPECT_EQ(scan["hits"][0]["name"], "Gamma");
    // A spectrum from one scan is reported as "single", where the item above was an "average".
    EXPECT_EQ(scan["hits"][0]["kind"], "single");
    // A scan item of either view is its scan.
    for (const std::string view : {"&scans=1", "&mode=experiment"}) {
        // The label is resolved to scan 3 with either parameter, and the hit names its query by
        // scan number, not by the label.
        json item = GetJson("/api/runs/view-hits.mzML/hits?" + Item("3 at 1.20 mins") + view, 200);
        ASSERT_FALSE(item["hits"].empty()) << view;
        EXPECT_EQ(item["hits"][0]["query"], "scan 3") << view;
        EXPECT_EQ(item["hits"][0]["name"], "Gamma") << view;
    }
    // The set-up waited for the default score alone, so this request may get 409 while the
    // libraries are prepared for cosine; hence WaitFor and not GetJson.
    json cosine = WaitFor("/api/runs/view-hits.mzML/hits?" + Item("Average spectrum MS2 500.25 (2-4)") +
                          "&score=cosine&min-matches=2");
    EXPECT_EQ(cosine["score"], "cosine");
    ASSERT_EQ(cosine["hits"].size(), 1u) << cosine.dump(); // Beta matches one peak
    EXPECT_EQ(cosine["hits"][0]["name"], "Alpha");
}

// The peaks come back with the intensities written in the library file, on their own scale, so a
// plot has to scale them against the measured spectrum.
TEST_F(ViewHits, ARecordGivesItsOwnPeaksForTheMirrorPlot) {
    // Library 1: the order they were given, the unreadable one first.
    json alpha = GetJson("/api/libraries/record?library=1&record=1", 200);
    EXPECT_EQ(alpha["name"], "Alpha");
    EXPECT_EQ(alpha["mz"], json::array({120.1, 250.2, 333.3}));
    EXPECT_EQ(alpha["intensity"], json::array({10.0, 40.0, 90.0})); // not the score's weights
    EXPECT_EQ(alpha["precursor_mz"], 500.25);
    // The same number that the hit list gives for Gamma, with the damaged record counted.
    EXPECT_EQ(GetJson("/api/libraries/record?library=1&record=4", 200)["name"], "Gamma");
}

TEST_F(ViewHits, UnreadableLibrariesAndBadRecordsAreReportedAndTheRestUsed) {
    json status = GetJson("/api/libraries", 200);
    // One unreadable library does not keep the state from becoming ready; it is counted and
    // explained in the messages instead.
    EXPECT_EQ(status["state"], "ready");
    EXPECT_EQ(status["spectra"], 3);
    EXPECT_EQ(status["unreadable"], 1);
    const std::string messages = status["messages"].dump();
    EXPECT_NE(messages.find("is neither MGF nor MSP"), std::string::npos) << messages;
    EXPECT_NE(messages.find("record 3"), std::string::npos) << messages;
    // The same message must also appear in what the process prints, for someone who never opens
    // the page.
    EXPECT_TRUE(s_view->WaitToSay("is neither MGF nor MSP")) << s_view->Said();
}

TEST_F(ViewHits, BadRequestsAreRefused) {
    const std::string hits = "/api/runs/view-hits.mzML/hits?";
    // 400 stands for a missing or unacceptable parameter, 404 for something that is not there, and
    // 422 for something that exists but cannot serve the request, such as an MS1 scan or the
    // unreadable library. A min-score of 2 lies above the 1 that a perfect match gets.
    const std::pair<std::string, int> cases[] = {
        {hits + Item("Average spectrum MS2 500.25 (2-4)") + "&score=dot", 400},
        {hits + Item("Average spectrum MS2 500.25 (2-4)") + "&precursor-tolerance=10ppx", 400},
        {hits + Item("Average spectrum MS2 500.25 (2-4)") + "&top=0", 400},
        {hits + Item("Average spectrum MS2 500.25 (2-4)") + "&fragment-tolerance=50", 400},
        {hits + Item("Average spectrum MS2 500.25 (2-4)") + "&min-score=2", 400},
        {hits, 400},
        {hits + "item=Nothing%20like%20it", 404},
        {hits + "scan=1", 422},                            // an MS1 scan
        {hits + "scan=99", 404},                           // beyond the run
        {"/api/libraries/record?library=1&record=3", 404}, // the damaged record
        {"/api/libraries/record?library=1&record=99", 404},
        {"/api/libraries/record?library=2&record=1", 404},
        {"/api/libraries/record?library=0&record=1", 422}, // the unreadable library
        {"/api/libraries/record?library=1", 400},
    };
    for (const auto& [path, status] : cases) {
        json error = GetJson(path, status);
        // The body repeats the HTTP status, so a client holding just the document still knows it.
        EXPECT_EQ(error["status"], status) << path;
        EXPECT_FALSE(error["error"].get<std::string>().empty()) << path;
    }
}

TEST_F(ViewHits, WithoutALibraryTheHitsSayHowToGiveOne) {
    // A second process on the same run file, ended when the test returns; the shared server keeps
    // its libraries.
    ViewProcess bare({*s_run});
    bare.WaitUntilOpen();
    // Having no library is a normal state and answers 200, while asking for hits is a 404 whose
    // text names the option to use.
    EXPECT_EQ(GetJson("/api/libraries", 200, &bare)["state"], "none");
    json error = GetJson("/api/runs/view-hits.mzML/hits?scan=2", 404, &bare);
    EXPECT_NE(error["error"].get<std::string>().find("--library"), std::string::npos);
}

// Downloads are named by what they hold.
TEST_F(ViewHits, DownloadsAreNamedByTheSpectrumsKind) {
    httplib::Client client = s_view->Client();
    // A name is made of the run's file name without its extension, the kind of spectrum and the
    // format's extension. The scan item is asked for with scans=1.
    const std::pair<std::string, std::string> cases[] = {
        {"export.mgf?" + Item("Composite spectrum MS3 500.25,333.30"), "view-hits-composite.mgf"},
        {"export.mzML?" + Item("Average spectrum MS2 500.25 (2-4)"), "view-hits-average.mzML"},
        {"export.mgf?" + Item("6 at 1.50 mins") + "&scans=1", "view-hits-scan.mgf"},
    };
    for (const auto& [what, name] : cases) {
        httplib::Result result = client.Get(("/api/runs/view-hits.mzML/" + what).c_str());
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200) << what << ": " << result->body;
        // The quotes are part of the searched text, so the whole file name has to match and not
        // just a piece of it.
        EXPECT_NE(result->get_header_value("Content-Disposition").find("filename=\"" + name + "\""),
                  std::string::npos)
            << what << ": " << result->get_header_value("Content-Disposition");
    }
}

} // namespace
} // namespace viewtest
