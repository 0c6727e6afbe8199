// The run builder's output: valid mzML 1.1 in every variant, with an index that points at its spectra.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/fixtures/Encoding.h"
#include "tests/fixtures/RunBuilder.h"
#include "tests/fixtures/SchemaCheck.h"
#include "tests/support/Files.h"

using namespace fixtures;

namespace {

using msnavtest::ReadWholeFile;

// Masses rise by 1.25 and intensities by 7 from 100, so Peaks(300.0, 3) gives 300, 301.25 and
// 302.5 with 100, 107 and 114. A count of zero gives an empty list.
std::vector<Peak> Peaks(double from, int count) {
    std::vector<Peak> peaks;
    for (int i = 0; i < count; ++i)
        peaks.push_back({from + i * 1.25, 100.0 + 7.0 * i});
    return peaks;
}

// An MS1 scan followed by MSn scans recorded in every chain form.
RunSpec EveryChainForm() {
    RunSpec run;
    // The order of the scans is fixed: index 0 is the MS1 scan, 1 its MS2 scan, 2 to 7 the six
    // chain forms in loop order and 8 the empty scan. The chain test below picks spectra by these
    // indices, so a scan inserted here shifts them all.
    run.scans.push_back(Ms1Scan(0.5, Peaks(300.0, 20)));
    run.scans.push_back(MsnScan(0.6, {445.12}, Peaks(150.0, 10)));
    int form = 0;
    for (ChainForm f :
         {ChainForm::PrecursorPerStage, ChainForm::PrecursorPerStageReversed, ChainForm::ParentReferences,
          ChainForm::FilterCvParam, ChainForm::FilterUserParam, ChainForm::MultiNotch}) {
        // The counter spaces the start times from 0.70 to 0.75, after the MS2 scan at 0.6 and
        // before the empty scan at 0.9.
        ScanSpec ms3 = MsnScan(0.7 + 0.01 * form++, {445.12, 300.1}, Peaks(90, 5), f);
        // Sets the selected ion apart from the isolated mass: 300.1 becomes 300.113, which the
        // chain test looks for in the parent-reference form.
        ms3.selectedIonOffset = 0.013;
        run.scans.push_back(ms3);
    }
    ScanSpec empty = MsnScan(0.9, {500.0}, {});
    empty.negative = true;
    empty.profile = true;
    run.scans.push_back(empty);
    return run;
}

} // namespace

// The Base64 inputs leave one, two and no bytes over after groups of three, which covers both
// paddings and none.
TEST(RunBuilderEncoding, KnownVectors) {
    EXPECT_EQ(Base64({}), "");
    EXPECT_EQ(Base64({'f'}), "Zg==");
    EXPECT_EQ(Base64({'f', 'o'}), "Zm8=");
    EXPECT_EQ(Base64({'f', 'o', 'o'}), "Zm9v");
    EXPECT_EQ(Base64({'f', 'o', 'o', 'b', 'a', 'r'}), "Zm9vYmFy");
    EXPECT_EQ(Sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(Sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Sha1Hex(std::string(1000, 'a')), "291e9a6c66994949b57ba5e650361e98fc36b1ba");
    // This message is 56 bytes long: with the 0x80 byte and the 8-byte length it needs 65, so the
    // padding spills into a second block.
    EXPECT_EQ(Sha1Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    // A million bytes are exactly 15625 blocks of 64, so the padding fills a block of its own.
    EXPECT_EQ(Sha1Hex(std::string(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

// A digest taken in pieces of any size is the digest of the whole (the pieces cross the 64-byte blocks
// anywhere, and whole blocks are taken straight from the data).
TEST(RunBuilderOutput, Sha1InPiecesIsTheSha1OfTheWhole) {
    std::string bytes(100000, '\0');
    // The bytes vary with their position, so a block taken twice or out of order would change the
    // digest, which a constant fill could hide.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (char)((i * 2654435761u) >> 13);
    const std::string whole = Sha1Hex(bytes);
    for (std::size_t piece : {1u, 3u, 63u, 64u, 65u, 127u, 1000u, 4096u, 99999u}) {
        Sha1 sha;
        // The last piece is cut to what remains: pieces of 4096 leave 1696 bytes at the end,
        // pieces of 99999 leave one.
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            sha.Update(bytes.data() + at, std::min(piece, bytes.size() - at));
        EXPECT_EQ(sha.HexDigest(), whole) << piece;
    }
}

TEST(RunBuilderOutput, EveryVariantValidatesAgainstTheSchema) {
    struct Variant {
        const char* name;
        bool seconds, zlib, use64, indexed, nativeIds;
    };
    // Each row from "seconds" to "no-scan-ids" flips one flag of the default, so the name in a
    // failure points at the flag; "everything" flips all five.
    const Variant variants[] = {
        {"default", false, false, true, true, true},     {"seconds", true, false, true, true, true},
        {"zlib", false, true, true, true, true},         {"float32", false, false, false, true, true},
        {"plain", false, false, true, false, true},      {"no-scan-ids", false, false, true, true, false},
        {"everything", true, true, false, false, false},
    };
    for (const Variant& v : variants) {
        RunSpec run = EveryChainForm();
        run.timesInSeconds = v.seconds;
        run.zlib = v.zlib;
        run.use64bit = v.use64;
        run.indexed = v.indexed;
        run.nativeScanIds = v.nativeIds;
        run.massResolution = 0.25;
        std::string path = TempPath(std::string("builder-") + v.name + ".mzML");
        ASSERT_TRUE(WriteRun(run, path)) << v.name;
        std::string message;
        // An expectation rather than an assertion, so after a failure the file is still removed
        // and the remaining variants still run.
        EXPECT_TRUE(ValidatesAsMzML(path, &message)) << v.name << "\n" << message;
        std::remove(path.c_str());
    }
}

TEST(RunBuilderOutput, IndexOffsetsPointAtTheirSpectraAndChecksumMatches) {
    RunSpec run = EveryChainForm();
    run.firstScanNumber = 41;
    std::string path = TempPath("builder-index.mzML");
    ASSERT_TRUE(WriteRun(run, path));
    std::string doc = ReadWholeFile(path);
    std::remove(path.c_str());

    std::size_t count = 0;
    for (std::size_t pos = doc.find("<offset idRef=\""); pos != std::string::npos;
         pos = doc.find("<offset idRef=\"", pos + 1)) {
        // 15 is the length of the searched text up to and including the opening quote, so idStart
        // is the first character of the id.
        std::size_t idStart = pos + 15, idEnd = doc.find('"', idStart);
        std::string id = doc.substr(idStart, idEnd - idStart);
        // Skips the closing quote and the bracket; stoul then stops at the first character that is
        // not a digit.
        std::size_t offset = std::stoul(doc.substr(idEnd + 2));
        // The trailing space matters: without it an offset pointing at the spectrumList element
        // would pass too.
        EXPECT_EQ(doc.compare(offset, 10, "<spectrum "), 0) << id;
        EXPECT_NE(doc.find("id=\"" + id + "\"", offset), std::string::npos);
        // The first id attribute after the offset must be the indexed one; otherwise the search
        // above could have found it in a later spectrum. The 1 steps over the leading space.
        EXPECT_EQ(doc.find("id=\"" + id + "\"", offset), doc.find(" id=\"", offset) + 1) << id;
        ++count;
    }
    // Without this count an index with no entries would pass, as the loop would never run.
    EXPECT_EQ(count, run.scans.size());
    EXPECT_NE(doc.find("scan=41\""), std::string::npos);
    // Numbers run on from 41, so the eighth scan, at index 7, is 48.
    EXPECT_NE(doc.find("scan=48\""), std::string::npos);

    std::size_t listOffset = std::stoul(doc.substr(doc.find("<indexListOffset>") + 17));
    EXPECT_EQ(doc.compare(listOffset, 11, "<indexList "), 0);
    std::size_t sumStart = doc.find("<fileChecksum>") + 14;
    // The checksum covers the text from the start of the file through the opening fileChecksum
    // tag; a SHA-1 is 40 hex digits.
    EXPECT_EQ(doc.substr(sumStart, 40), Sha1Hex(doc.substr(0, sumStart)));
}

TEST(RunBuilderOutput, WritesTheChainInTheRequestedForm) {
    RunSpec run = EveryChainForm();
    run.indexed = false;
    std::string path = TempPath("builder-forms.mzML");
    ASSERT_TRUE(WriteRun(run, path));
    std::string doc = ReadWholeFile(path);
    std::remove(path.c_str());
    // Cuts out one spectrum, so counts cannot pick up its neighbours. A missing index makes substr
    // throw instead of giving an empty text in which every count is zero.
    auto spectrum = [&](int index) {
        std::size_t start = doc.find("<spectrum index=\"" + std::to_string(index) + "\"");
        return doc.substr(start, doc.find("</spectrum>", start) - start);
    };
    auto count = [](const std::string& text, const std::string& what) {
        int n = 0;
        for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
            ++n;
        return n;
    };
    // The closing bracket keeps the first pattern from matching precursorList or a precursor with
    // attributes.
    const std::string precursor = "<precursor>", precursorRef = "<precursor spectrumRef=";
    // Starts at the name attribute, so the same text can be looked for behind a cvParam accession
    // or a userParam tag. The filter writes masses with two decimals, 300.10, where the precursor
    // has 300.1.
    const std::string filterCv =
        "name=\"filter string\" value=\"+ c NSI Full ms3 445.12@cid35.00 300.10@cid35.00 "
        "[80.00-2000.00]\"";
    // Per stage, first stage first, untagged.
    std::string s = spectrum(2);
    EXPECT_EQ(count(s, precursor), 2);
    // The closing quote in the pattern keeps 300.1 from matching the refined ion, 300.113.
    EXPECT_LT(s.find("value=\"445.12\""), s.find("value=\"300.1\""));
    EXPECT_EQ(count(s, "name=\"ms level\" value=\"1\" type"), 0);
    EXPECT_EQ(count(s, "accession=\"MS:1000512\" " + filterCv), 1);
    // Reversed, tagged with ms levels.
    s = spectrum(3);
    EXPECT_GT(s.find("value=\"445.12\""), s.find("value=\"300.1\""));
    EXPECT_EQ(count(s, "<userParam name=\"ms level\" value=\"1\""), 1);
    EXPECT_EQ(count(s, "<userParam name=\"ms level\" value=\"2\""), 1);
    // One precursor referring to the parent MS2 scan; the selected ion refined.
    s = spectrum(4);
    EXPECT_EQ(count(s, precursorRef + "\"controllerType=0 controllerNumber=1 scan=2\""), 1);
    EXPECT_EQ(count(s, "<precursor"), 2); // "<precursorList" and the one precursor
    EXPECT_EQ(count(s, "value=\"300.113\""), 1);
    // The chain only in the filter string, as cvParam and as userParam.
    s = spectrum(5);
    EXPECT_EQ(count(s, "<precursor"), 0);
    EXPECT_EQ(count(s, filterCv), 1);
    s = spectrum(6);
    EXPECT_EQ(count(s, "<precursor"), 0);
    EXPECT_EQ(count(s, "<userParam " + filterCv), 1);
    // Multi-notch: two stages plus two further notches of the last, all tagged.
    s = spectrum(7);
    EXPECT_EQ(count(s, precursor), 4);
    // The second stage and its two further notches carry level 2; the fourth precursor is the
    // first stage.
    EXPECT_EQ(count(s, "<userParam name=\"ms level\" value=\"2\""), 3);
    EXPECT_EQ(count(s, "value=\"310.1\""), 1);
    // An empty negative profile scan.
    s = spectrum(8);
    EXPECT_EQ(count(s, "defaultArrayLength=\"0\""), 1);
    EXPECT_EQ(count(s, "value=\"- p NSI Full ms2 500.00@cid35.00 [80.00-2000.00]\""), 1);
}

TEST(RunBuilderOutput, FilterCanBeGivenOrLeftOut) {
    RunSpec run;
    run.scans.push_back(Ms1Scan(1.0, Peaks(300.0, 3)));
    run.scans.back().filter = "FTMS + p ESI Full ms";
    run.scans.push_back(Ms1Scan(2.0, Peaks(300.0, 3)));
    run.scans.back().filter = "";
    run.timesInSeconds = true;
    std::string path = TempPath("builder-filter.mzML");
    ASSERT_TRUE(WriteRun(run, path));
    std::string doc = ReadWholeFile(path);
    std::remove(path.c_str());
    EXPECT_NE(doc.find("value=\"FTMS + p ESI Full ms\""), std::string::npos);
    // First and last occurrence coincide, so just one of the two scans has a filter string.
    EXPECT_EQ(doc.find("filter string"), doc.rfind("filter string"));
    // The second scan starts at 2.0 minutes, written as 120 because the run asks for seconds.
    EXPECT_NE(doc.find("value=\"120\" unitCvRef=\"UO\" unitAccession=\"UO:0000010\""), std::string::npos);
}

TEST(RunBuilderOutput, UnwritablePathReportsFailure) {
    RunSpec run = EveryChainForm();
    // The folder does not exist, so the file cannot be created, and the failure must come back as
    // the return value.
    EXPECT_FALSE(WriteRun(run, "/nonexistent-dir/run.mzML"));
}
