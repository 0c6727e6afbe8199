// msnav view's browsing documents over HTTP: the run's chromatograms, any scan's header and the scans of
// an item, on small runs whose sums can be worked out by hand.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "ViewProcess.h"
#include "tests/fixtures/RunBuilder.h"

namespace viewtest {
namespace {

using nlohmann::json;

// Two MS1 scans around an MS2 scan: TIC 40 and 25, base peaks 30 at 200 and 20 at 100.
fixtures::RunSpec SmallRun() {
    fixtures::RunSpec run;
    // Scans are numbered from one in this order, so these become scans 1, 2 and 3. The peak at
    // 200.004 lies 0.004 away from 200, which lets the extracted ion tests move it in or out by
    // the tolerance alone.
    run.scans = {fixtures::Ms1Scan(1.0, {{100.0, 10.0}, {200.0, 30.0}}),
                 fixtures::MsnScan(1.1, {200.0}, {{50.0, 5.0}, {80.0, 7.0}}),
                 fixtures::Ms1Scan(1.2, {{100.0, 20.0}, {200.004, 5.0}})};
    // Index 1 is the MS2 scan. Energies and charges run parallel to its precursor list, here the
    // single 200.0, and the header test reads both values back.
    run.scans[1].energies = {27.5};
    run.scans[1].charges = {2};
    return run;
}

// Gives the path for the server's command line; the file name in it is also the run's identifier
// in the request URLs. A failed write is recorded with EXPECT because ASSERT cannot be used in a
// function that returns a value.
std::string Written(const fixtures::RunSpec& spec, const std::string& name) {
    const std::string path = fixtures::TempPath(name);
    EXPECT_TRUE(fixtures::WriteRun(spec, path));
    return path;
}

// The same run without the total ion current and base peak in its spectrum headers.
std::string WithoutHeaderSums(const std::string& path, const std::string& name) {
    // Read and written in binary mode, so the bytes outside the removed elements stay as they
    // were.
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Each [^>]* keeps the match inside one tag, so a whole self-closing cvParam goes and its
    // neighbours stay. The alternatives are the exact name "total ion current" and names starting
    // with "base peak ".
    text = std::regex_replace(text,
                              std::regex("<cvParam[^>]*\"(total ion current|base peak [^\"]*)\"[^>]*/>"), "");
    // Shows that the pattern met the writer's format. If it matched nothing, the bare run would
    // still carry its sums and the test would no longer reach the path that adds up the peaks.
    EXPECT_EQ(text.find("total ion current"), std::string::npos);
    const std::string stripped = fixtures::TempPath(name);
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before its path is handed on.
    std::ofstream(stripped, std::ios::binary) << text;
    return stripped;
}

// Fetches a path and checks its status, 200 unless the caller expects a refusal. Parsing runs with
// exceptions off, so a body that is not JSON gives a discarded value here instead of throwing from
// the parser.
json GetJson(httplib::Client& client, const std::string& path, int status = 200) {
    httplib::Result result = client.Get(path.c_str());
    EXPECT_TRUE(result) << path;
    // Without a response there is nothing to dereference. The failure is already recorded, and the
    // caller gets a null document.
    if (!result)
        return json();
    EXPECT_EQ(result->status, status) << path << ": " << result->body;
    return json::parse(result->body, nullptr, false);
}

// Both runs must give the same numbers, so the same expectations are run against the file with
// header sums and the one without.
TEST(ViewChromatograms, TotalBasePeakAndExtractedIonOverTheMs1Scans) {
    const std::string run = Written(SmallRun(), "chrom.mzML");
    // With and without the sums in the headers: worked out from the peaks where the header is silent.
    ViewProcess view({run, WithoutHeaderSums(run, "chrom-bare.mzML")});
    view.WaitUntilOpen();
    httplib::Client client = view.Client();
    for (const std::string id : {"chrom.mzML", "chrom-bare.mzML"}) {
        SCOPED_TRACE(id);
        const std::string base = "/api/runs/" + id + "/chromatogram";
        json tic = GetJson(client, base);
        EXPECT_EQ(tic["kind"], "tic");
        EXPECT_EQ(tic["ms_level"], 1);
        EXPECT_EQ(tic["points"], 2);
        // The columns run in parallel, one entry per drawn scan. Scan 2 is MS2 and is left out, so
        // the entries belong to scans 1 and 3.
        EXPECT_EQ(tic["scan"], json({1, 3}));
        EXPECT_EQ(tic["time"], json({1.0, 1.2}));
        EXPECT_EQ(tic["intensity"], json({40.0, 25.0}));
        // The m/z field is present but null for a kind that extracts nothing; the xic request
        // below fills it.
        EXPECT_TRUE(tic["mz"].is_null());

        json bpc = GetJson(client, base + "?kind=bpc");
        // Scan 1 has peaks of 10 and 30, scan 3 of 20 and 5, so the highest are 30 at 200 and 20
        // at 100.
        EXPECT_EQ(bpc["intensity"], json({30.0, 20.0}));
        EXPECT_EQ(bpc["base_peak_mz"], json({200.0, 100.0}));

        // 200.004 lies inside a tolerance of 0.01 and outside one of 0.001.
        json wide = GetJson(client, base + "?kind=xic&mz=200&tolerance=0.01");
        EXPECT_EQ(wide["intensity"], json({30.0, 5.0}));
        EXPECT_EQ(wide["mz"], 200.0);
        EXPECT_EQ(wide["tolerance"], 0.01);
        // The distance of 0.004 now exceeds the tolerance. Scan 3 stays in the trace with an
        // intensity of zero, so the points still line up with the scan and time columns.
        EXPECT_EQ(GetJson(client, base + "?kind=xic&mz=200&tolerance=0.001")["intensity"], json({30.0, 0.0}));
        // The tree's tolerance when none is given (the run's default, 0.5).
        EXPECT_EQ(GetJson(client, base + "?kind=xic&mz=200.3")["intensity"], json({30.0, 5.0}));
    }
}

// With no MS1 scan to draw, the trace falls back to the MS2 scans, and a null ms_level tells the
// client that no single level was chosen. The single peaks of 4 and 6 are the expected totals.
TEST(ViewChromatograms, CoverEveryScanOfARunWithoutMs1Scans) {
    fixtures::RunSpec spec;
    spec.scans = {fixtures::MsnScan(2.0, {300.0}, {{90.0, 4.0}}),
                  fixtures::MsnScan(2.5, {300.0}, {{91.0, 6.0}})};
    ViewProcess view({Written(spec, "msn-only.mzML")});
    view.WaitUntilOpen();
    httplib::Client client = view.Client();
    json tic = GetJson(client, "/api/runs/msn-only.mzML/chromatogram");
    EXPECT_TRUE(tic["ms_level"].is_null()) << tic;
    EXPECT_EQ(tic["intensity"], json({4.0, 6.0}));
}

TEST(ViewChromatograms, RefuseWhatTheyCannotDraw) {
    ViewProcess view({Written(SmallRun(), "refused.mzML")});
    view.WaitUntilOpen();
    httplib::Client client = view.Client();
    const std::string base = "/api/runs/refused.mzML/";
    // A query below the run, the status it must get and a piece of text its error must contain. A
    // request that is incomplete or has a bad value gets 400; a well-formed one naming a scan or
    // item the run lacks gets 404. The value nan has its own case because common number parsers
    // accept it.
    const struct {
        const char* query;
        int status;
        const char* says;
    } cases[] = {
        {"chromatogram?kind=uv", 400, "kind"},
        {"chromatogram?kind=xic", 400, "mz="},
        {"chromatogram?kind=xic&mz=abc", 400, "'mz' must be a number"},
        {"chromatogram?kind=xic&mz=nan", 400, "'mz' must be a number"},
        {"chromatogram?kind=xic&mz=200&tolerance=0", 400, "'tolerance'"},
        {"chromatogram?kind=xic&mz=-5", 400, "'mz'"},
        {"scan", 400, "scan=N"},
        {"scan?scan=x", 400, "'scan'"},
        {"scan?scan=99", 404, "no scan 99"},
        {"item-scans", 400, "name the item"},
        {"item-scans?item=Composite%20spectrum%20MS9%201.00", 404, "Composite spectrum MS9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        json answer = GetJson(client, base + c.query, c.status);
        // The message is searched for a fragment, so its wording may change as long as it still
        // names the parameter or the thing that was not found.
        EXPECT_NE(answer["error"].get<std::string>().find(c.says), std::string::npos) << answer;
    }
}

// Scan 2 has a neighbour on both sides, while scans 1 and 3 are the two ends of the run, so the
// three requests cover the middle and both edges.
TEST(ViewScans, HeaderOfAnyScanWithItsChainAndNeighbours) {
    ViewProcess view({Written(SmallRun(), "headers.mzML")});
    view.WaitUntilOpen();
    httplib::Client client = view.Client();
    json msn = GetJson(client, "/api/runs/headers.mzML/scan?scan=2");
    EXPECT_EQ(msn["ms_level"], 2);
    EXPECT_DOUBLE_EQ(msn["time"].get<double>(), 1.1);
    EXPECT_EQ(msn["filter"], "+ c NSI Full ms2 200.00@cid27.50 [80.00-2000.00]");
    EXPECT_EQ(msn["data_type"], "centroid");
    EXPECT_EQ(msn["peaks"], 2);
    // ASSERT stops the test here if the chain is empty, since the next lines index its first
    // entry.
    ASSERT_EQ(msn["precursors"].size(), 1u) << msn;
    EXPECT_EQ(msn["precursors"][0]["mz"], 200.0);
    EXPECT_EQ(msn["precursors"][0]["activation"], "cid");
    EXPECT_EQ(msn["precursors"][0]["energy"], 27.5);
    EXPECT_EQ(msn["precursors"][0]["charge"], 2);
    EXPECT_EQ(msn["charge"], 2);
    // Neighbours are taken by scan number across levels: both scans around this MS2 scan are MS1.
    EXPECT_EQ(msn["previous"], 1);
    EXPECT_EQ(msn["next"], 3);

    json first = GetJson(client, "/api/runs/headers.mzML/scan?scan=1");
    EXPECT_EQ(first["ms_level"], 1);
    // An MS1 scan has an empty chain, not a null one, so a client can loop over it without a
    // check; its charge is null.
    EXPECT_EQ(first["precursors"], json::array());
    EXPECT_TRUE(first["charge"].is_null());
    EXPECT_TRUE(first["previous"].is_null());
    EXPECT_EQ(first["base_peak"], json({{"mz", 200.0}, {"intensity", 30.0}}));
    EXPECT_TRUE(GetJson(client, "/api/runs/headers.mzML/scan?scan=3")["next"].is_null());
}

TEST(ViewScans, ScansOfAnItemWithTheirTimes) {
    ViewProcess view({SampleRun()});
    view.WaitUntilOpen();
    httplib::Client client = view.Client();
    const std::string query =
        "/api/runs/sample.mzML/item-scans?item=Composite%20spectrum%20MS3%20788.90,650.40";
    // Asked before and after the spectrum was shown: the same scans.
    json before = GetJson(client, query);
    // Asked for its effect on the server, not its answer: building the spectrum must not change
    // which scans the item is said to have.
    GetJson(client, "/api/runs/sample.mzML/spectrum?item=Composite%20spectrum%20MS3%20788.90,650.40");
    json after = GetJson(client, query);
    EXPECT_EQ(before, after);
    json spectrum =
        GetJson(client, "/api/runs/sample.mzML/spectrum?item=Composite%20spectrum%20MS3%20788.90,650.40");
    // The composite sums the MS2 scans of 788.90 and the MS3 scans of 788.90,650.40: every one is marked,
    // with the time and order its header gives.
    std::set<int> scans, orders;
    for (const json& s : after["scans"]) {
        scans.insert(s["scan"].get<int>());
        orders.insert(s["ms_level"].get<int>());
        // Each scan's own header document is fetched, so the list is compared with what the server
        // says elsewhere about the same scan.
        json header =
            GetJson(client, "/api/runs/sample.mzML/scan?scan=" + std::to_string(s["scan"].get<int>()));
        EXPECT_EQ(s["time"], header["time"]);
        EXPECT_EQ(s["ms_level"], header["ms_level"]);
    }
    // The exact set is required: an MS1 scan in the list would fail this, and so would a list
    // missing either level.
    EXPECT_EQ(orders, (std::set<int>{2, 3}));
    // The spectrum document gives its range by first and last scan; both ends must be among the
    // marked scans.
    EXPECT_EQ(scans.count(spectrum["first_scan"].get<int>()), 1u);
    EXPECT_EQ(scans.count(spectrum["last_scan"].get<int>()), 1u);
}

} // namespace
} // namespace viewtest

namespace viewtest {
namespace {

// Runs of one file name get the folders that tell them apart in their labels; their identifiers stay
// as they were (the page's bookmarks hold them).
TEST(ViewRunNames, TellSameNamedRunsApartByTheirFolders) {
    const std::string root = fixtures::TempPath("names");
    for (const char* folder : {"a/x", "b/x", "c"})
        std::filesystem::create_directories(root + "/" + folder);
    const std::vector<std::string> paths = {root + "/a/x/run.mzML", root + "/b/x/run.mzML",
                                            root + "/c/run.mzML", root + "/c/other.mzML"};
    // copy_file without options fails when the target exists, so the folders must not already hold
    // these files.
    for (const std::string& path : paths)
        std::filesystem::copy_file(SampleRun(), path);
    // The last path is given twice on purpose: the two runs share even their folders, so only a
    // number can tell them apart.
    ViewProcess view({paths[0], paths[1], paths[2], paths[3], paths[3]});
    view.WaitUntilOpen();
    httplib::Client client = view.Client();
    json runs = GetJson(client, "/api/runs")["runs"];
    std::vector<std::string> labels, ids;
    for (const json& run : runs) {
        labels.push_back(run["label"]);
        ids.push_back(run["id"]);
    }
    // The first two runs need two folders, because x/run.mzML would fit both; c/run.mzML is told
    // apart by one. The two other.mzML entries get no folder, since none would help, and the
    // second takes a (2).
    EXPECT_EQ(labels, (std::vector<std::string>{"a/x/run.mzML", "b/x/run.mzML", "c/run.mzML", "other.mzML",
                                                "other.mzML (2)"}));
    // Identifiers count within a file name in the order given: the first keeps the bare name,
    // later ones get -2 and -3.
    EXPECT_EQ(ids, (std::vector<std::string>{"run.mzML", "run.mzML-2", "run.mzML-3", "other.mzML",
                                             "other.mzML-2"}));
}

} // namespace
} // namespace viewtest

namespace viewtest {
namespace {

// The binary form: the document's other fields in JSON, then its columns as little-endian float64.
struct BinaryAnswer {
    json document;
    // Keyed by the names in the document's "arrays" list. Values are doubles throughout, scan
    // numbers included.
    std::map<std::string, std::vector<double>> columns;
};

// Decodes a body made of a four-byte little-endian length, that many bytes of JSON, padding, and
// then the columns back to back in the order the JSON's "arrays" lists them.
BinaryAnswer ReadBinary(const std::string& body) {
    BinaryAnswer answer;
    EXPECT_GE(body.size(), 4u);
    std::uint32_t length = 0;
    // Built byte by byte, so the result does not depend on the host's byte order. The cast to
    // unsigned char matters: where char is signed, a byte of 0x90 would otherwise spread ones into
    // the higher bits.
    for (int b = 0; b < 4; ++b)
        length |= (std::uint32_t)(unsigned char)body[b] << (8 * b);
    answer.document = json::parse(body.substr(4, length));
    // Rounds the end of the JSON up to a multiple of 8, where the doubles start. With a length of
    // 50, (4 + 50 + 7) / 8 * 8 is 56, leaving two bytes of padding.
    std::size_t offset = (4 + length + 7) / 8 * 8;
    for (const json& array : answer.document["arrays"]) {
        std::vector<double> values(array["length"].get<std::size_t>());
        EXPECT_LE(offset + values.size() * 8, body.size());
        for (double& value : values) {
            std::uint64_t bits = 0;
            for (int b = 0; b < 8; ++b)
                bits |= (std::uint64_t)(unsigned char)body[offset++] << (8 * b);
            // The assembled bits are copied into the double, since converting the integer would
            // give its numeric value instead.
            std::memcpy(&value, &bits, sizeof value);
        }
        answer.columns[array["name"].get<std::string>()] = values;
    }
    // The columns must use up the body exactly; bytes left over would mean that the lengths and
    // the data disagree.
    EXPECT_EQ(offset, body.size());
    return answer;
}

// Asks for the same document in both forms and compares them, first for spectra and then for
// chromatograms.
TEST(ViewBinaryArrays, CarryTheSameNumbersAsTheJson) {
    ViewProcess view({SampleRun()});
    view.WaitUntilOpen();
    httplib::Client client = view.Client();
    for (const std::string query :
         {"spectrum?scan=20", "spectrum?item=Composite%20spectrum%20MS3%20788.90,650.40",
          "spectrum?scan=1"}) {
        SCOPED_TRACE(query);
        json text = GetJson(client, "/api/runs/sample.mzML/" + query);
        httplib::Result binary = client.Get(("/api/runs/sample.mzML/" + query + "&format=binary").c_str());
        ASSERT_TRUE(binary);
        ASSERT_EQ(binary->status, 200) << binary->body;
        EXPECT_EQ(binary->get_header_value("Content-Type"), "application/vnd.msnav.arrays");
        BinaryAnswer answer = ReadBinary(binary->body);
        const auto& mz = answer.columns["mz"];
        const auto& intensity = answer.columns["intensity"];
        ASSERT_EQ(mz.size(), text["peaks"].size());
        for (std::size_t i = 0; i < mz.size(); ++i) {
            // Compared exactly, without a tolerance: the two forms must carry the same double.
            EXPECT_EQ(mz[i], text["peaks"][i][0].get<double>());
            EXPECT_EQ(intensity[i], text["peaks"][i][1].get<double>());
        }
        // Everything else is the document as it is.
        json rest = text;
        // Peaks exist in the JSON form and the array list in the binary one. With both removed,
        // the remaining fields must be equal.
        rest.erase("peaks");
        answer.document.erase("arrays");
        EXPECT_EQ(answer.document, rest);
    }
    for (const std::string kind : {"tic", "bpc", "xic&mz=788.9"}) {
        SCOPED_TRACE(kind);
        const std::string query = "/api/runs/sample.mzML/chromatogram?kind=" + kind;
        json text = GetJson(client, query);
        BinaryAnswer answer = ReadBinary(client.Get((query + "&format=binary").c_str())->body);
        for (const char* column : {"scan", "time", "intensity", "base_peak_mz"}) {
            // The columns depend on the kind, so one that the JSON form lacks is passed over.
            if (!text.contains(column))
                continue;
            // Scan numbers are integers in the JSON and doubles in the columns; the comparison is
            // numeric, so 1 equals 1.0.
            EXPECT_EQ(json(answer.columns[column]), text[column]) << column;
        }
        EXPECT_EQ(answer.document["points"], text["points"]);
    }
    json refused = GetJson(client, "/api/runs/sample.mzML/spectrum?scan=20&format=xml", 400);
    EXPECT_NE(refused["error"].get<std::string>().find("'format' must be json or binary"), std::string::npos);
}

} // namespace
} // namespace viewtest
