// The fast reader against the reference backend: every run below is opened with both, and every record
// (run header, each scan's index entry, event, filter text and peaks, the status log) must agree to
// the bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fast_reader_fixtures.h"
#include "fast_reader_support.h"
#include "platform/rawfile/src/fast/reader.h"
#include "reader_test_support.h"
#include "tests/fixtures/Encoding.h"
#include "tests/fixtures/RunBuilder.h"
#include "write_test_support.h"

using namespace fixtures;
using fastreadtest::DumpRun;
using readertest::Peaks;
using namespace fastreadtest;

namespace {

std::string DumpWith(RawfileBackend backend, const std::string& path) {
    RawfileSetBackend(backend);
    std::string dump = DumpRun(path);
    RawfileSetBackend(RawfileBackend::Fast);
    return dump;
}

// The run opens with both backends (the fast reader reading it itself, not handing it on) and the two
// dumps agree; else the first line that differs, with its neighbourhood.
::testing::AssertionResult SameRecords(const std::string& path) {
    std::shared_ptr<msnav::rawfile::RunData> run;
    CString error;
    if (msnav::rawfile::fast::ReadRun(path, RawfileDefaultOptions(), run, error) !=
        msnav::rawfile::ReadOutcome::Read)
        return ::testing::AssertionFailure()
               << path << ": the fast reader did not read it: " << error.ToUtf8();
    run.reset();
    std::string reference = DumpWith(RawfileBackend::Reference, path);
    std::string fast = DumpWith(RawfileBackend::Fast, path);
    if (reference.starts_with("open error=1"))
        return ::testing::AssertionFailure() << path << ": the reference backend cannot open it";
    if (reference == fast)
        return ::testing::AssertionSuccess();
    std::size_t line = 1, at = 0;
    while (at < reference.size() && at < fast.size() && reference[at] == fast[at]) {
        if (reference[at] == '\n')
            ++line;
        ++at;
    }
    auto lineAround = [&](const std::string& text) {
        std::size_t start = text.rfind('\n', at == 0 ? 0 : at - 1);
        start = start == std::string::npos ? 0 : start + 1;
        return text.substr(start, text.find('\n', at) - start);
    };
    return ::testing::AssertionFailure()
           << path << ": line " << line << " differs\n reference: " << lineAround(reference)
           << "\n fast:      " << lineAround(fast);
}

// A run with every chain form and the cases around them: parents named explicitly, refined selected
// ions, filters given, missing or naming fewer stages, notches, negative and profile scans, an empty
// scan, MS4 scans.
RunSpec EveryForm() {
    RunSpec run;
    run.scans.push_back(Ms1Scan(0.5, Peaks(300.0, 30)));
    run.scans.push_back(MsnScan(0.55, {445.12}, Peaks(150.0, 12)));
    int n = 0;
    for (ChainForm form :
         {ChainForm::PrecursorPerStage, ChainForm::PrecursorPerStageReversed, ChainForm::ParentReferences,
          ChainForm::FilterCvParam, ChainForm::FilterUserParam, ChainForm::MultiNotch}) {
        ScanSpec ms3 = MsnScan(0.6 + 0.01 * n++, {445.12, 300.1}, Peaks(90.0, 7), form);
        ms3.selectedIonOffset = 0.013;
        ms3.energies = {35.0, 27.5};
        run.scans.push_back(ms3);
        ScanSpec ms4 = MsnScan(0.6 + 0.01 * n++, {445.12, 300.1, 210.2}, Peaks(60.0, 4), form);
        run.scans.push_back(ms4);
    }
    ScanSpec noFilter = MsnScan(0.8, {445.12}, Peaks(120.0, 5));
    noFilter.filter = "";
    run.scans.push_back(noFilter);
    ScanSpec ownFilter = MsnScan(0.81, {445.12, 300.1}, Peaks(100.0, 3));
    ownFilter.filter = "ITMS + c NSI d Full ms3 445.12@hcd30.00 300.10@cid35.00 [50.00-900.00]";
    run.scans.push_back(ownFilter);
    ScanSpec shortFilter = MsnScan(0.82, {445.12, 300.1}, Peaks(100.0, 3), ChainForm::FilterCvParam);
    shortFilter.filter = "+ c NSI Full ms3 445.12@cid35.00 [80.00-2000.00]";
    run.scans.push_back(shortFilter);
    ScanSpec explicitParent = MsnScan(0.83, {445.12}, Peaks(100.0, 3), ChainForm::ParentReferences);
    explicitParent.parentIndex = 0;
    run.scans.push_back(explicitParent);
    ScanSpec orphan = MsnScan(0.84, {445.12, 300.1}, Peaks(100.0, 3), ChainForm::ParentReferences);
    orphan.parentIndex = 0; // an MS1 parent of an MS3: the chain cannot be completed
    orphan.filter = "";
    run.scans.push_back(orphan);
    ScanSpec notches = MsnScan(0.85, {445.12, 300.1}, Peaks(100.0, 3), ChainForm::MultiNotch);
    notches.notches = {305.5, 311.25, 320.0};
    run.scans.push_back(notches);
    ScanSpec negative = MsnScan(0.9, {500.0}, Peaks(200.0, 6));
    negative.negative = true;
    negative.profile = true;
    negative.lowMz = 150.0;
    negative.highMz = 1500.5;
    run.scans.push_back(negative);
    run.scans.push_back(MsnScan(0.95, {500.0}, {})); // no peaks
    ScanSpec profileMs1 = Ms1Scan(1.0, Peaks(400.0, 50));
    profileMs1.profile = true;
    run.scans.push_back(profileMs1);
    return run;
}

struct Variant {
    bool seconds, zlib, wide, indexed, nativeIds;
    std::string Name() const {
        return std::string(seconds ? "s" : "m") + (zlib ? "z" : "n") + (wide ? "64" : "32") +
               (indexed ? "i" : "p") + (nativeIds ? "N" : "X");
    }
};

std::vector<Variant> EveryVariant() {
    std::vector<Variant> variants;
    for (int bits = 0; bits < 32; ++bits)
        variants.push_back(
            {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0, (bits & 16) != 0});
    return variants;
}

} // namespace

TEST(FastReaderDifferential, EveryRunBuilderFormAndEncoding) {
    for (const Variant& v : EveryVariant()) {
        SCOPED_TRACE(v.Name());
        RunSpec spec = EveryForm();
        spec.timesInSeconds = v.seconds;
        spec.zlib = v.zlib;
        spec.use64bit = v.wide;
        spec.indexed = v.indexed;
        spec.nativeScanIds = v.nativeIds;
        spec.firstScanNumber = v.zlib ? 101 : 1;
        if (v.seconds)
            spec.massResolution = 0.7;
        TempFile file("fast-diff-" + v.Name() + ".mzML");
        ASSERT_TRUE(WriteRun(spec, file.path));
        EXPECT_TRUE(SameRecords(file.path));
    }
}

// Headers parsed on worker threads, in blocks of one spectrum and more, give the records of the
// calling thread alone.
// Headers parsed on worker threads, through the index list in blocks of one spectrum and more, or over
// the spectrum list in chunks of a few bytes to a few spectra, give the records of the calling thread
// alone: also where text that looks like a spectrum's start tag stands in comments, where a chunk
// found by searching for the tag does not begin.
TEST(FastReaderDifferential, HeadersParsedOnThreadsGiveTheSameRecords) {
    std::vector<std::string> paths;
    std::vector<std::unique_ptr<TempFile>> files;
    for (bool indexed : {true, false}) {
        RunSpec spec = EveryForm();
        spec.zlib = true;
        spec.indexed = indexed;
        std::string doc = BuiltText(spec);
        ASSERT_FALSE(doc.empty());
        files.push_back(
            std::make_unique<TempFile>(indexed ? "fast-diff-threads-i.mzML" : "fast-diff-threads.mzML"));
        ASSERT_TRUE(files.back()->Write(doc));
        paths.push_back(files.back()->path);
        if (indexed)
            continue;
        // Look-alike tags in comments: between spectra, inside a spectrum's header, after the list.
        ReplaceAll(doc, "<scanList", "<!-- <spectrum id=\"x\"> --><scanList");
        ReplaceAll(doc, "</spectrum>\n<spectrum", "</spectrum>\n<!--<spectrum index=\"9\">-->\n<spectrum");
        ReplaceAll(doc, "</spectrumList>", "</spectrumList><!-- <spectrum/> -->");
        files.push_back(std::make_unique<TempFile>("fast-diff-threads-comments.mzML"));
        ASSERT_TRUE(files.back()->Write(doc));
        paths.push_back(files.back()->path);
    }
    paths.push_back(std::string(MSNAV_SOURCE_DIR) + "/examples/sample.mzML");
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        std::string serial;
        {
            ParsingOn calling(0);
            serial = DumpWith(RawfileBackend::Fast, path);
        }
        ASSERT_EQ(serial.rfind("open error=0", 0), 0u);
        struct Shape {
            int workers;
            std::size_t blockSize, chunkBytes;
        };
        const Shape shapes[] = {{1, 1, 5000}, {3, 1, 97}, {2, 2, 1000}, {7, 5, 333}, {12, 3, 64}};
        for (const Shape& shape : shapes) {
            SCOPED_TRACE(std::to_string(shape.workers) + " workers, blocks of " +
                         std::to_string(shape.blockSize) + ", chunks of " + std::to_string(shape.chunkBytes));
            ParsingOn threads(shape.workers, shape.blockSize, shape.chunkBytes);
            EXPECT_EQ(DumpWith(RawfileBackend::Fast, path), serial);
        }
    }
}

TEST(FastReaderDifferential, RunHeaderTextsAndEmptyRuns) {
    RunSpec spec;
    spec.instrumentModel = "Hybrid & <Model> \"X\" \xc3\xa9";
    spec.startTimeStamp = "2019-11-05T08:00:01Z";
    spec.scans.push_back(Ms1Scan(2.0, Peaks(500.0, 3)));
    TempFile texts("fast-diff-texts.mzML");
    ASSERT_TRUE(WriteRun(spec, texts.path));
    EXPECT_TRUE(SameRecords(texts.path));

    for (bool indexed : {true, false}) {
        RunSpec none;
        none.indexed = indexed;
        TempFile empty(indexed ? "fast-diff-none-indexed.mzML" : "fast-diff-none.mzML");
        ASSERT_TRUE(WriteRun(none, empty.path));
        EXPECT_TRUE(SameRecords(empty.path));
    }
}

TEST(FastReaderDifferential, TheBundledSampleRun) {
    const std::string path = std::string(MSNAV_SOURCE_DIR) + "/examples/sample.mzML";
    ASSERT_TRUE(std::filesystem::is_regular_file(path)) << "the bundled sample run is missing: " << path;
    EXPECT_TRUE(SameRecords(path));
}

TEST(FastReaderDifferential, ARunThisLibraryWrote) {
    for (bool statusLog : {true, false}) {
        TempFile file(statusLog ? "fast-diff-export.mzML" : "fast-diff-export-nolog.mzML");
        rawtest::OneScan scan;
        scan.writeStatusLog = statusLog;
        ASSERT_TRUE(rawtest::Export(file.path, scan).finished);
        EXPECT_TRUE(SameRecords(file.path));
    }
}

TEST(FastReaderDifferential, NumpressArrays) {
    RunSpec spec = EveryForm();
    spec.use64bit = true;
    spec.zlib = false;
    const std::string plain = BuiltText(spec);
    ASSERT_FALSE(plain.empty());
    struct Case {
        const char* name;
        Codec intensities;
        bool zlib, combined;
    };
    const Case cases[] = {
        {"linear-pic", Codec::Pic, false, false},
        {"linear-slof", Codec::Slof, false, false},
        {"linear-pic-zlib", Codec::Pic, true, true},
        {"linear-slof-zlib", Codec::Slof, true, true},
        {"linear-pic-zlib-two-terms", Codec::Pic, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFile file(std::string("fast-diff-numpress-") + c.name + ".mzML");
        ASSERT_TRUE(file.Write(WithNumpress(plain, c.intensities, c.zlib, c.combined)));
        EXPECT_TRUE(SameRecords(file.path));
        // And the values are those of the run, within what each encoding keeps.
        std::unique_ptr<CRawfile> raw = std::make_unique<CRawfile>(CString(file.path.c_str()), 0);
        ASSERT_NE(raw->GetVirtualMS(), nullptr);
        std::unique_ptr<CRawScan> scan(raw->GetVirtualMS()->GetScan(1));
        ASSERT_EQ(scan->GetNumPeaks(), 30);
        for (int i = 0; i < 30; ++i) {
            EXPECT_NEAR(scan->GetPeaks()[i].dMass, 300.0 + 1.5 * i, 1e-6);
            EXPECT_NEAR(scan->GetPeaks()[i].dIntensity, 1000.0 + 10.0 * i, (1000.0 + 10.0 * i) * 1e-3);
        }
    }
}

TEST(FastReaderDifferential, ReferenceableParamGroups) {
    RunSpec spec = EveryForm();
    spec.use64bit = true;
    spec.zlib = true;
    spec.indexed = false; // the edits below would move the spectra away from their offsets
    std::string doc = BuiltText(spec);
    ASSERT_FALSE(doc.empty());
    const std::string cid =
        "<cvParam cvRef=\"MS\" accession=\"MS:1000133\" name=\"collision-induced dissociation\" "
        "value=\"\"/>\n";
    const std::string centroid = Cv("MS:1000130", "positive scan") + Cv("MS:1000127", "centroid spectrum");
    const std::string mzArray =
        Cv("MS:1000523", "64-bit float") + Cv("MS:1000574", "zlib compression") +
        "<cvParam cvRef=\"MS\" accession=\"MS:1000514\" name=\"m/z array\" value=\"\" "
        "unitCvRef=\"MS\" unitAccession=\"MS:1000040\" unitName=\"m/z\"/>\n";
    const std::string intensityArray =
        Cv("MS:1000523", "64-bit float") + Cv("MS:1000574", "zlib compression") +
        "<cvParam cvRef=\"MS\" accession=\"MS:1000515\" name=\"intensity array\" value=\"\" unitCvRef=\"MS\" "
        "unitAccession=\"MS:1000131\" unitName=\"number of detector counts\"/>\n";
    const std::string model = Cv("MS:1000031", "instrument model", "Hybrid IT-FT");
    // The groups: spectrum terms, array descriptions, the activation (with a term that makes it hcd)
    // and, for the instrument, a descendant of the model term whose name is the model.
    std::string groups =
        "<referenceableParamGroupList count=\"5\">\n"
        "<referenceableParamGroup id=\"centroidPositive\">\n" +
        centroid + "</referenceableParamGroup>\n<referenceableParamGroup id=\"mzArray\">\n" + mzArray +
        "</referenceableParamGroup>\n<referenceableParamGroup id=\"intensityArray\">\n" + intensityArray +
        "</referenceableParamGroup>\n<referenceableParamGroup id=\"beamType\">\n" +
        Cv("MS:1000422", "beam-type collision-induced dissociation") +
        "<cvParam cvRef=\"MS\" accession=\"MS:1000045\" name=\"collision energy\" value=\"28\" "
        "unitCvRef=\"UO\" unitAccession=\"UO:0000266\" unitName=\"electronvolt\"/>\n"
        "</referenceableParamGroup>\n<referenceableParamGroup id=\"model\">\n" +
        Cv("MS:1000449", "LTQ Orbitrap") + Cv("MS:1000529", "instrument serial number", "SN1") +
        "</referenceableParamGroup>\n</referenceableParamGroupList>\n";
    ReplaceAll(doc, centroid, "<referenceableParamGroupRef ref=\"centroidPositive\"/>\n");
    ReplaceAll(doc, mzArray, "<referenceableParamGroupRef ref=\"mzArray\"/>\n");
    ReplaceAll(doc, intensityArray, "<referenceableParamGroupRef ref=\"intensityArray\"/>\n");
    ReplaceAll(doc, model, "<referenceableParamGroupRef ref=\"model\"/>\n");
    // Half the activations from the group (its energy comes after the scan's own), and one spectrum
    // whose own polarity term comes before the group's.
    std::size_t at = 0;
    for (int n = 0; (at = doc.find(cid, at)) != std::string::npos; ++n, at += cid.size())
        if (n % 2 == 0)
            doc.insert(at, "<referenceableParamGroupRef ref=\"beamType\"/>\n");
    std::size_t second =
        doc.find("<referenceableParamGroupRef ref=\"centroidPositive\"/>", doc.find("scan=2\""));
    doc.insert(second, Cv("MS:1000129", "negative scan"));
    ASSERT_EQ(doc.find(centroid), std::string::npos);
    doc.replace(doc.find("<softwareList"), 0, groups);
    TempFile file("fast-diff-groups.mzML");
    ASSERT_TRUE(file.Write(doc));
    EXPECT_TRUE(SameRecords(file.path));

    // The groups did reach the records.
    std::unique_ptr<CRawfile> raw = std::make_unique<CRawfile>(CString(file.path.c_str()), 0);
    CVirtualMS* ms = raw->GetVirtualMS();
    ASSERT_NE(ms, nullptr);
    EXPECT_EQ(fastreadtest::Text(ms->GetRunHeader().RunHeader().szInstrumentDescriptor), "LTQ Orbitrap");
    EXPECT_EQ(ms->GetScanEvent(ms->GetScanIndex(2)).m_cPolarity, 0);
    std::unique_ptr<CRawScan> scan(ms->GetScan(1));
    EXPECT_EQ(scan->GetNumPeaks(), 30);
}

TEST(FastReaderDifferential, RunsTheFastReaderLeavesToTheReferenceBackendStillOpen) {
    EXPECT_EQ(RawfileGetBackend(), RawfileBackend::Fast);
    RunSpec spec = EveryForm();
    std::string doc = BuiltText(spec);
    ASSERT_FALSE(doc.empty());
    // A single-byte encoding: a run that keeps to ASCII means the same in it as in UTF-8 and is read by
    // the fast reader; one with a byte beyond ASCII (a Latin-1 letter in the instrument's name) is left
    // to the reference backend. Both read as the reference backend reads them.
    ReplaceAll(doc, "encoding=\"utf-8\"", "encoding=\"ISO-8859-1\"");
    std::string latin1 = doc;
    ReplaceAll(latin1, "Hybrid IT-FT", "Hybrid IT-FT \xE9");
    ASSERT_NE(latin1, doc);
    std::shared_ptr<msnav::rawfile::RunData> run;
    CString error;
    for (const auto& [text, outcome] : {std::make_pair(doc, msnav::rawfile::ReadOutcome::Read),
                                        std::make_pair(latin1, msnav::rawfile::ReadOutcome::Declined)}) {
        TempFile file("fast-diff-latin1.mzML");
        ASSERT_TRUE(file.Write(text));
        EXPECT_EQ(msnav::rawfile::fast::ReadRun(file.path, RawfileDefaultOptions(), run, error), outcome);
        std::string reference = DumpWith(RawfileBackend::Reference, file.path);
        EXPECT_EQ(reference.rfind("open error=0", 0), 0u);
        EXPECT_EQ(DumpWith(RawfileBackend::Fast, file.path), reference);
    }
    {
        // The Latin-1 letter is read as the letter it is.
        TempFile file("fast-diff-latin1-letter.mzML");
        ASSERT_TRUE(file.Write(latin1));
        CRawfile raw(CString(file.path.c_str()), 0);
        ASSERT_NE(raw.GetVirtualMS(), nullptr);
        EXPECT_EQ(fastreadtest::Text(raw.GetVirtualMS()->GetRunHeader().RunHeader().szInstrumentDescriptor),
                  "Hybrid IT-FT \u00e9");
    }
    // Files that are no run at all, or missing, are left to the reference backend's messages too.
    for (const char* text : {"", "plain text", "<html/>"}) {
        TempFile other("fast-diff-other.mzML");
        ASSERT_TRUE(other.Write(text));
        EXPECT_EQ(msnav::rawfile::fast::ReadRun(other.path, RawfileDefaultOptions(), run, error),
                  msnav::rawfile::ReadOutcome::Declined)
            << text;
    }
    EXPECT_EQ(msnav::rawfile::fast::ReadRun(TempPath("fast-diff-missing.mzML"), RawfileDefaultOptions(), run,
                                            error),
              msnav::rawfile::ReadOutcome::Declined);
}
