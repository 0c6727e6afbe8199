// Bad runs: each gives the open-error indicator, a null stream or an empty scan, and never a crash, a
// hang or an exception.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "reader_test_support.h"
#include "tests/support/Files.h"

using namespace fixtures;
using readertest::Peaks;

namespace {

using msnavtest::ReadWholeFile;

// Binary mode keeps the bytes as given, NULs and line ends included, and trunc replaces what an
// earlier case left under the same name.
void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The three scans hold 40, 20 and 10 peaks, and the tests lean on this: the second scan is the one
// whose declared length is 20, and its m/z and intensity arrays are payloads 2 and 3 when counted
// from 0.
RunSpec SmallRun(bool indexed = true, bool zlib = false) {
    RunSpec run;
    run.indexed = indexed;
    run.zlib = zlib;
    run.scans.push_back(Ms1Scan(1.0, Peaks(300, 40)));
    run.scans.push_back(MsnScan(1.1, {445.12}, Peaks(100, 20)));
    run.scans.push_back(MsnScan(1.2, {445.12, 300.1}, Peaks(90, 10)));
    return run;
}

// The run goes through a file because WriteRun writes to a path. The temporary file is gone before
// the text is returned, so the tests damage a copy in memory.
std::string SmallRunText(bool indexed = true, bool zlib = false) {
    std::string path = TempPath("bad-source.mzML");
    WriteRun(SmallRun(indexed, zlib), path);
    std::string doc = ReadWholeFile(path);
    std::remove(path.c_str());
    return doc;
}

// Opens text as a run and reads every scan it offers; returns the number of scans with peaks.
struct Outcome {
    bool openError = false;
    bool stream = false;
    // Counts the steps of the walk, not the scans the file declares, so a walk that repeats scans
    // shows up here as too many.
    int scans = 0;
    int scansWithPeaks = 0;
};

// Passes no options to CRawfile, so the reader used is the one chosen by the BackendScope that
// OpenText holds around the call.
Outcome OpenTextWith(const std::string& text, const std::string& name) {
    std::string path = TempPath(name);
    WriteAll(path, text);
    Outcome outcome;
    {
        // The inner block ends the run's life, and its stream's with it, before the file under it
        // is removed.
        CRawfile file(CString(path.c_str()), 0);
        outcome.openError = file.GetOpenError() != 0;
        CVirtualMS* ms = file.GetVirtualMS();
        outcome.stream = ms != nullptr;
        if (ms) {
            const runheader& h = ms->GetRunHeader().RunHeader();
            // Bounds the walk at 100 steps. Should the next-scan links form a ring, the loop still
            // ends, and the count of 100 fails the callers' checks against 3 instead of hanging
            // the test.
            int guard = 0;
            for (int s = h.nFirstScan; s != -1 && guard < 100;
                 s = ms->GetNextScanIndex(s, nullptr), ++guard) {
                // The result is dropped on purpose: the call is here to run the event lookup on
                // damaged input.
                ms->GetScanEvent(ms->GetScanIndex(s));
                // The caller owns the scan. It is used without a null check, since a damaged scan
                // is expected as an object with no peaks.
                std::unique_ptr<CRawScan> scan(ms->GetScan(s));
                ++outcome.scans;
                if (scan->GetNumPeaks() > 0)
                    ++outcome.scansWithPeaks;
                // The index entry must agree with the peaks really read, not with the length the
                // file declares: a scan declared with 20 values whose array cannot be decoded must
                // show 0 in both. A scan without an entry must have no peaks either.
                EXPECT_EQ(scan->GetScanIndexEntry() ? scan->GetScanIndexEntry()->nNumPackets : 0,
                          scan->GetNumPeaks());
            }
        }
    }
    std::remove(path.c_str());
    return outcome;
}

// Opens the text with each reader. Their outcomes on damaged runs may differ (one refuses a file the
// other opens in part); each must be one of the sound ones.
std::vector<Outcome> OpenText(const std::string& text, const std::string& name) {
    std::vector<Outcome> outcomes;
    for (RawfileBackend backend : readertest::kBackends) {
        // Must stay alive across the open below, so it is a named object in the loop body and not
        // a temporary.
        readertest::BackendScope scope(backend);
        outcomes.push_back(OpenTextWith(text, name));
    }
    return outcomes;
}

// Replaces the n-th <binary> payload (0-based).
std::string ReplaceBinary(std::string doc, int n, const std::string& payload) {
    // The search text includes the closing bracket, so it does not stop at <binaryDataArray>. With
    // n = 2 the loop runs three times and ends on the third payload. The document must hold at
    // least n + 1 payloads.
    std::size_t at = 0;
    for (int i = 0; i <= n; ++i)
        at = doc.find("<binary>", at + 1);
    // 8 is the length of "<binary>". Only the text between the tags changes; the declared
    // encodedLength and defaultArrayLength keep their old values.
    std::size_t start = at + 8, end = doc.find("</binary>", start);
    return doc.replace(start, end - start, payload);
}

// Counts payloads as ReplaceBinary does, so the same n names the same array in both.
std::string Binary(const std::string& doc, int n) {
    std::size_t at = 0;
    for (int i = 0; i <= n; ++i)
        at = doc.find("<binary>", at + 1);
    std::size_t start = at + 8;
    return doc.substr(start, doc.find("</binary>", start) - start);
}

} // namespace

TEST(ReaderBadInput, MissingEmptyAndNonXmlFilesSetTheOpenError) {
    {
        CRawfile file(CString(TempPath("does-not-exist.mzML").c_str()), 0);
        EXPECT_NE(file.GetOpenError(), 0);
        EXPECT_EQ(file.GetVirtualMS(), nullptr);
        EXPECT_FALSE(file.GetOpenErrorText().IsEmpty());
    }
    {
        CRawfile file(L"", 0);
        EXPECT_NE(file.GetOpenError(), 0);
        EXPECT_EQ(file.GetVirtualMS(), nullptr);
    }
    {
        CRawfile file(nullptr, 0);
        EXPECT_NE(file.GetOpenError(), 0);
    }
    {
        // The path exists but is not a regular file, so finding that it exists is not enough to
        // open it.
        CRawfile file(CString(std::filesystem::temp_directory_path().string().c_str()), 0); // a directory
        EXPECT_NE(file.GetOpenError(), 0);
    }
    // The binary case gives its length because the text starts with a NUL and would otherwise be
    // taken as empty. The 14 bytes are six escaped ones, seven letters and the literal's closing
    // NUL.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"text", "hello, this is not a run\n"},
        {"binary", std::string("\x00\x01\x02\xff\xfe\x80garbage", 14)},
        {"other-xml", "<?xml version=\"1.0\"?>\n<html><body>no run</body></html>\n"},
        {"xml-prolog-only", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"},
    };
    for (const auto& [name, text] : cases) {
        for (const Outcome& o : OpenText(text, std::string("bad-") + name + ".mzML")) {
            EXPECT_TRUE(o.openError) << name;
            EXPECT_FALSE(o.stream) << name;
        }
    }
}

TEST(ReaderBadInput, TruncatedRunsNeverCrashOrThrow) {
    for (bool indexed : {true, false}) {
        std::string doc = SmallRunText(indexed);
        for (double fraction : {0.02, 0.1, 0.3, 0.5, 0.7, 0.9, 0.97, 0.995}) {
            SCOPED_TRACE(std::to_string(fraction) + (indexed ? " indexed" : " plain"));
            // The cast rounds the cut down to a whole byte: a text of 10001 bytes cut at 0.5 keeps
            // 5000.
            for (const Outcome& o :
                 OpenText(doc.substr(0, (std::size_t)(doc.size() * fraction)), "bad-truncated.mzML")) {
                // Either the file does not open, or what opens reads without fault.
                if (o.openError) {
                    EXPECT_FALSE(o.stream);
                }
                // Only an upper bound is checked, as how many scans survive depends on the cut and
                // on the reader.
                EXPECT_LE(o.scans, 3);
            }
        }
    }
}

TEST(ReaderBadInput, CorruptedArraysGiveEmptyScans) {
    struct Case {
        const char* name;
        // Whether the source run is compressed, so that a broken zlib stream is put where the file
        // declares zlib.
        bool zlib;
        std::string (*corrupt)(const std::string&);
    };
    // The lambdas capture nothing, which lets them convert to the plain function pointer in Case.
    // All of them damage payload 2 or 3, so the first and third scans stay whole.
    const Case cases[] = {
        {"base64-characters", false,
         [](const std::string& d) { return ReplaceBinary(d, 2, "!!!!****####"); }},
        {"base64-length", false,
         [](const std::string& d) { return ReplaceBinary(d, 2, Binary(d, 2).substr(3)); }},
        {"zlib-stream", true,
         [](const std::string& d) { return ReplaceBinary(d, 2, "AAAAAAAAAAAAAAAAAAAAAAAA"); }},
        {"zlib-truncated", true,
         [](const std::string& d) {
             // Keeps the first half of the base64 text, so the stream starts properly and stops
             // before its end.
             return ReplaceBinary(d, 2, Binary(d, 2).substr(0, Binary(d, 2).size() / 2));
         }},
        // The m/z array of the second scan replaced by the first scan's (40 values against 20).
        {"different-lengths", false, [](const std::string& d) { return ReplaceBinary(d, 2, Binary(d, 0)); }},
        {"empty-intensities", false, [](const std::string& d) { return ReplaceBinary(d, 3, ""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The run is written without an index: a payload of another length moves the bytes after
        // it, and stale offsets would add a second kind of damage to the one under test.
        for (const Outcome& o :
             OpenText(c.corrupt(SmallRunText(false, c.zlib)), std::string("bad-") + c.name + ".mzML")) {
            // Damage inside one scan must not refuse the whole run: the file opens and the walk
            // still passes over all three scans.
            EXPECT_FALSE(o.openError);
            EXPECT_TRUE(o.stream);
            EXPECT_EQ(o.scans, 3);
            EXPECT_EQ(o.scansWithPeaks, 2); // the damaged second scan reads as empty
        }
    }
}

TEST(ReaderBadInput, AbsurdDeclaredCountsNeverCrash) {
    struct Case {
        const char* name;
        std::string from, to;
    };
    // The values cover large, negative and too small counts, and one of twenty digits that does
    // not fit in 64 bits. Where the replaced text stops just before a number, the new digits go in
    // front of it: an encodedLength of 160 becomes 9999999999160.
    const Case cases[] = {
        {"spectrum-count", "<spectrumList count=\"3\"", "<spectrumList count=\"2000000000\""},
        {"spectrum-count-negative", "<spectrumList count=\"3\"", "<spectrumList count=\"-7\""},
        {"array-length", "defaultArrayLength=\"20\"", "defaultArrayLength=\"2000000000\""},
        {"array-length-huge", "defaultArrayLength=\"20\"", "defaultArrayLength=\"99999999999999999999\""},
        {"array-list-count", "<binaryDataArrayList count=\"2\"", "<binaryDataArrayList count=\"2000000000\""},
        {"encoded-length", "encodedLength=\"", "encodedLength=\"9999999999"},
        {"precursor-count", "<precursorList count=\"1\"", "<precursorList count=\"2000000000\""},
        {"ms-level", "name=\"ms level\" value=\"3\"", "name=\"ms level\" value=\"2000000000\""},
        {"index-offset", "<indexListOffset>", "<indexListOffset>99999999999"},
        {"fewer-than-present", "<spectrumList count=\"3\"", "<spectrumList count=\"1\""},
        {"spectrum-offset", "scan=2\">", "scan=2\">1"},
        {"spectrum-offset-zero", "scan=3\">", "scan=3\">0<!--"},
    };
    for (bool indexed : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (indexed ? " indexed" : " plain"));
            std::string doc = SmallRunText(indexed);
            // Only the first match is changed, so later elements with the same text keep their
            // true values.
            std::size_t at = doc.find(c.from);
            if (at == std::string::npos)
                continue; // the plain run has no index
            doc.replace(at, c.from.size(), c.to);
            for (const Outcome& o : OpenText(doc, std::string("bad-count-") + c.name + ".mzML")) {
                // The file holds three spectra, so a declared count of 2000000000 must not yield
                // more. Fewer are allowed, since a reader may refuse the file or open it in part.
                EXPECT_LE(o.scans, 3);
            }
        }
}

TEST(ReaderBadInput, RunsWithoutSpectraHaveNoStream) {
    RunSpec none;
    std::string path = TempPath("bad-no-spectra.mzML");
    ASSERT_TRUE(WriteRun(none, path));
    {
        CRawfile file(CString(path.c_str()), 0);
        // A well-formed run with no spectra is not an open error. Callers must therefore test the
        // stream for null even when the error is 0.
        EXPECT_EQ(file.GetOpenError(), 0);
        EXPECT_EQ(file.GetVirtualMS(), nullptr);
    }
    // Chromatograms only.
    std::string doc = ReadWholeFile(path);
    std::size_t start = doc.find("<spectrumList");
    // 15 is the length of "</spectrumList>", so the closing tag is cut out along with the rest of
    // the list.
    std::size_t end = doc.find("</spectrumList>") + 15;
    // Both arrays are empty and the declared lengths are 0, so the chromatogram is consistent in
    // itself and the lack of spectra is the only thing tested.
    std::string chromatograms =
        "<chromatogramList count=\"1\" defaultDataProcessingRef=\"run_builder_conversion\">\n"
        "<chromatogram index=\"0\" id=\"TIC\" defaultArrayLength=\"0\">\n"
        "<cvParam cvRef=\"MS\" accession=\"MS:1000235\" name=\"total ion current chromatogram\" "
        "value=\"\"/>\n"
        "<binaryDataArrayList count=\"2\">\n"
        "<binaryDataArray encodedLength=\"0\">\n"
        "<cvParam cvRef=\"MS\" accession=\"MS:1000523\" name=\"64-bit float\" value=\"\"/>\n"
        "<cvParam cvRef=\"MS\" accession=\"MS:1000576\" name=\"no compression\" value=\"\"/>\n"
        "<cvParam cvRef=\"MS\" accession=\"MS:1000595\" name=\"time array\" value=\"\" unitCvRef=\"UO\" "
        "unitAccession=\"UO:0000010\" unitName=\"second\"/>\n<binary></binary>\n</binaryDataArray>\n"
        "<binaryDataArray encodedLength=\"0\">\n"
        "<cvParam cvRef=\"MS\" accession=\"MS:1000523\" name=\"64-bit float\" value=\"\"/>\n"
        "<cvParam cvRef=\"MS\" accession=\"MS:1000576\" name=\"no compression\" value=\"\"/>\n"
        "<cvParam cvRef=\"MS\" accession=\"MS:1000515\" name=\"intensity array\" value=\"\" unitCvRef=\"MS\" "
        "unitAccession=\"MS:1000131\" unitName=\"number of detector counts\"/>\n<binary></binary>\n"
        "</binaryDataArray>\n</binaryDataArrayList>\n</chromatogram>\n</chromatogramList>";
    doc.replace(start, end - start, chromatograms);
    for (const Outcome& o : OpenText(doc, "bad-chromatograms-only.mzML")) {
        EXPECT_FALSE(o.openError);
        EXPECT_FALSE(o.stream);
    }
    std::remove(path.c_str());
}

TEST(ReaderBadInput, DuplicateScanNumbersAndParentCyclesStillEndTheWalk) {
    // The ids swapped below are all seven characters long, so no byte moves. Each swap removes the
    // text searched for, which is why searching again from the start comes to an end.
    std::string doc = SmallRunText(false);
    // Every spectrum claims scan 2, and the MS3 names itself as its parent.
    for (const char* id : {"scan=1\"", "scan=3\""})
        for (std::size_t at = doc.find(id); at != std::string::npos; at = doc.find(id))
            doc.replace(at, 7, "scan=2\"");
    for (const Outcome& o : OpenText(doc, "bad-duplicates.mzML")) {
        EXPECT_TRUE(o.stream);
        EXPECT_EQ(o.scans, 3); // numbered by their position, none lost
    }
}
