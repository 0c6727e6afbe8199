// Reading MGF and MSP libraries as real files hold them, and their bad records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "search/LibraryReader.h"
#include "search/Searcher.h"
#include "tests/search/SearchFiles.h"

namespace msnav::search {
namespace {

// What one reading reported, records and problems each in the order in which the reader gave them.
struct Read {
    std::vector<LibraryRecord> records;
    std::vector<LibraryProblem> problems;
};

// Collects the output of both callbacks. A LibraryError is not caught here but passes to the
// caller, which the tests of refused files rely on.
Read ReadAll(const std::string& path) {
    Read read;
    ReadLibrary(
        path, [&](LibraryRecord&& r) { read.records.push_back(std::move(r)); },
        [&](const LibraryProblem& p) { read.problems.push_back(p); });
    return read;
}

TEST(LibraryReader, ReadsMgfAsOpenToolsWriteIt) {
    // Global parameters, comments, keys in any case and spacing, CRLF, peaks tab-separated, several to a
    // line and with a third column, a Latin-1 name, a record without peaks.
    const std::string path = searchtest::WriteLibrary(
        "tools.mgf",
        "# written by hand\r\nCOM=a library\r\nCHARGE=1+\r\n\r\n"
        "BEGIN IONS\r\nTITLE=Caf\xE9ine\r\n pepmass = 195.0877 12000\r\nCharge=1+\r\nMSLEVEL=2\r\n"
        "ADDUCT=[M+H]+\r\nINCHIKEY=RYYVLZVUVIJVGH-UHFFFAOYSA-N\r\nSMILES=CN1C=NC2=C1C(=O)N(C(=O)N2C)C\r\n"
        "FORMULA=C8H10N4O2\r\nSOURCE_INSTRUMENT=Orbitrap\r\nCOLLISION_ENERGY=35\r\nIONMODE=Positive\r\n"
        "138.0662\t100\r\n110.0713 20 83.0604 5\r\n56.0495 3 1+\r\nEND IONS\r\n\r\n"
        "BEGIN IONS\nTITLE=no peaks\nPEPMASS=300\nEND IONS\n"
        "BEGIN IONS\nNAME=MSn record\nPEPMASS=445.12\nMSLEVEL=3\nMSN_PRECURSOR_MZS=[445.12, 300.10]\n"
        "CHARGE=2-\n100 1\nEND IONS\n");
    const Read read = ReadAll(path);
    // The message after << is evaluated only when the assertion fails, so front() is not called on
    // an empty list.
    ASSERT_TRUE(read.problems.empty()) << read.problems.front().text;
    ASSERT_EQ(read.records.size(), 3u);
    const LibraryRecord& first = read.records[0];
    // The Latin-1 byte E9 has become the two UTF-8 bytes C3 A9.
    EXPECT_EQ(first.name, "Caf\xC3\xA9ine");
    // PEPMASS also held an intensity, 12000; only the first number is the precursor.
    EXPECT_DOUBLE_EQ(first.precursorMz, 195.0877);
    EXPECT_EQ(first.charge, 1);
    EXPECT_EQ(first.Level(), 2);
    EXPECT_EQ(first.adduct, "[M+H]+");
    EXPECT_EQ(first.inchikey, "RYYVLZVUVIJVGH-UHFFFAOYSA-N");
    EXPECT_EQ(first.formula, "C8H10N4O2");
    EXPECT_EQ(first.instrument, "Orbitrap");
    EXPECT_EQ(first.collisionEnergy, "35");
    // The mode is normalised to lower case; the file says "Positive".
    EXPECT_EQ(first.ionMode, "positive");
    // Three lines give four peaks: the middle one holds two, and the "1+" after the last is a
    // third column, not a peak.
    ASSERT_EQ(first.peaks.size(), 4u);
    EXPECT_DOUBLE_EQ(first.peaks.front().mz, 56.0495); // sorted
    // The line of BEGIN IONS, counted from 1: three header lines and a blank one come before it,
    // and CRLF ends one line, not two.
    EXPECT_EQ(first.line, 5u);
    // A record without peaks is kept and is not reported as a problem.
    EXPECT_TRUE(read.records[1].peaks.empty());
    const LibraryRecord& msn = read.records[2];
    EXPECT_EQ(msn.Level(), 3);
    // The sign stands after the number in the file ("2-") and ends up in front.
    EXPECT_EQ(msn.charge, -2);
    EXPECT_EQ(msn.Chain(), (std::vector<double>{445.12, 300.10}));
}

TEST(LibraryReader, ReadsMspOfNistMonaAndMassBankShapes) {
    const std::string path = searchtest::WriteLibrary(
        "exports.msp",
        "Name: Alanine\nPrecursor_type: [M+H]+\nSpectrum_type: MS2\nPrecursorMZ: 90.0550\n"
        "Ion_mode: P\nCollision_energy: 20 eV\nInstrument_type: LC-ESI-QTOF\nFormula: C3H7NO2\n"
        "Comment: \"SMILES=CC(N)C(=O)O\" \"InChIKey=QNAYBMKLOCPYGJ-REOHCLBHSA-N\"\n"
        "Num Peaks: 3\n44.0495 100; 45.0 5;\n72.0444:10\n\n"
        "NAME: Composite spectrum MS3 788.90,650.40\nSpectrum_type: MS3\nPrecursorMZ: 788.9\n"
        "Comment: Run=\"a b.mzML\" Precursors=788.9,650.4 Data=centroid\nNum peaks: 1\n179.17 14203.9\n"
        "Name: next without a blank line\nPrecursorMZ: 200\nNum peaks: 1\n100 1\n");
    const Read read = ReadAll(path);
    ASSERT_TRUE(read.problems.empty()) << read.problems.front().text;
    ASSERT_EQ(read.records.size(), 3u);
    const LibraryRecord& alanine = read.records[0];
    EXPECT_EQ(alanine.charge, 1); // from the precursor type
    // The file has only the letter P, which is read as the same word that the MGF reader test
    // expects.
    EXPECT_EQ(alanine.ionMode, "positive");
    // The value itself contains "=", so the pair must be split at the first one only.
    EXPECT_EQ(alanine.smiles, "CC(N)C(=O)O");
    EXPECT_EQ(alanine.inchikey, "QNAYBMKLOCPYGJ-REOHCLBHSA-N");
    // Two peaks on one line parted by a semicolon, and a third with a colon between m/z and
    // intensity.
    EXPECT_EQ(alanine.peaks.size(), 3u);
    EXPECT_EQ(read.records[1].Level(), 3);
    // The same chain stands in the name and in the Precursors entry of the comment. That comment
    // also has a quoted value with a space in it, which must not upset the entries after it.
    EXPECT_EQ(read.records[1].Chain(), (std::vector<double>{788.9, 650.4}));
    // The new Name line starts a record although no blank line closed the one before.
    EXPECT_EQ(read.records[2].line, 20u);
}

TEST(LibraryReader, ReadsMsnavsOwnMgfExportWithItsChainInTheTitle) {
    const std::string path = searchtest::WriteLibrary(
        "own.mgf", "BEGIN IONS\nTITLE=Composite spectrum MS4 445.12,300.10,200.05 (run sample.mzML)\n"
                   "PEPMASS=445.12\nMSLEVEL=4\nRTINSECONDS=850.2\nSCANS=3-5\n100 1\nEND IONS\n\n");
    const Read read = ReadAll(path);
    ASSERT_EQ(read.records.size(), 1u);
    EXPECT_EQ(read.records[0].Level(), 4);
    // PEPMASS gives only the first mass and there is no key for the chain, so the two later steps
    // can come only from the title.
    EXPECT_EQ(read.records[0].Chain(), (std::vector<double>{445.12, 300.10, 200.05}));
}

TEST(LibraryReader, ReportsEachBadRecordWithItsLineAndReadsTheRest) {
    // good is the number of records that must still be read, line the one the problem must name,
    // and says a part of its text.
    struct Case {
        const char* name;
        std::string text;
        std::size_t good;
        std::size_t line;
        const char* says;
    };
    const std::string good = "BEGIN IONS\nTITLE=good\nPEPMASS=100\n50 1\nEND IONS\n";
    const std::vector<Case> cases = {
        {"nan m/z", good + "BEGIN IONS\nTITLE=bad\nnan 5\nEND IONS\n" + good, 2, 6, "not a positive number"},
        {"negative m/z", good + "BEGIN IONS\n-12 5\nEND IONS\n" + good, 2, 6, "not a positive number"},
        {"text peak", good + "BEGIN IONS\n12 five\nEND IONS\n" + good, 2, 6, "'five' is not a number"},
        {"cut short", good + "BEGIN IONS\nTITLE=cut\n50 1\n", 1, 6, "ends before its END IONS"},
        {"unended", "BEGIN IONS\n50 1\n" + good, 1, 1, "no END IONS before the next BEGIN IONS"},
        {"msp count", "Name: a\nNum peaks: 3\n10 1\n20 1\n\nName: b\nNum peaks: 1\n10 1\n", 1, 1,
         "declares 3 peaks and holds 2"},
        {"huge m/z", good + "BEGIN IONS\n1e300 1\nEND IONS\n", 1, 6, "beyond any mass spectrum"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // MGF and MSP cases share one file name with a neutral extension, so the format has to be
        // recognised from the contents.
        const Read read = ReadAll(searchtest::WriteLibrary("bad.lib", c.text));
        EXPECT_EQ(read.records.size(), c.good);
        // Exactly one problem per bad record; being an ASSERT, it also guards the indexing below.
        ASSERT_EQ(read.problems.size(), 1u);
        EXPECT_EQ(read.problems[0].line, c.line);
        EXPECT_NE(read.problems[0].text.find(c.says), std::string::npos) << read.problems[0].text;
    }
}

TEST(LibraryReader, ALineLongerThanTheLimitIsSkippedWithoutBeingHeld) {
    const std::string path = fixtures::TempPath("long.mgf");
    {
        // The inner block closes the stream, so the whole file is on disk before it is read.
        std::ofstream out(path, std::ios::binary);
        out << "BEGIN IONS\nTITLE=long\n";
        // 64 chunks of 65,536 digits make a single line of 4,194,304 characters, well over the 1
        // MB limit.
        const std::string chunk(1 << 16, '7');
        for (int i = 0; i < 64; ++i) // 4 MB on one line
            out << chunk;
        out << " 1\nEND IONS\nBEGIN IONS\nTITLE=after\n50 1\nEND IONS\n";
    }
    const Read read = ReadAll(path);
    // The record that holds the long line is dropped whole, and reading picks up again at the next
    // BEGIN IONS.
    ASSERT_EQ(read.records.size(), 1u);
    EXPECT_EQ(read.records[0].name, "after");
    ASSERT_EQ(read.problems.size(), 1u);
    EXPECT_NE(read.problems[0].text.find("line 3 is longer than 1 MB"), std::string::npos);
}

TEST(LibraryReader, RefusesWhatIsNoLibraryAndReadsAnEmptyOneAsEmpty) {
    // The binary text is given with its length of 5, because it starts with a zero byte and would
    // otherwise be taken as an empty string.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"run.mzML", "<?xml version=\"1.0\"?>\n<mzML>\n"},
        {"table.csv", "mz,intensity\n100,1\n"},
        {"binary.bin", std::string("\x00\x01\x02\xff\n", 5)},
    };
    for (const auto& [name, text] : refused) {
        SCOPED_TRACE(name);
        // Caught by hand rather than with EXPECT_THROW, so that the message can be checked as
        // well.
        try {
            ReadAll(searchtest::WriteLibrary(name, text));
            ADD_FAILURE() << "read as a library";
        } catch (const LibraryError& e) {
            EXPECT_NE(std::string(e.what()).find("is neither MGF nor MSP"), std::string::npos) << e.what();
        }
    }
    // A path that cannot be read as a file ends in the same exception type as a file of the wrong
    // format.
    EXPECT_THROW(ReadAll(fixtures::TempPath("missing.mgf")), LibraryError);
    EXPECT_THROW(ReadAll(fixtures::TempPath("")), LibraryError); // the folder
    // Nothing but blank lines and comments is an empty library, not an unknown format, so no
    // exception is expected.
    for (const char* empty : {"", "\n\n# only a comment\n"})
        EXPECT_TRUE(ReadAll(searchtest::WriteLibrary("empty.mgf", empty)).records.empty());
}

} // namespace
} // namespace msnav::search

namespace msnav::search {
namespace {

// Libraries damaged at random (bytes changed, cut, lines doubled): each is read to its end or refused
// as a whole with LibraryError, and what is read searches without fault.
TEST(LibraryReader, DamagedLibrariesAreReadOrRefusedNeverMisread) {
    // Both texts mix the accepted peak layouts (tab, colon, semicolon, several to a line, a third
    // column), so that the edits hit many paths of the reader.
    const std::string mgf =
        "BEGIN IONS\nTITLE=a\nPEPMASS=300.1 20\nCHARGE=2+\n100 5\n150.5\t7 1+\n200 1 250 2\n"
        "END IONS\nBEGIN IONS\nTITLE=b\nPEPMASS=400\n120 3\n280:9\nEND IONS\n";
    const std::string msp =
        "Name: a\nPrecursorMZ: 300.1\nComment: \"SMILES=CC\" Precursors=300.1\nNum Peaks: 2\n"
        "100 5; 150 7;\n\nName: b\nPrecursorMZ: 400\nNum peaks: 1\n120 3\n";
    // Characters that mean something to the reader: line ends, separators, brackets, signs,
    // digits, and the letters of "nan" and "INF".
    const std::string noise = "\n\r\t :;=,\"[]-+.e0123456789nanINF#";
    std::mt19937 random(17);
    for (int round = 0; round < 400; ++round) {
        std::string text = round % 2 ? mgf : msp;
        const int edits = 1 + (int)(random() % 6);
        for (int e = 0; e < edits; ++e) {
            // The text is never empty here, as the check at the end of the loop sees to; otherwise
            // this would divide by zero.
            const std::size_t at = random() % text.size();
            switch (random() % 4) {
            case 0:
                text[at] = noise[random() % noise.size()];
                break;
            case 1:
                text.erase(at, random() % 12);
                break;
            case 2:
                // substr returns a copy, so the text can be inserted into itself. Up to 39
                // characters are doubled, line ends included.
                text.insert(at, text.substr(at, random() % 40));
                break;
            default:
                // Cuts off everything from the chosen place on; at 0 nothing is left.
                text.resize(at);
                break;
            }
            if (text.empty())
                text = "\n";
        }
        // The damaged text goes into the trace, so a failing round can be repeated from the output
        // alone.
        SCOPED_TRACE("round " + std::to_string(round) + ": " + text);
        // Only LibraryError counts as a refusal; any other exception leaves the test body and
        // fails it.
        try {
            LibraryOptions options;
            // The format alternates every 2 rounds and the score every 3, so both formats are
            // tested with both scores.
            options.score.kind = round % 3 == 0 ? ScoreKind::ModifiedCosine : ScoreKind::Entropy;
            SpectralLibrary library(options);
            std::size_t problems = 0;
            library.AddFile(searchtest::WriteLibrary("damaged.lib", text), [&](const LibraryProblem& p) {
                ++problems;
                // Lines count from 1, so 0 would mean a problem without a place. The same holds
                // for the records below.
                EXPECT_GT(p.line, 0u);
            });
            library.Build(2);
            for (std::size_t r = 0; r < library.Size(); ++r) {
                const LibraryRecord& record = library.At(r).record;
                EXPECT_GT(record.line, 0u);
                // The edits can produce "nan", "INF" or a negative m/z; none of these may reach
                // the stored peaks, where the index and the scores would work with them.
                for (const StoredPeak& peak : library.PeaksOf(r))
                    EXPECT_TRUE(std::isfinite(peak.mz) && peak.mz > 0 && std::isfinite(peak.intensity));
                Query query;
                // These masses occur in the undamaged texts, so records that came through mostly
                // intact can give hits.
                query.peaks = {{100.0, 5.0}, {150.0, 7.0}, {120.0, 3.0}};
                std::sort(query.peaks.begin(), query.peaks.end(),
                          [](const Peak& a, const Peak& b) { return a.mz < b.mz; });
                query.chain = {300.1};
                HitOptions hits;
                hits.precursor.any = true;
                Searcher searcher(library);
                // Only the number of hits is compared here. Building and searching damaged input
                // without a crash is the main point.
                EXPECT_EQ(searcher.Search(query, hits).size(), searcher.SearchBruteForce(query, hits).size());
            }
        } catch (const LibraryError&) {
            // Refused as a whole: neither format.
        }
    }
}

} // namespace
} // namespace msnav::search
