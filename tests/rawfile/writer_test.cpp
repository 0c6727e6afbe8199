/*
 * Checks how a one-scan mzML document is written, from the bytes of its number and text encodings
 * up to the finished file on disk. A CRawfile opened with mode 1 stands for the target path, and a
 * CVirtualMS built with that same path finds it and hands over the scan. OnFinish(0) then puts the
 * document at the target, once m_nFinishState is 1, m_nFinishMode is 0 and a scan has been
 * written. Export gives the outcome of that whole sequence in one result, while the failure tests
 * spell the sequence out so that they can break it at one step. Folder gives a test its own
 * directory, whose listing shows whether a refused or failed export left anything behind.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>

#include "platform/rawfile/src/writing/write_data.h"
#include "rawfile/mzml_encoding.h"
#include "tests/fixtures/RunBuilder.h"
#include "tests/fixtures/SchemaCheck.h"
#include "write_test_support.h"

namespace fs = std::filesystem;
using rawtest::Export;
using rawtest::OneScan;
using rawtest::ReadText;

namespace {

// A fresh empty folder for one test, removed afterwards.
struct Folder {
    // Clears whatever a stopped earlier run left under the same name, so a test starts from an
    // empty listing. Names must differ between tests that can run at the same time, since one
    // constructor would wipe the other's files.
    explicit Folder(const std::string& name) : path(fixtures::TempPath(name)) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    // Owner rights are added back first, because a folder without them could not be emptied. Both
    // calls take an error_code so that a failing cleanup does not throw out of the destructor.
    ~Folder() {
        std::error_code ec;
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path, ec);
    }
    std::string File(const std::string& name) const { return (fs::path(path) / name).string(); }
    // Lists the names directly inside the folder, without descending. The iteration order of a
    // directory is unspecified, so the names are sorted and tests must write their expected lists
    // in sorted order.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string path;
};

// The whole file for a default OneScan, compared byte for byte. Its parts depend on each other: a
// change of length before the spectrum or the index moves the offsets 1977 and 5853, and a change
// of any byte up to the checksum's opening tag changes the checksum. The arrays hold two 64-bit
// values, so 16 bytes, which base64 pads to 24 characters, the encodedLength given. The full-disk
// test compares against this text too.
const char* kExpectedDocument = R"mzML(<?xml version="1.0" encoding="utf-8"?>
<indexedmzML xmlns="http://psi.hupo.org/ms/mzml">
<mzML xmlns="http://psi.hupo.org/ms/mzml" version="1.1.0">
<cvList count="2">
<cv id="MS" fullName="Proteomics Standards Initiative Mass Spectrometry Ontology" version="4.1.30" URI="https://raw.githubusercontent.com/HUPO-PSI/psi-ms-CV/master/psi-ms.obo"/>
<cv id="UO" fullName="Unit Ontology" version="09:04:2014" URI="https://raw.githubusercontent.com/bio-ontology-research-group/unit-ontology/master/unit.obo"/>
</cvList>
<fileDescription>
<fileContent>
<cvParam cvRef="MS" accession="MS:1000580" name="MSn spectrum" value=""/>
</fileContent>
</fileDescription>
<softwareList count="1">
<software id="msnav" version="0.1.0">
<cvParam cvRef="MS" accession="MS:1000799" name="custom unreleased software tool" value="msnav"/>
</software>
</softwareList>
<instrumentConfigurationList count="1">
<instrumentConfiguration id="IC1">
<cvParam cvRef="MS" accession="MS:1000031" name="instrument model" value=""/>
</instrumentConfiguration>
</instrumentConfigurationList>
<dataProcessingList count="2">
<dataProcessing id="msnav_export">
<processingMethod order="0" softwareRef="msnav">
<cvParam cvRef="MS" accession="MS:1000544" name="Conversion to mzML" value=""/>
</processingMethod>
</dataProcessing>
<dataProcessing id="status_log">
<processingMethod order="0" softwareRef="msnav">
<cvParam cvRef="MS" accession="MS:1000544" name="Conversion to mzML" value=""/>
<userParam name="status log time" value="12.5" type="xsd:float"/>
<userParam name="Source File Name :" value="run.mzML" type="xsd:string"/>
<userParam name="" value="" type="xsd:string"/>
<userParam name="Filter :" value="a &lt; b &amp; &quot;c&quot;" type="xsd:string"/>
</processingMethod>
</dataProcessing>
</dataProcessingList>
<run id="run" defaultInstrumentConfigurationRef="IC1">
<userParam name="instrument mass resolution" value="0.5" type="xsd:double"/>
<spectrumList count="1" defaultDataProcessingRef="msnav_export">
<spectrum index="0" id="scan=1200" defaultArrayLength="2" dataProcessingRef="status_log">
<cvParam cvRef="MS" accession="MS:1000511" name="ms level" value="3"/>
<cvParam cvRef="MS" accession="MS:1000580" name="MSn spectrum" value=""/>
<cvParam cvRef="MS" accession="MS:1000130" name="positive scan" value=""/>
<cvParam cvRef="MS" accession="MS:1000127" name="centroid spectrum" value=""/>
<cvParam cvRef="MS" accession="MS:1000285" name="total ion current" value="30" unitCvRef="MS" unitAccession="MS:1000131" unitName="number of detector counts"/>
<cvParam cvRef="MS" accession="MS:1000528" name="lowest observed m/z" value="100" unitCvRef="MS" unitAccession="MS:1000040" unitName="m/z"/>
<cvParam cvRef="MS" accession="MS:1000527" name="highest observed m/z" value="200.5" unitCvRef="MS" unitAccession="MS:1000040" unitName="m/z"/>
<scanList count="1">
<cvParam cvRef="MS" accession="MS:1000571" name="sum of spectra" value=""/>
<scan>
<cvParam cvRef="MS" accession="MS:1000016" name="scan start time" value="13" unitCvRef="UO" unitAccession="UO:0000031" unitName="minute"/>
<scanWindowList count="1">
<scanWindow>
<cvParam cvRef="MS" accession="MS:1000501" name="scan window lower limit" value="80" unitCvRef="MS" unitAccession="MS:1000040" unitName="m/z"/>
<cvParam cvRef="MS" accession="MS:1000500" name="scan window upper limit" value="1000" unitCvRef="MS" unitAccession="MS:1000040" unitName="m/z"/>
</scanWindow>
</scanWindowList>
</scan>
</scanList>
<precursorList count="2">
<precursor>
<isolationWindow>
<cvParam cvRef="MS" accession="MS:1000827" name="isolation window target m/z" value="750.4" unitCvRef="MS" unitAccession="MS:1000040" unitName="m/z"/>
<userParam name="ms level" value="1" type="xsd:int"/>
</isolationWindow>
<selectedIonList count="1">
<selectedIon>
<cvParam cvRef="MS" accession="MS:1000744" name="selected ion m/z" value="750.4" unitCvRef="MS" unitAccession="MS:1000040" unitName="m/z"/>
</selectedIon>
</selectedIonList>
<activation>
<cvParam cvRef="MS" accession="MS:1000133" name="collision-induced dissociation" value=""/>
<cvParam cvRef="MS" accession="MS:1000045" name="collision energy" value="0" unitCvRef="UO" unitAccession="UO:0000266" unitName="electronvolt"/>
</activation>
</precursor>
<precursor>
<isolationWindow>
<cvParam cvRef="MS" accession="MS:1000827" name="isolation window target m/z" value="520.25" unitCvRef="MS" unitAccession="MS:1000040" unitName="m/z"/>
<userParam name="ms level" value="2" type="xsd:int"/>
</isolationWindow>
<selectedIonList count="1">
<selectedIon>
<cvParam cvRef="MS" accession="MS:1000744" name="selected ion m/z" value="520.25" unitCvRef="MS" unitAccession="MS:1000040" unitName="m/z"/>
</selectedIon>
</selectedIonList>
<activation>
<cvParam cvRef="MS" accession="MS:1000133" name="collision-induced dissociation" value=""/>
<cvParam cvRef="MS" accession="MS:1000045" name="collision energy" value="0" unitCvRef="UO" unitAccession="UO:0000266" unitName="electronvolt"/>
</activation>
</precursor>
</precursorList>
<binaryDataArrayList count="2">
<binaryDataArray encodedLength="24">
<cvParam cvRef="MS" accession="MS:1000523" name="64-bit float" value=""/>
<cvParam cvRef="MS" accession="MS:1000576" name="no compression" value=""/>
<cvParam cvRef="MS" accession="MS:1000514" name="m/z array" value="" unitCvRef="MS" unitAccession="MS:1000040" unitName="m/z"/>
<binary>AAAAAAAAWUAAAAAAABBpQA==</binary>
</binaryDataArray>
<binaryDataArray encodedLength="24">
<cvParam cvRef="MS" accession="MS:1000523" name="64-bit float" value=""/>
<cvParam cvRef="MS" accession="MS:1000576" name="no compression" value=""/>
<cvParam cvRef="MS" accession="MS:1000515" name="intensity array" value="" unitCvRef="MS" unitAccession="MS:1000131" unitName="number of detector counts"/>
<binary>AAAAAAAAJEAAAAAAAAA0QA==</binary>
</binaryDataArray>
</binaryDataArrayList>
</spectrum>
</spectrumList>
</run>
</mzML>
<indexList count="1">
<index name="spectrum">
<offset idRef="scan=1200">1977</offset>
</index>
</indexList>
<indexListOffset>5853</indexListOffset>
<fileChecksum>249fa30f336c22a0d5a55d46dea68be4841bca71</fileChecksum>
</indexedmzML>
)mzML";

} // namespace

// Compares the full text first, then works out the offsets and the checksum again from the
// document itself. The second half would still catch an expected text that was updated with wrong
// offsets.
TEST(WriterOutput, TheDocumentIsExactlyThis) {
    Folder folder("writer-exact");
    const std::string path = folder.File("composite.mzML");
    // The result keeps the steps apart, so a failure shows whether opening, preparing, mapping,
    // writing or finishing went wrong.
    const rawtest::ExportResult result = Export(path, OneScan{});
    EXPECT_EQ(result.openError, 0);
    EXPECT_TRUE(result.prepared);
    EXPECT_TRUE(result.mapped);
    EXPECT_TRUE(result.written);
    EXPECT_TRUE(result.finished);
    const std::string document = ReadText(path);
    EXPECT_EQ(document, kExpectedDocument);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"composite.mzML"}) << "no temporary file is left";

    // The index points at the spectrum and at itself; the checksum covers everything up to its own tag.
    const size_t spectrum = document.find("<spectrum ");
    // find gives a zero-based byte position, which is what an mzML offset counts. The file must
    // therefore be read without any newline translation for the two to agree.
    EXPECT_NE(document.find("<offset idRef=\"scan=1200\">" + std::to_string(spectrum) + "</offset>"),
              std::string::npos);
    const size_t index = document.find("<indexList ");
    EXPECT_NE(document.find("<indexListOffset>" + std::to_string(index) + "</indexListOffset>"),
              std::string::npos);
    // The position just after the opening tag, so the hashed prefix includes the tag itself. The
    // 40 characters that follow are the SHA-1 digest, 20 bytes in hexadecimal.
    const size_t checksum = document.find("<fileChecksum>") + std::strlen("<fileChecksum>");
    EXPECT_EQ(document.substr(checksum, 40), msnav::rawfile::Sha1Hex(document.substr(0, checksum)));
}

// Tests the encoders on their own, so that a mismatch in the full document can be traced to the
// hash, the base64, the numbers or the escaping.
TEST(WriterEncoding, Sha1AndBase64MatchKnownVectors) {
    EXPECT_EQ(msnav::rawfile::Sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(msnav::rawfile::Sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // These 56 bytes leave no room in a 64-byte block for the padding byte and the 8-byte length
    // (56 + 1 + 8 = 65), so the padding spills into a second block.
    EXPECT_EQ(msnav::rawfile::Sha1Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    // A million bytes fill exactly 15625 blocks of 64, so the padding has to form a block of its
    // own after many rounds.
    EXPECT_EQ(msnav::rawfile::Sha1Hex(std::string(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    // Lengths 0 to 6 go through each remainder modulo 3, and so through two, one and no padding
    // signs. The last input is given its length because it ends in a zero byte; its bits 111111
    // 111111 111000 000000 give the characters //4A, which also covers bytes above 127.
    const std::vector<std::pair<std::string, std::string>> base64 = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xff\xfe\x00", 3), "//4A"}};
    for (const auto& [plain, encoded] : base64)
        EXPECT_EQ(msnav::rawfile::Base64(std::vector<unsigned char>(plain.begin(), plain.end())), encoded)
            << plain;
    EXPECT_EQ(msnav::rawfile::XmlNumber(0.1), "0.1");
    // The type of the argument decides the digits: 0.1f widened to double needs 17 digits to be
    // read back exactly, while the float overload on the next line gets by with 0.1. A cast added
    // at a call would change the written file.
    EXPECT_EQ(msnav::rawfile::XmlNumber((double)0.1f), "0.10000000149011612");
    EXPECT_EQ(msnav::rawfile::XmlNumber(0.1f), "0.1");
    // XML Schema spells these values NaN and -INF, unlike the nan and -inf of printf.
    EXPECT_EQ(msnav::rawfile::XmlNumber(std::nan("")), "NaN");
    EXPECT_EQ(msnav::rawfile::XmlNumber(-HUGE_VAL), "-INF");
    // A raw tab in an attribute would be read back as a space, so it becomes a character
    // reference. The control character 1 is not allowed in XML 1.0 even as a reference and turns
    // into U+FFFD, the bytes EF BF BD. The last character lies beyond the 16-bit range and takes
    // four bytes in UTF-8.
    EXPECT_EQ(msnav::rawfile::XmlAttribute(L"a\tb\x01<\U0001F600"), "a&#9;b\xEF\xBF\xBD&lt;\xF0\x9F\x98\x80");
}

// Exports scans that differ in the optional or repeated parts of the document and validates each
// file, where a missing or misplaced element would show. The cases share one path, so a later
// export replaces the earlier file.
TEST(WriterOutput, EveryShapeOfScanValidatesAgainstTheSchema) {
    struct Case {
        const char* what;
        OneScan scan;
    };
    std::vector<Case> cases;
    cases.push_back({"MS3 with a status log", OneScan{}});
    OneScan ms1;
    ms1.msOrder = 1;
    ms1.precursors.clear();
    ms1.writeStatusLog = false;
    cases.push_back({"MS1 without precursors or status log", ms1});
    OneScan empty;
    // Without peaks there is no lowest or highest m/z to report and the arrays are empty, yet the
    // document must still validate.
    empty.peaks.clear();
    cases.push_back({"no peaks", empty});
    OneScan negativeProfile;
    negativeProfile.polarity = 0;
    negativeProfile.dataType = 1;
    // Both the label and the value carry characters that need escaping or replacing, since both
    // end up in attributes.
    negativeProfile.statusLog = {
        {L"Tab\tand <markup> & \"quotes\"", L"line\nbreak, \x01 control, \u00e9, \U0001F600"}};
    cases.push_back({"negative profile, awkward texts", negativeProfile});
    OneScan noScanNumber;
    noScanNumber.scanNumber = 0;
    noScanNumber.msOrder = 10;
    // Nine precursors for MS order 10, one for each stage before the last, as the default MS3 scan
    // has two.
    noScanNumber.precursors = {900, 800, 700, 600, 500, 400, 300, 200, 100};
    cases.push_back({"MS10 without a scan number", noScanNumber});
    Folder folder("writer-schema");
    for (const Case& c : cases) {
        const std::string path = folder.File("shape.mzML");
        ASSERT_TRUE(Export(path, c.scan).finished) << c.what;
        std::string message;
        EXPECT_TRUE(fixtures::ValidatesAsMzML(path, &message)) << c.what << "\n" << message;
    }
    // Reads the file left by the last case of the loop, the one with scan number 0. A case added
    // after it would make this check look at the wrong document.
    EXPECT_NE(ReadText(folder.File("shape.mzML")).find("id=\"scan=1\""), std::string::npos)
        << "a scan number below 1 is written as 1";
}

// Writes the header but no record. The label must survive with an empty value, and the status log
// time, which belongs to a record, must be absent.
TEST(WriterOutput, AHeaderWithoutARecordKeepsTheLabels) {
    Folder folder("writer-header-only");
    const std::string path = folder.File("header.mzML");
    OneScan scan;
    scan.writeStatusLog = false;
    auto* file = new CRawfile(CString(path.c_str()), 1);
    {
        CVirtualMS stream(file->FileName(), -1, 0);
        ASSERT_TRUE(rawtest::WriteScan(stream, scan));
        CGenericDataHeader header;
        header.NumFields(1);
        header.ItemData(0, L"Only a label", GDT_WCHAR_STRING, 75, 0);
        EXPECT_TRUE(stream.WriteStatusLogHeader(&header));
    }
    // OnFinish(0) refuses to write unless this word is 1; m_nFinishMode is left at the value it
    // already has.
    file->m_nFinishState = 1;
    EXPECT_TRUE(file->OnFinish(0));
    delete file;
    const std::string document = ReadText(path);
    EXPECT_NE(document.find("<userParam name=\"Only a label\" value=\"\" type=\"xsd:string\"/>"),
              std::string::npos);
    EXPECT_EQ(document.find("status log time"), std::string::npos);
    std::string message;
    EXPECT_TRUE(fixtures::ValidatesAsMzML(path, &message)) << message;
}

// Packs one field of many types into a record, decodes it and compares the texts in field order.
// The header alone describes the layout, so a wrong size for one type would shift the fields after
// it.
TEST(WriterStatusLog, RecordValuesBecomeTextsByTheirTypes) {
    // One field with its raw bytes and the text expected from them. The length is the number of
    // decimals for the floating types and the capacity in characters for the string types.
    struct Item {
        int type, length;
        std::vector<unsigned char> bytes;
        std::wstring text;
    };
    // Copies the value's bytes as the machine holds them. The wide strings below are spelled out
    // low byte first, so the whole table presumes a little-endian machine.
    auto bytesOf = [](auto value) {
        std::vector<unsigned char> b(sizeof value);
        std::memcpy(b.data(), &value, sizeof value);
        return b;
    };
    // Some results are easy to break: any non-zero byte counts as true (7 gives TRUE), and an
    // unsigned long of all ones reads as -1. Strings stop at a zero or at their full length, so
    // abc drops xy and ful needs no terminator. The units D83D DE00 join into U+1F600, while a
    // lone D800 becomes U+FFFD. Type 14 takes no bytes despite its length 9, which the 42 after it
    // proves.
    const std::vector<Item> items = {
        {GDT_EMPTY, 0, {}, L""},
        {GDT_CHAR, 0, {'A'}, L"A"},
        {GDT_TRUEFALSE, 0, {0}, L"FALSE"},
        {GDT_TRUEFALSE, 0, {7}, L"TRUE"},
        {GDT_YESNO, 0, {1}, L"YES"},
        {GDT_ONOFF, 0, {0}, L"OFF"},
        {GDT_UCHAR, 0, {'z'}, L"z"},
        {GDT_SHORT, 0, bytesOf((std::int16_t)-5), L"-5"},
        {GDT_USHORT, 0, bytesOf((std::uint16_t)65535), L"65535"},
        {GDT_LONG, 0, bytesOf((std::int32_t)-70000), L"-70000"},
        {GDT_ULONG, 0, bytesOf((std::uint32_t)0xFFFFFFFFu), L"-1"},
        {GDT_FLOAT, 2, bytesOf(2.5f), L"2.50"},
        {GDT_DOUBLE, 3, bytesOf(1.5), L"1.500"},
        {GDT_CHAR_STRING, 6, {'a', 'b', 'c', 0, 'x', 'y'}, L"abc"},
        {GDT_CHAR_STRING, 3, {'f', 'u', 'l'}, L"ful"},
        {GDT_WCHAR_STRING, 4, {'h', 0, 'i', 0, 0x3D, 0xD8, 0x00, 0xDE}, L"hi\U0001F600"},
        {GDT_WCHAR_STRING, 2, {0x00, 0xD8, 'x', 0}, L"\uFFFDx"},
        {14, 9, {}, L""},
        {GDT_LONG, 0, bytesOf((std::int32_t)42), L"42"}, // offsets stay right after the odd type
    };
    CGenericDataHeader header;
    header.NumFields((int)items.size());
    std::vector<unsigned char> record;
    for (size_t i = 0; i < items.size(); ++i) {
        header.ItemData((int)i, (L"item " + std::to_wstring(i)).c_str(), items[i].type, items[i].length, 0);
        // Fields are packed without padding: the first GDT_LONG starts at offset 10, after six
        // single bytes and two 2-byte values. A decoder must not assume aligned addresses.
        record.insert(record.end(), items[i].bytes.begin(), items[i].bytes.end());
    }
    // The header must arrive at the same size as the packed bytes, 55 here. Decoding stops short
    // of this if they differ, as the reads would then leave the buffer.
    ASSERT_EQ(header.RecordSize(), record.size());
    // An exact-size heap copy: reading one byte too far would be caught by the address sanitizer.
    auto* exact = new unsigned char[record.size()];
    std::memcpy(exact, record.data(), record.size());
    const auto texts = msnav::rawfile::DecodeStatusLogRecord(header, exact);
    // Freed before the texts are compared, so they must not refer to the record's memory.
    delete[] exact;
    ASSERT_EQ(texts.size(), items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(texts[i].label, L"item " + std::to_wstring(i));
        EXPECT_EQ(texts[i].text, items[i].text) << "item " << i;
    }
}

namespace {
// The export's sequence against a path that cannot take the file: every write call and the finish fail.
void ExpectExportFails(const std::string& path, const char* what) {
    auto* file = new CRawfile(CString(path.c_str()), 1);
    EXPECT_NE(file->GetOpenError(), 0) << what;
    // A failed open must also leave a text that can be shown, not just an error code.
    EXPECT_FALSE(file->GetOpenErrorText().IsEmpty()) << what;
    EXPECT_FALSE(file->OnFinish(1)) << what;
    // Built from the name of a file that failed to open, so the stream finds nothing to write to
    // and its calls must return false.
    auto* stream = new CVirtualMS(file->FileName(), -1, 0);
    EXPECT_FALSE(stream->IsWriting()) << what;
    EXPECT_FALSE(file->ReMapViewOfFile()) << what;
    EXPECT_FALSE(rawtest::WriteScan(*stream, OneScan{})) << what;
    EXPECT_FALSE(stream->WriteInstMassResolution(0.5, 0)) << what;
    EXPECT_FALSE(stream->InitializeScanIndex(1, 2)) << what;
    delete stream;
    // Sets the word a good finish needs, so that the refusal on the next line comes from the
    // failed open and not from a missing state.
    file->m_nFinishState = 1;
    EXPECT_FALSE(file->OnFinish(0)) << what;
    delete file;
}
} // namespace

// Tries four targets that cannot take a file and runs the whole export against each. The listing
// afterwards must hold just the two entries made here, in sorted order, and the folder used as a
// target must still be empty.
TEST(WriterFailure, AnUnwritableTargetFailsEveryCallAndLeavesNothing) {
    Folder folder("writer-unwritable");
    const std::string plainFile = folder.File("plain");
    std::ofstream(plainFile) << "x";
    fs::create_directories(folder.File("a-folder"));
    ExpectExportFails(folder.File("missing/out.mzML"), "a folder that does not exist");
    ExpectExportFails(plainFile + "/out.mzML", "a file where the folder should be");
    ExpectExportFails(folder.File("a-folder"), "a target that is a folder");
    ExpectExportFails("", "an empty path");
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"a-folder", "plain"}));
    EXPECT_TRUE(fs::is_empty(folder.File("a-folder")));
}

TEST(WriterFailure, AStreamOfAFileNotOpenedForWritingRefusesEveryWrite) {
    Folder folder("writer-not-open");
    CVirtualMS stream(CString(folder.File("never-opened.mzML").c_str()), -1, 0);
    EXPECT_FALSE(stream.IsWriting());
    EXPECT_FALSE(rawtest::WriteScan(stream, OneScan{}));
    CVirtualMS nullPath(nullptr, -1, 0);
    // A stream open for writing accepts a null pointer with zero peaks, so the refusal here is due
    // to the null path alone.
    EXPECT_FALSE(nullPath.WriteInstData(nullptr, 0));
    EXPECT_TRUE(folder.Entries().empty());
}

// Goes through one export with a wrong call before each right one. Refused calls must not spoil
// the state, since the same file and stream finish properly further down.
TEST(WriterFailure, BadArgumentsAndCallsOutOfOrderAreRefused) {
    Folder folder("writer-arguments");
    const std::string path = folder.File("out.mzML");
    auto* file = new CRawfile(CString(path.c_str()), 1);
    CVirtualMS stream(file->FileName(), -1, 0);
    ASSERT_TRUE(stream.IsWriting());
    EXPECT_FALSE(stream.InitializeScanIndex(0, 2));
    EXPECT_FALSE(stream.InitializeScanIndex(2, 2)) << "the file holds one scan";
    // A null pointer is refused with a count of 3 or -1 but accepted with 0, which is how a scan
    // without peaks is written.
    EXPECT_FALSE(stream.WriteInstData(nullptr, 3));
    EXPECT_FALSE(stream.WriteInstData(nullptr, -1));
    EXPECT_TRUE(stream.WriteInstData(nullptr, 0));
    EXPECT_FALSE(stream.WriteStatusLogHeader(nullptr));
    // 150 bytes match the header below: 75 wide characters of two bytes each.
    const unsigned char record[150] = {};
    EXPECT_FALSE(stream.WriteStatusLog(0.0f, record)) << "a record needs its header first";
    CGenericDataHeader header;
    header.NumFields(1);
    header.ItemData(0, L"label", GDT_WCHAR_STRING, 75, 0);
    ASSERT_TRUE(stream.WriteStatusLogHeader(&header));
    EXPECT_FALSE(stream.WriteStatusLog(0.0f, nullptr));

    // Finishing needs the state words (1, 0) and the scan.
    EXPECT_FALSE(file->OnFinish(0));
    file->m_nFinishState = 1;
    file->m_nFinishMode = 1;
    EXPECT_FALSE(file->OnFinish(0));
    file->m_nFinishMode = 0;
    EXPECT_FALSE(file->OnFinish(0)) << "no scan was written";
    EXPECT_FALSE(file->OnFinish(7));
    // The refused finishes must not have created the target or a temporary file.
    EXPECT_TRUE(folder.Entries().empty());

    // The stream was given parts of a scan before, and writing a complete one over them must still
    // succeed.
    ASSERT_TRUE(rawtest::WriteScan(stream, OneScan{}));
    EXPECT_TRUE(file->OnFinish(0));
    EXPECT_TRUE(file->OnFinish(0)) << "finishing again changes nothing";
    EXPECT_FALSE(stream.WriteInstData(nullptr, 0)) << "a written file takes no more data";
    EXPECT_FALSE(file->OnFinish(1));
    EXPECT_FALSE(file->ReMapViewOfFile());
    delete file;
    // The stream is a local object and so outlives the deleted file; its calls must then fail
    // without touching the file's former memory.
    EXPECT_FALSE(stream.WriteInstMassResolution(1.0, 0));
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"out.mzML"});
}

TEST(WriterFailure, AFolderRemovedBeforeFinishingLeavesNothing) {
    Folder folder("writer-removed");
    const std::string inner = folder.File("inner");
    fs::create_directories(inner);
    auto* file = new CRawfile(CString((inner + "/out.mzML").c_str()), 1);
    {
        CVirtualMS stream(file->FileName(), -1, 0);
        ASSERT_TRUE(rawtest::WriteScan(stream, OneScan{}));
    }
    // fs::remove deletes a folder only when it is empty and throws otherwise, so this also shows
    // that nothing is put beside the target before the finish.
    fs::remove(inner);
    file->m_nFinishState = 1;
    EXPECT_FALSE(file->OnFinish(0));
    delete file;
    EXPECT_TRUE(folder.Entries().empty());
}

// Makes the last step of the finish fail. The folder in the target's place must keep its content,
// and the listing must show no temporary file beside it.
TEST(WriterFailure, ATargetThatCannotBeReplacedStaysAsItWas) {
    Folder folder("writer-replace");
    const std::string path = folder.File("out.mzML");
    auto* file = new CRawfile(CString(path.c_str()), 1);
    {
        CVirtualMS stream(file->FileName(), -1, 0);
        ASSERT_TRUE(rawtest::WriteScan(stream, OneScan{}));
    }
    // A non-empty folder appears at the target after the file was opened: the rename fails.
    fs::create_directories(path);
    std::ofstream(path + "/keep") << "kept";
    file->m_nFinishState = 1;
    EXPECT_FALSE(file->OnFinish(0));
    delete file;
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"out.mzML"});
    EXPECT_EQ(ReadText(path + "/keep"), "kept");
}

// Finishes over an existing file while writes are limited in size, then again with the limit
// lifted. The failed attempt must keep the scan in memory, because the second one writes the full
// document without any new write call.
TEST(WriterFailure, AFullDiskLeavesTheExistingFileUntouched) {
    Folder folder("writer-full");
    const std::string path = folder.File("out.mzML");
    std::ofstream(path) << "the previous export";
    auto* file = new CRawfile(CString(path.c_str()), 1);
    {
        CVirtualMS stream(file->FileName(), -1, 0);
        ASSERT_TRUE(rawtest::WriteScan(stream, OneScan{}));
    }
    // A file-size limit makes the write fail with EFBIG, as a full disk fails it with ENOSPC.
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    // Only the soft limit is lowered, so the process may raise it again without special rights.
    // 512 bytes is far below the size of the document, whose index alone starts at 5853.
    small.rlim_cur = 512;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    file->m_nFinishState = 1;
    // The result is kept and checked later, because the limit holds for the whole process and
    // would also hit test output going to a file. It is lifted before any check can report.
    const BOOL finished = file->OnFinish(0);
    setrlimit(RLIMIT_FSIZE, &previous);
    EXPECT_FALSE(finished);
    EXPECT_FALSE(file->GetOpenErrorText().IsEmpty());
    // Going over the limit raises SIGXFSZ, which ends the process by default, so the writer has to
    // suppress it during the write. signal returns the disposition in force until now, which must
    // be the default again.
    EXPECT_EQ(signal(SIGXFSZ, SIG_DFL), SIG_DFL) << "the signal's disposition is put back";
    // The same file finishes once there is room again.
    EXPECT_TRUE(file->OnFinish(0));
    delete file;
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"out.mzML"});
    EXPECT_EQ(ReadText(path), kExpectedDocument);
}

// Keeps two files open for writing at once and checks that a stream goes by its path. It then lets
// a stream outlive its file, and finally opens one on a path whose file is already closed.
TEST(WriterFiles, StreamsFindTheirOwnFileAndOutliveNothing) {
    Folder folder("writer-two");
    auto* first = new CRawfile(CString(folder.File("first.mzML").c_str()), 1);
    auto* second = new CRawfile(CString(folder.File("second.mzML").c_str()), 1);
    OneScan a, b;
    a.scanNumber = 11;
    b.scanNumber = 22;
    {
        // The streams are made in the opposite order to the files, so a lookup by order of opening
        // would swap scans 11 and 22.
        CVirtualMS streamB(second->FileName(), -1, 0);
        CVirtualMS streamA(first->FileName(), -1, 0);
        ASSERT_TRUE(rawtest::WriteScan(streamA, a));
        ASSERT_TRUE(rawtest::WriteScan(streamB, b));
    }
    first->m_nFinishState = second->m_nFinishState = 1;
    EXPECT_TRUE(first->OnFinish(0));
    EXPECT_TRUE(second->OnFinish(0));
    delete first;
    EXPECT_NE(ReadText(folder.File("first.mzML")).find("id=\"scan=11\""), std::string::npos);
    EXPECT_NE(ReadText(folder.File("second.mzML")).find("id=\"scan=22\""), std::string::npos);

    // A stream that outlives its file keeps the data alive but writes nowhere.
    auto* stream = new CVirtualMS(second->FileName(), -1, 0);
    // The file goes first and the stream after it, the reverse of the usual order; neither the
    // write in between nor the stream's own deletion may rely on the file object.
    delete second;
    EXPECT_FALSE(stream->WriteInstMassResolution(1.0, 0));
    delete stream;
    // The finished document exists on disk at this path, but a stream needs a CRawfile that is
    // open for writing, not just a file.
    CVirtualMS late(CString(folder.File("second.mzML").c_str()), -1, 0);
    EXPECT_FALSE(late.IsWriting()) << "a closed file is no longer open for writing";
}
