// msnav search: a run's spectra and MSn trees against spectral libraries, the output formats, and
// libraries that cannot be read.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "HostRuns.h"
#include "MsnavProcess.h"
#include "tests/fixtures/RunBuilder.h"

using namespace hosttest;

namespace {

// Splits tab-separated text into rows, with the header as row 0, so a table of two hits has size 3
// and empty text has size 0. getline yields no cell after a final tab, so a row whose last column
// is empty comes out shorter than the header.
std::vector<std::vector<std::string>> Table(const std::string& tsv) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(tsv);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cells;
        std::istringstream fields(line);
        for (std::string cell; std::getline(fields, cell, '\t');)
            cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

// Looks a cell up by its header name, so tests survive a change in column order. Rows count from 1
// for the first hit. A row cut short by empty last columns gives an empty string, while a row that
// does not exist throws from at().
std::string Column(const std::vector<std::vector<std::string>>& table, std::size_t row,
                   const std::string& name) {
    const auto& header = table.at(0);
    for (std::size_t i = 0; i < header.size(); ++i)
        if (header[i] == name)
            return i < table.at(row).size() ? table.at(row)[i] : "";
    // An unknown column marks the test as failed but lets it run on. The empty string returned can
    // still make a later std::stod throw.
    ADD_FAILURE() << "no column " << name;
    return "";
}

// Returns the path so that a file can be written in the middle of an argument list. The temporary
// stream closes before the return, so the text is on disk when msnav starts.
std::string Write(const std::string& name, const std::string& text) {
    const std::string path = fixtures::TempPath(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Two compounds with the same MS2 spectrum under precursor 400.00, told apart only by their MS3
// spectra of 400.00 -> 150.00. The run measured compound A: its MS2 matches B's library MS2 exactly
// and A's less well, its MS3 matches A's.
struct TwoCompounds {
    std::string run;
    std::string library;
};

// The files are made on the first call and shared by the tests that follow, so no test may change
// them. If making them throws, the static stays unset and the next call tries again.
const TwoCompounds& MakeTwoCompounds() {
    static const TwoCompounds made = [] {
        // The run's MS2 is the same as compound B's record, peak for peak. Compound A's has 200
        // instead of 300 at m/z 200, and a peak at 230 in place of 260, so it shares three of the
        // four.
        const std::vector<fixtures::Peak> ms2 = {
            {100.0, 50.0}, {150.0, 1000.0}, {200.0, 300.0}, {260.0, 80.0}};
        const std::vector<fixtures::Peak> ms3 = {{60.0, 100.0}, {80.0, 400.0}, {121.0, 200.0}};
        fixtures::RunSpec run;
        // Scans are numbered in this order: 1 is the survey scan, 2 and 4 are MS2, 3 and 5 are
        // MS3. This is where the "(2-4)" in the tests' item label comes from.
        run.scans = {fixtures::Ms1Scan(0.1, {{400.0, 1000.0}}), fixtures::MsnScan(0.2, {400.0}, ms2),
                     fixtures::MsnScan(0.3, {400.0, 150.0}, ms3), fixtures::MsnScan(0.4, {400.0}, ms2),
                     fixtures::MsnScan(0.5, {400.0, 150.0}, ms3)};
        TwoCompounds files;
        files.run = fixtures::TempPath("two compounds.mzML");
        // GoogleTest's fatal assertions need a function that returns void, so a failed write is
        // reported by throwing.
        if (!fixtures::WriteRun(run, files.run))
            throw std::runtime_error("cannot write " + files.run);
        // Compound B comes first in the file, so A cannot reach the top of the tree search through
        // file order. B's MS3 peaks at 70 and 95 share no m/z with the run's 60, 80 and 121.
        files.library =
            Write("two compounds.mgf",
                  "BEGIN IONS\nTITLE=Compound B\nINCHIKEY=BBBBBBBBBBBBBB-UHFFFAOYSA-N\nPEPMASS=400.0\n"
                  "MSLEVEL=2\n100 50\n150 1000\n200 300\n260 80\nEND IONS\n"
                  "BEGIN IONS\nTITLE=Compound B\nINCHIKEY=BBBBBBBBBBBBBB-UHFFFAOYSA-N\nPEPMASS=400.0\n"
                  "MSLEVEL=3\nMSN_PRECURSOR_MZS=400.0,150.0\n70 300\n95 100\nEND IONS\n"
                  "BEGIN IONS\nTITLE=Compound A\nINCHIKEY=AAAAAAAAAAAAAA-UHFFFAOYSA-N\nPEPMASS=400.0\n"
                  "MSLEVEL=2\n100 50\n150 1000\n200 200\n230 90\nEND IONS\n"
                  "BEGIN IONS\nTITLE=Compound A\nINCHIKEY=AAAAAAAAAAAAAA-UHFFFAOYSA-N\nPEPMASS=400.0\n"
                  "MSLEVEL=3\nMSN_PRECURSOR_MZS=400.0,150.0\n60 100\n80 400\n121 200\nEND IONS\n");
        return files;
    }();
    return made;
}

TEST(SearchCommand, TheTreeScoreRanksTheCompoundWhoseMs3AlsoMatchesFirst) {
    REQUIRE_MSNAV();
    const TwoCompounds& files = MakeTwoCompounds();
    // MS2 alone: compound B's identical spectrum first.
    const auto ms2 = Table(
        Succeeds({"search", files.run, "-l", files.library, "--item", "Average spectrum MS2 400.00 (2-4)"})
            .out);
    // The header and one row for each compound. The assertion guards the row lookups that follow,
    // which would throw on a shorter table.
    ASSERT_EQ(ms2.size(), 3u);
    EXPECT_EQ(Column(ms2, 1, "name"), "Compound B");
    EXPECT_EQ(Column(ms2, 1, "score"), "1.000000");
    EXPECT_EQ(Column(ms2, 2, "name"), "Compound A");
    // A run named after -l LIB is the run, not a second library.
    EXPECT_EQ(
        Succeeds({"search", "-l", files.library, files.run, "--item", "Average spectrum MS2 400.00 (2-4)"})
            .out,
        Succeeds({"search", files.run, "-l", files.library, "--item", "Average spectrum MS2 400.00 (2-4)"})
            .out);
    // The tree: A first, with both stages matched; B with its MS2 stage only.
    const auto tree = Table(Succeeds({"search", files.run, "-l", files.library, "--tree"}).out);
    ASSERT_EQ(tree.size(), 3u);
    EXPECT_EQ(Column(tree, 1, "query"), "MS2 precursor 400.00");
    EXPECT_EQ(Column(tree, 1, "name"), "Compound A");
    // The query tree has two stages, the MS2 of 400 and the MS3 of 400 to 150. A matches both. B
    // matches the first one only, which gives the 1/2 below even though its MS2 score is perfect.
    EXPECT_EQ(Column(tree, 1, "stages"), "2/2");
    EXPECT_EQ(Column(tree, 1, "coverage"), "1.0000");
    EXPECT_EQ(Column(tree, 2, "name"), "Compound B");
    EXPECT_EQ(Column(tree, 2, "stages"), "1/2");
    // Only the order of the two scores is pinned, not their values, so the weighting may change as
    // long as the matching MS3 outweighs B's better MS2.
    EXPECT_GT(std::stod(Column(tree, 1, "tree_score")), std::stod(Column(tree, 2, "tree_score")));
    // Every score gives that order.
    for (const char* score : {"cosine", "modified-cosine", "unweighted-entropy"}) {
        SCOPED_TRACE(score);
        const auto scored =
            Table(Succeeds({"search", files.run, "-l", files.library, "--tree", "--score", score}).out);
        ASSERT_EQ(scored.size(), 3u);
        EXPECT_EQ(Column(scored, 1, "name"), "Compound A");
    }
}

TEST(SearchCommand, FindsEachExportedCompositeAsItsOwnBestHitInEveryFormat) {
    REQUIRE_MSNAV();
    const std::string dir = OutputDir("search self");
    const std::string library = dir + "/sample library.msp";
    // The library is the run's own export, so each query has an exact counterpart whose name is
    // the query's label. This ties the exporter and the search together: a precursor written with
    // too few digits would show up below as a ppm error.
    Succeeds({"export", SampleRun(), "--all", "-o", library});
    const auto hits = Table(Succeeds({"search", SampleRun(), "--library", library, "--top", "1"}).out);
    // More than two rows means at least two hits besides the header, so the loop below cannot pass
    // by having nothing to check.
    ASSERT_GT(hits.size(), 2u);
    for (std::size_t row = 1; row < hits.size(); ++row) {
        SCOPED_TRACE(Column(hits, row, "query"));
        EXPECT_EQ(Column(hits, row, "name"), Column(hits, row, "query"));
        EXPECT_EQ(Column(hits, row, "score"), "1.000000");
        EXPECT_EQ(Column(hits, row, "precursor_ppm"), "0.00");
        EXPECT_EQ(Column(hits, row, "library_chain"), Column(hits, row, "precursor"));
    }
    const nlohmann::json json = nlohmann::json::parse(
        Succeeds({"search", SampleRun(), "--library", library, "--top", "1", "--format", "json"}).out);
    // The JSON has no header row, hence one entry fewer than the table.
    ASSERT_EQ(json["hits"].size(), hits.size() - 1);
    EXPECT_EQ(json["hits"][0]["query"], Column(hits, 1, "query"));
    const std::string csv =
        Succeeds({"search", SampleRun(), "--library", library, "--top", "1", "-o", "-", "--format", "csv"})
            .out;
    // The header is compared in full because scripts address these columns by name or position.
    // Columns for the tree search are present even though this search does not use --tree.
    EXPECT_EQ(csv.substr(0, csv.find('\n')),
              "run,query,kind,ms_level,precursor,rank,library,record,name,score,"
              "matches,precursor_ppm,tree_score,coverage,stages,adduct,charge,"
              "library_ms_level,library_chain,inchikey,smiles,formula,instrument,"
              "collision_energy,ion_mode,line");
    // The brute-force pass gives the same table.
    EXPECT_EQ(Succeeds({"search", SampleRun(), "--library", library, "--kind", "all", "--precursor-tolerance",
                        "any"})
                  .out,
              Succeeds({"search", SampleRun(), "--library", library, "--kind", "all", "--precursor-tolerance",
                        "any", "--brute-force"})
                  .out);
}

TEST(SearchCommand, LibrariesThatCannotBeReadAreReportedAndTheOthersSearched) {
    REQUIRE_MSNAV();
    const TwoCompounds& files = MakeTwoCompounds();
    const std::string good = files.library;
    // The status tells the two kinds of trouble apart: 1 when a library could not be opened or
    // recognised, 0 when it was read but held no complete spectrum. In both, the message goes to
    // standard error and the hits to standard output.
    struct Case {
        const char* name;
        std::string library;
        int status;
        std::string says;
        bool searched; // the good library's hits are written all the same
    };
    const std::vector<Case> cases = {
        {"not a library", Write("notes.txt", "some notes\n"), 1, "is neither MGF nor MSP", true},
        {"missing", fixtures::TempPath("missing.mgf"), 1, "cannot open library", true},
        {"a folder", fixtures::TempPath(""), 1, "it is a folder", true},
        {"empty", Write("empty.mgf", ""), 0, "holds no spectrum that can be read", true},
        {"cut short", Write("cut.mgf", "BEGIN IONS\nTITLE=x\nPEPMASS=400\n100 5\n"), 0,
         "record 1 (line 1): the file ends before its END IONS", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The faulty library is named before the good one, so the search has to carry on past the
        // trouble to find any hits.
        const ProcessResult result = RunMsnav({"search", files.run, "-l", c.library, "-l", good, "--item",
                                               "Average spectrum MS2 400.00 (2-4)"});
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        // Three rows are the header and the two compounds, the same count as when the good library
        // is searched alone.
        EXPECT_EQ(Table(result.out).size(), c.searched ? 3u : 0u);
    }
    // Nothing to search at all.
    const ProcessResult none = RunMsnav({"search", files.run, "-l", Write("empty2.mgf", "\n")});
    // An empty library beside a good one leaves the status at 0 above; on its own it is an error,
    // since no search can take place.
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("the libraries hold no spectrum to search"), std::string::npos) << none.err;
}

TEST(SearchCommand, RefusesArgumentsItCannotTakeBeforeReadingAnything) {
    REQUIRE_MSNAV();
    const TwoCompounds& files = MakeTwoCompounds();
    // Each entry pairs the extra arguments with a fragment of the message they must cause. The
    // last two point the output at the shared library and run, so the refusal is also what keeps
    // those files intact for other tests.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--precursor-tolerance", "10pp"}, "is not a tolerance"},
        {{"--precursor-tolerance", "-1"}, "is not a tolerance"},
        {{"--score", "dot"}, "is not a score"},
        {{"--kind", "composite,bogus"}, "'bogus' is not a kind of spectrum"},
        {{"--scan", "2", "--item", "x"}, "name two spectra"},
        {{"--tree", "--scan", "2"}, "--tree searches"},
        {{"--top", "0"}, "--top"},
        {{"-o", files.library}, "is the library"},
        {{"-o", files.run}, "never writes onto a file it reads"},
    };
    for (const auto& [extra, says] : cases) {
        SCOPED_TRACE(says);
        // The base command is complete without the extra arguments, so a refusal can be put down
        // to them alone.
        std::vector<std::string> args = {"search", files.run, "-l", files.library};
        args.insert(args.end(), extra.begin(), extra.end());
        const ProcessResult result = RunMsnav(args);
        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_NE(result.err.find(says), std::string::npos) << result.err;
    }
    // The arguments are well formed here; that scan 1 is a survey scan is known only once the run
    // has been read. Hence status 1 and not 2.
    const ProcessResult ms1 = RunMsnav({"search", files.run, "-l", files.library, "--scan", "1"});
    EXPECT_EQ(ms1.status, 1);
    EXPECT_NE(ms1.err.find("is an MS1 scan"), std::string::npos) << ms1.err;
}

} // namespace

namespace {

TEST(SearchCommand, KeepsACacheBesideTheLibraryAndReadsItAgainWhenDamaged) {
    REQUIRE_MSNAV();
    const std::string dir = OutputDir("search cache");
    const std::string library = dir + "/library.mgf";
    Succeeds({"export", SampleRun(), "--all", "-o", library});
    // The suffix is added to the whole file name, so the library's own extension stays in it.
    const std::string cache = library + ".msnav-cache";
    // This run gives the reference output and must also leave no cache behind; otherwise the next
    // search would not be the one that creates it.
    const std::string first = Succeeds({"search", SampleRun(), "-l", library, "--no-cache"}).out;
    EXPECT_FALSE(std::filesystem::exists(cache));
    EXPECT_EQ(Succeeds({"search", SampleRun(), "-l", library}).out, first);
    ASSERT_TRUE(std::filesystem::exists(cache));
    EXPECT_EQ(Succeeds({"search", SampleRun(), "-l", library}).out, first); // from the cache
    // Half the file keeps its beginning, so the header can still be read while the size it states
    // no longer fits. The assertion above matters here: file_size throws if the cache does not
    // exist.
    std::filesystem::resize_file(cache, std::filesystem::file_size(cache) / 2);
    const ProcessResult damaged = RunMsnav({"search", SampleRun(), "-l", library});
    // Damage to the cache is a warning, not a failure: the hits come from the library itself and
    // must equal the reference.
    EXPECT_EQ(damaged.status, 0);
    EXPECT_EQ(damaged.out, first);
    EXPECT_NE(damaged.err.find("is damaged (its size does not agree with its header"), std::string::npos)
        << damaged.err;
    EXPECT_EQ(Succeeds({"search", SampleRun(), "-l", library}).out, first); // rewritten whole
    // A cache folder of the user's choice.
    const std::string folder = dir + "/caches";
    EXPECT_EQ(Succeeds({"search", SampleRun(), "-l", library, "--cache-dir", folder}).out, first);
    // Nothing in this test creates the folder, so msnav has to. is_empty throws on a missing
    // folder, which would fail the test as well. The cache beside the library already exists by
    // now and must not stop this one from being written.
    EXPECT_FALSE(std::filesystem::is_empty(folder));
}

} // namespace

namespace {

TEST(SearchCommand, AnAccurateMassRunIsSearchedAtItsExactPrecursors) {
    REQUIRE_MSNAV();
    // An orbitrap run whose precursors carry five decimals (no filter strings, whose masses would have
    // two): the composite's label says 120.07,103.05; the query takes the masses its scans isolated.
    auto exact = [](double time, std::vector<double> chain, std::vector<fixtures::Peak> peaks) {
        fixtures::ScanSpec scan = fixtures::MsnScan(time, std::move(chain), std::move(peaks));
        scan.filter = "";
        // One charge of 2 for each step of the chain: an MS2 scan gets {2}, an MS3 scan {2, 2}.
        // The size has to come from scan.chain, because the parameter was moved from two lines
        // above.
        scan.charges = std::vector<int>(scan.chain.size(), 2);
        return scan;
    };
    fixtures::RunSpec spec;
    spec.configurations = {{fixtures::kOrbitrap}};
    const std::vector<fixtures::Peak> ms2 = {{65.5, 2e5}, {93.0712, 5e5}, {103.0543, 4e6}, {120.0662, 6e7}};
    const std::vector<fixtures::Peak> ms3 = {{57.0, 3e5}, {75.0, 1e6}, {85.2, 4e5}, {103.0542, 2e5}};
    spec.scans = {fixtures::Ms1Scan(0.5, {{120.0662, 1e8}}), exact(1.0, {120.06612}, ms2),
                  exact(1.2, {120.06612, 103.05423}, ms3)};
    const std::string run = fixtures::TempPath("accurate.mzML");
    ASSERT_TRUE(fixtures::WriteRun(spec, run));
    // The library peaks are the run's three strongest MS3 peaks scaled down by 100000, such as 1e6
    // to 10. The first record states no charge, so the charge cannot rule it out.
    const std::string library =
        Write("accurate.mgf", "BEGIN IONS\nTITLE=exact compound\nPEPMASS=120.06612\nMSLEVEL=3\n"
                              "MSN_PRECURSOR_MZS=120.06612,103.05423\n57 3\n75 10\n85.2 4\n"
                              "END IONS\n"
                              // The same spectrum of an ion of another charge: the query's scans say 2.
                              "BEGIN IONS\nTITLE=triply charged\nPEPMASS=120.06612\nCHARGE=3+\nMSLEVEL=3\n"
                              "MSN_PRECURSOR_MZS=120.06612,103.05423\n57 3\n75 10\n85.2 4\n"
                              "END IONS\n");
    const auto hits =
        Table(Succeeds({"search", run, "-l", library, "--item", "Composite spectrum MS3 120.07,103.05",
                        "--precursor-tolerance", "10ppm", "--precursor-window", "0"})
                  .out);
    // The header and one hit: the record with charge 3+ has the same peaks and precursors and must
    // be dropped for its charge alone.
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(Column(hits, 1, "precursor"), "120.06612,103.05423");
    // Searching with the label's rounded masses would miss: 120.07 is about 32 ppm from 120.06612
    // and 103.05 about 41 ppm from 103.05423, both outside the 10 ppm allowed. An error below 0.01
    // shows that the unrounded masses were used.
    EXPECT_LT(std::fabs(std::stod(Column(hits, 1, "precursor_ppm"))), 0.01);
}

} // namespace
