// Runs compressed with gzip read as the plain run does, on both backends, through a temporary file
// that nobody else sees and that is gone once the run is closed; damaged compressed data is an open
// error that says what is wrong.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fast_reader_support.h"
#include "platform/rawfile/src/readers/run_reader.h"
#include "reader_test_support.h"
#include "tests/fixtures/AccurateMassRuns.h"

using readertest::BackendName;
using readertest::BackendScope;
using readertest::kBackends;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// bytes as one gzip member.
std::string Gzip(const std::string& bytes) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&z, bytes.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = (uInt)bytes.size();
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = (uInt)out.size();
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A temporary folder of the test's own for the decompressed runs, to see what is left in it.
class TemporaryFolder {
public:
    TemporaryFolder() : m_path(fixtures::TempPath("gzip-tmp")) {
        std::filesystem::create_directories(m_path);
        const char* before = std::getenv("TMPDIR");
        m_hadBefore = before != nullptr;
        if (before)
            m_before = before;
        ::setenv("TMPDIR", m_path.c_str(), 1);
    }
    ~TemporaryFolder() {
        if (m_hadBefore)
            ::setenv("TMPDIR", m_before.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        std::filesystem::remove_all(m_path);
    }
    bool Empty() const { return std::filesystem::is_empty(m_path); }

private:
    std::string m_path, m_before;
    bool m_hadBefore = false;
};

} // namespace

// The records, peaks and status log of each run, read from its gzip-compressed copy, are those of the
// plain file, bit for bit: the bundled sample, an accurate-mass run, an mzXML run, a run compressed as
// two members one after another (as concatenated .gz files are) and one whose name does not say it is
// compressed.
TEST(GzipRuns, ReadAsThePlainRunOnBothBackends) {
    TemporaryFolder tmp;
    const std::string accurate = fixtures::TempPath("gzip-accurate.mzML");
    ASSERT_TRUE(fixtures::WriteRun(fixtures::AccurateDdaRun().run, accurate));
    const std::string mzxml = fixtures::TempPath("gzip-run.mzXML");
    fixtures::RunSpec small;
    small.scans = {fixtures::Ms1Scan(0.5, readertest::Peaks(300.0, 5)),
                   fixtures::MsnScan(0.6, {445.12}, readertest::Peaks(120.0, 4)),
                   fixtures::MsnScan(0.7, {445.12, 300.1}, readertest::Peaks(100.0, 3))};
    ASSERT_TRUE(fixtures::WriteMzXmlRun(small, mzxml));
    struct Case {
        const char* name;
        std::string plain;
        bool twoMembers;
        const char* suffix;
    };
    const Case cases[] = {
        {"the sample", MSNAV_SOURCE_DIR "/examples/sample.mzML", false, ".mzML.gz"},
        {"an accurate-mass run", accurate, false, ".mzML.gz"},
        {"an mzXML run", mzxml, false, ".mzXML.gz"},
        {"two members", accurate, true, ".mzML.gz"},
        {"a name without .gz", accurate, false, ".mzML"},
    };
    for (const Case& c : cases) {
        const std::string text = ReadAll(c.plain);
        ASSERT_FALSE(text.empty()) << c.plain;
        const std::string half = text.substr(0, text.size() / 2);
        const std::string packed = c.twoMembers ? Gzip(half) + Gzip(text.substr(half.size())) : Gzip(text);
        const std::string path = fixtures::TempPath(std::string("gzip-") + c.name + c.suffix);
        WriteAll(path, packed);
        for (RawfileBackend backend : kBackends) {
            SCOPED_TRACE(std::string(c.name) + " on the " + BackendName(backend));
            BackendScope scope(backend);
            const std::string expected = fastreadtest::DumpRun(c.plain);
            ASSERT_THAT(expected, Not(HasSubstr("open error=1")));
            EXPECT_EQ(fastreadtest::DumpRun(path), expected);
            CRawfile open(CString(path.c_str()), 0);
            ASSERT_NE(open.GetVirtualMS(), nullptr);
            EXPECT_TRUE(tmp.Empty()) << "the decompressed run has no name";
        }
        EXPECT_TRUE(tmp.Empty());
    }
}

// The options of the open reach the reader of the decompressed run: its progress callback and its
// memory budget (a budget smaller than a scan's arrays makes the scan a warning).
TEST(GzipRuns, TheReaderOfTheDecompressedRunTakesTheOptionsOfTheOpen) {
    TemporaryFolder tmp;
    const std::string path = fixtures::TempPath("gzip-options.mzML.gz");
    WriteAll(path, Gzip(ReadAll(MSNAV_SOURCE_DIR "/examples/sample.mzML")));
    for (RawfileBackend backend : kBackends) {
        SCOPED_TRACE(BackendName(backend));
        RawfileOptions options;
        options.backend = backend;
        long reported = 0;
        options.progress = [&](long done, long) { reported = done; };
        options.memoryBudget = 64;
        CRawfile file(CString(path.c_str()), 0, options);
        ASSERT_NE(file.GetVirtualMS(), nullptr);
        EXPECT_EQ(file.GetVirtualMS()->ReaderName(),
                  std::string(backend == RawfileBackend::Fast ? "fast" : "reference"));
        EXPECT_GT(reported, 0);
        const runheader& header = file.GetVirtualMS()->GetRunHeader().RunHeader();
        delete file.GetVirtualMS()->GetScan(header.nFirstScan);
        ASSERT_FALSE(file.GetRunWarnings().empty());
        EXPECT_THAT(file.GetRunWarnings()[0].message, HasSubstr("memory budget"));
    }
}

// A compressed run that is cut short, fails its check sums, is followed by other bytes, or holds no run
// is refused with one line that says which, on both backends, and leaves nothing behind.
TEST(GzipRuns, DamagedCompressedDataIsAClearOpenError) {
    TemporaryFolder tmp;
    const std::string text = ReadAll(MSNAV_SOURCE_DIR "/examples/sample.mzML");
    const std::string good = Gzip(text);
    auto flipped = [&](std::size_t at) {
        std::string bytes = good;
        bytes[at] = (char)(bytes[at] ^ 0x5a);
        return bytes;
    };
    struct Case {
        const char* name;
        std::string bytes;
        const char* error;
    };
    const Case cases[] = {
        {"cut short in its header", good.substr(0, 6), "the gzip-compressed run is cut short"},
        {"cut short in its data", good.substr(0, good.size() / 2), "the gzip-compressed run is cut short"},
        {"without its trailer", good.substr(0, good.size() - 8), "the gzip-compressed run is cut short"},
        {"a wrong check sum", flipped(good.size() - 6), "its check sum does not match its data"},
        {"a wrong length", flipped(good.size() - 2), "its check sum does not match its data"},
        {"damaged data", flipped(good.size() / 2), "the gzip-compressed run is damaged"},
        {"other bytes after it", good + "not gzip", "is followed by bytes that are not gzip data"},
        {"text that is no run", Gzip("hello\n"), "the decompressed file is not an mzML or mzXML run"},
        {"a compressed run compressed again", Gzip(good),
         "the decompressed file is not an mzML or mzXML run"},
        {"nothing", Gzip(""), "the gzip-compressed file holds nothing"},
        {"a run cut short", Gzip(text.substr(0, text.size() / 2)), "(of the decompressed run)"},
    };
    const std::string path = fixtures::TempPath("gzip-damaged.mzML.gz");
    for (const Case& c : cases) {
        WriteAll(path, c.bytes);
        for (RawfileBackend backend : kBackends) {
            SCOPED_TRACE(std::string(c.name) + " on the " + BackendName(backend));
            RawfileOptions options;
            options.backend = backend;
            CRawfile file(CString(path.c_str()), 0, options);
            EXPECT_NE(file.GetOpenError(), 0);
            EXPECT_EQ(file.GetVirtualMS(), nullptr);
            const std::string error = file.GetOpenErrorText().ToUtf8();
            EXPECT_THAT(error, HasSubstr(c.error));
            EXPECT_THAT(error, Not(HasSubstr("\n")));
        }
        EXPECT_TRUE(tmp.Empty());
    }
}

// The readers of the list tell a document by its root element, past what XML allows before it.
TEST(ReaderList, TheHeadOfAFileShowsItsRootElement) {
    const struct {
        const char* head;
        const char* root;
    } cases[] = {
        {"<?xml version=\"1.0\"?>\n<mzML xmlns=\"x\">", "mzML"},
        {"<?xml version=\"1.0\"?><!-- <mzXML> --><?pi x?>\n<indexedmzML>", "indexedmzML"},
        {"<!DOCTYPE mzXML [<!ENTITY a \"<b>\">]><mzXML>", "mzXML"},
        {"\xEF\xBB\xBF<mzML/>", "mzML"},
        {"<?xml version=\"1.0\"?>\n<mzM", ""}, // the head ends within the name
        {"<!-- a comment longer than the head", ""},
        {"hello", ""},
    };
    for (const auto& c : cases) {
        msnav::rawfile::FileHead head;
        head.bytes = c.head;
        EXPECT_EQ(head.RootElement(), c.root) << c.head;
    }
}
