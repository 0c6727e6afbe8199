// Activations, filter texts and whole files written and read back through both readers: a method and
// energy per stage come back as written, terms of other writers read as the same methods, and a file
// read back and written again is the same file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "tests/fixtures/RunBuilder.h"
#include "tests/fixtures/SchemaCheck.h"
#include "write_test_support.h"

namespace {

const RawfileBackend kBackends[] = {RawfileBackend::Fast, RawfileBackend::Reference};

const char* BackendName(RawfileBackend backend) {
    return backend == RawfileBackend::Fast ? "fast" : "reference";
}

// Puts the default reader back whatever a test left.
class WithBackend {
public:
    explicit WithBackend(RawfileBackend backend) : m_previous(RawfileGetBackend()) {
        RawfileSetBackend(backend);
    }
    ~WithBackend() { RawfileSetBackend(m_previous); }
    WithBackend(const WithBackend&) = delete;
    WithBackend& operator=(const WithBackend&) = delete;

private:
    RawfileBackend m_previous;
};

struct ReadBack {
    std::unique_ptr<CRawfile> file;
    CVirtualMS* stream = nullptr;
    ScanIndexEntry entry{};
    CScanEvent event;
};

ReadBack Open(const std::string& path, int scanNumber) {
    ReadBack read;
    read.file = std::make_unique<CRawfile>(CString(path.c_str()), 0);
    EXPECT_EQ(read.file->GetOpenError(), 0) << path << ": " << read.file->GetOpenErrorText().ToUtf8();
    read.stream = read.file->GetVirtualMS();
    if (read.stream != nullptr) {
        read.entry = read.stream->GetScanIndex(scanNumber);
        read.event = read.stream->GetScanEvent(read.entry);
    }
    return read;
}

// The document without its index, so that its text can be edited and still be read.
std::string WithoutIndex(std::string doc) {
    const std::string open = "<indexedmzML xmlns=\"http://psi.hupo.org/ms/mzml\">\n";
    doc.erase(doc.find(open), open.size());
    doc.erase(doc.find("</mzML>\n") + 8);
    return doc;
}

void Replace(std::string& text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace

// Every method of the activation table, one a stage, comes back by name with its energy from either
// reader; a method the table does not know keeps its name, and a stage without a known method reads as
// collision-induced dissociation, as a precursor without a method term does.
TEST(WriterActivation, EveryMethodReadsBackWithItsEnergy) {
    struct Case {
        const wchar_t* written;
        const wchar_t* read;
    };
    const Case cases[] = {
        {L"cid", L"cid"}, {L"hcd", L"hcd"}, {L"etd", L"etd"}, {L"ecd", L"ecd"},
        {L"pd", L"pd"},   {L"mpd", L"mpd"}, {L"pqd", L"pqd"}, {L"ethcd", L"ethcd"},
        {L"sid", L"sid"}, {L"HCD", L"hcd"}, {L"sa", L"sa"},   {L"", L"cid"},
    };
    const std::string path = fixtures::TempPath("writer-activation.mzML");
    for (const Case& c : cases) {
        rawtest::OneScan scan;
        scan.precursors = {750.40, 520.25};
        // The method under test on the second stage, after a stage of another method.
        scan.activations = {L"etd", c.written};
        scan.energies = {12.5, 27.25};
        ASSERT_TRUE(rawtest::Export(path, scan).finished) << CString(c.written).ToUtf8();
        std::string message;
        EXPECT_TRUE(fixtures::ValidatesAsMzML(path, &message))
            << CString(c.written).ToUtf8() << ": " << message;
        for (RawfileBackend backend : kBackends) {
            WithBackend use(backend);
            ReadBack read = Open(path, scan.scanNumber);
            ASSERT_EQ(read.event.NumReactions(), 2) << BackendName(backend);
            EXPECT_EQ(read.event.Reaction(0).m_strActivation, CString(L"etd")) << BackendName(backend);
            EXPECT_EQ(read.event.Reaction(0).GetEnergy(), 12.5) << BackendName(backend);
            EXPECT_EQ(read.event.Reaction(1).m_strActivation, CString(c.read))
                << BackendName(backend) << " wrote " << CString(c.written).ToUtf8();
            EXPECT_EQ(read.event.Reaction(1).GetEnergy(), 27.25) << BackendName(backend);
        }
    }
    std::filesystem::remove(path);
}

// An energy that is not known is left out of the file: no collision energy term, read back as zero.
TEST(WriterActivation, AnUnknownEnergyIsLeftOut) {
    const std::string path = fixtures::TempPath("writer-activation-energy.mzML");
    rawtest::OneScan scan;
    scan.precursors = {750.40};
    scan.msOrder = 2;
    scan.energies = {std::numeric_limits<double>::quiet_NaN()};
    ASSERT_TRUE(rawtest::Export(path, scan).finished);
    const std::string doc = rawtest::ReadText(path);
    EXPECT_EQ(doc.find("collision energy"), std::string::npos);
    EXPECT_NE(doc.find("accession=\"MS:1000133\" name=\"collision-induced dissociation\""),
              std::string::npos);
    for (RawfileBackend backend : kBackends) {
        WithBackend use(backend);
        ReadBack read = Open(path, scan.scanNumber);
        ASSERT_EQ(read.event.NumReactions(), 1) << BackendName(backend);
        EXPECT_EQ(read.event.Reaction(0).GetEnergy(), 0.0) << BackendName(backend);
    }
    std::filesystem::remove(path);
}

// Terms that other writers use for the same methods: the newer term of HCD, and narrower terms of CID.
// Where an electron-based method and a collisional term stand together (a supplemental activation),
// the electron-based method is the stage's.
TEST(WriterActivation, OtherWritersTermsReadAsTheSameMethods) {
    struct Case {
        const char* terms;
        const wchar_t* method;
    };
    const Case cases[] = {
        {"<cvParam cvRef=\"MS\" accession=\"MS:1002481\" name=\"higher energy beam-type collision-induced "
         "dissociation\" value=\"\"/>",
         L"hcd"},
        {"<cvParam cvRef=\"MS\" accession=\"MS:1000422\" name=\"beam-type collision-induced dissociation\" "
         "value=\"\"/>",
         L"hcd"},
        {"<cvParam cvRef=\"MS\" accession=\"MS:1002472\" name=\"trap-type collision-induced dissociation\" "
         "value=\"\"/>",
         L"cid"},
        {"<cvParam cvRef=\"MS\" accession=\"MS:1000598\" name=\"electron transfer dissociation\" value=\"\"/>"
         "<cvParam cvRef=\"MS\" accession=\"MS:1002678\" name=\"supplemental beam-type collision-induced "
         "dissociation\" value=\"\"/>",
         L"etd"},
        {"", L"cid"},
    };
    const std::string written = fixtures::TempPath("writer-activation-terms.mzML");
    const std::string edited = fixtures::TempPath("writer-activation-terms-edited.mzML");
    rawtest::OneScan scan;
    scan.msOrder = 2;
    scan.precursors = {750.40};
    scan.activations = {L"cid"};
    scan.energies = {30.0};
    ASSERT_TRUE(rawtest::Export(written, scan).finished);
    for (const Case& c : cases) {
        std::string doc = WithoutIndex(rawtest::ReadText(written));
        Replace(doc,
                "<cvParam cvRef=\"MS\" accession=\"MS:1000133\" name=\"collision-induced dissociation\" "
                "value=\"\"/>",
                c.terms);
        WriteText(edited, doc);
        for (RawfileBackend backend : kBackends) {
            WithBackend use(backend);
            ReadBack read = Open(edited, scan.scanNumber);
            ASSERT_EQ(read.event.NumReactions(), 1) << BackendName(backend) << " " << c.terms;
            EXPECT_EQ(read.event.Reaction(0).m_strActivation, CString(c.method))
                << BackendName(backend) << " " << c.terms;
            EXPECT_EQ(read.event.Reaction(0).GetEnergy(), 30.0) << BackendName(backend);
        }
    }
    std::filesystem::remove(written);
    std::filesystem::remove(edited);
}

// What a reader gives back of a written file is all that file holds: writing it again gives the same
// bytes, from either reader.
TEST(WriterActivation, AFileReadBackAndWrittenAgainIsTheSameFile) {
    rawtest::OneScan scan;
    scan.peaks = {{100.125, 10.5}, {200.5, 20.0}, {333.3333333333333, 0.1}};
    scan.massResolution = 0.35f;
    scan.tic = 30.6;
    scan.startTime = 14.657;
    scan.dataType = 1;
    scan.activations = {L"hcd", L"etd"};
    scan.energies = {30.0, 22.5};
    scan.filter = L"ITMS + p ESI Full CMP ms3 750.40 520.25 [80.00-1000.00]";
    scan.statusLog = {{L"This Rawfile is created by:", L"msnav"}, {L"Filter :", scan.filter}, {L"", L""}};
    const std::string first = fixtures::TempPath("writer-again-first.mzML");
    ASSERT_TRUE(rawtest::Export(first, scan).finished);
    const std::string firstBytes = rawtest::ReadText(first);

    for (RawfileBackend backend : kBackends) {
        WithBackend use(backend);
        ReadBack read = Open(first, scan.scanNumber);
        ASSERT_NE(read.stream, nullptr);
        std::unique_ptr<CRawScan> peaks(read.stream->GetScan(scan.scanNumber));
        ASSERT_NE(peaks, nullptr);
        const CGenericDataHeader header = read.stream->GetStatusLogHeader();
        const CStatusLogRecord record = read.stream->GetStatusLog(0);
        const std::string again = fixtures::TempPath("writer-again-second.mzML");
        const rawtest::ExportResult result = rawtest::ExportWith(again, [&](CVirtualMS& stream) {
            return stream.WriteInstMassResolution(read.stream->GetRunHeader().RunHeader().dMassResolution,
                                                  0) &&
                   stream.InitializeScanIndex(1, 2) &&
                   stream.WriteInstData(peaks->GetPeaks(), peaks->GetNumPeaks()) &&
                   stream.WriteInstScanIndex(read.entry, read.event) &&
                   stream.WriteScanFilter(peaks->GetFilter(nullptr, nullptr).GetFilterString(-1, -1, 2)) &&
                   stream.WriteStatusLogHeader(&header) &&
                   stream.WriteStatusLog(record.fTime, record.values.data());
        });
        ASSERT_TRUE(result.written && result.finished) << BackendName(backend);
        EXPECT_EQ(rawtest::ReadText(again), firstBytes) << BackendName(backend);
        std::filesystem::remove(again);
    }
    std::filesystem::remove(first);
}
