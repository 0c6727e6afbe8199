// Hostile runs of some size, on both readers: arrays that inflate to gigabytes (zlib bombs), a real
// spectrum of millions of peaks (which no limit may touch), and a named pipe fed without end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "rawfile/rawfile.h"
#include "tests/fixtures/Encoding.h"
#include "tests/fixtures/RunBuilder.h"

using namespace fixtures;

namespace {

constexpr RawfileBackend kBackends[] = {RawfileBackend::Fast, RawfileBackend::Reference};
const char* Name(RawfileBackend b) {
    return b == RawfileBackend::Fast ? "fast reader" : "reference reader";
}

struct BackendScope {
    explicit BackendScope(RawfileBackend b) : before(RawfileGetBackend()) { RawfileSetBackend(b); }
    ~BackendScope() { RawfileSetBackend(before); }
    RawfileBackend before;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool WriteAll(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return bool(out);
}

// The base64 of a zlib stream of `zeros` zero bytes, deflated a block at a time.
std::string BombText(std::size_t zeros) {
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, 9), Z_OK);
    std::vector<unsigned char> in(1u << 20, 0), out(1u << 20);
    std::vector<unsigned char> stream;
    for (std::size_t left = zeros;;) {
        const std::size_t n = std::min(left, in.size());
        left -= n;
        z.next_in = in.data();
        z.avail_in = (uInt)n;
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int r;
        do {
            z.next_out = out.data();
            z.avail_out = (uInt)out.size();
            r = deflate(&z, flush);
            stream.insert(stream.end(), out.data(), out.data() + (out.size() - z.avail_out));
        } while (z.avail_out == 0);
        if (r == Z_STREAM_END)
            break;
    }
    deflateEnd(&z);
    return Base64(stream);
}

// A zlib run of three scans whose scan 2 has both arrays replaced by text (encodedLength kept true).
std::string WithScan2Arrays(const std::string& text, const std::string& declaredLength) {
    RunSpec spec;
    spec.zlib = true;
    spec.indexed = false;
    spec.scans.push_back(Ms1Scan(1.0, {{100.0, 1.0}, {200.0, 2.0}}));
    spec.scans.push_back(MsnScan(1.1, {150.0}, {{50.0, 1.0}, {60.0, 2.0}}));
    spec.scans.push_back(Ms1Scan(1.2, {{100.0, 3.0}, {200.0, 4.0}}));
    const std::string path = TempPath("bomb-source.mzML");
    EXPECT_TRUE(WriteRun(spec, path));
    std::string doc = ReadAll(path);
    const std::size_t scan2 = doc.find("scan=2\"");
    doc.replace(doc.find("defaultArrayLength=\"2\"", scan2), 22,
                "defaultArrayLength=\"" + declaredLength + "\"");
    std::size_t at = scan2;
    for (int i = 0; i < 2; ++i) {
        const std::size_t array = doc.find("<binaryDataArray encodedLength=\"", at);
        const std::size_t lengthAt = array + 32;
        doc.replace(lengthAt, doc.find('"', lengthAt) - lengthAt, std::to_string(text.size()));
        const std::size_t start = doc.find("<binary>", array) + 8;
        doc.replace(start, doc.find("</binary>", start) - start, text);
        at = start + text.size();
    }
    return doc;
}

struct Read {
    std::vector<int> peaks;
    std::vector<RunWarning> warnings;
};

Read ReadScans(const std::string& path, int scans) {
    Read read;
    CRawfile raw(CString(path.c_str()), 0);
    EXPECT_EQ(raw.GetOpenError(), 0) << raw.GetOpenErrorText().ToUtf8();
    if (!raw.GetVirtualMS())
        return read;
    for (int s = 1; s <= scans; ++s) {
        std::unique_ptr<CRawScan> scan(raw.GetVirtualMS()->GetScan(s));
        read.peaks.push_back(scan->GetNumPeaks());
    }
    read.warnings = raw.GetRunWarnings();
    return read;
}

} // namespace

// Each array of scan 2 inflates to 1.6 GB. Declared as 200 million values, the arrays would take more
// than the memory budget; declared as two, they hold more than declared. Either way the scan is read as
// empty with its reason, without inflating what it does not need.
TEST(ZlibBombs, AreReadOnlyAsFarAsTheirDeclaredLengthOnBothReaders) {
    const std::string bomb = BombText(1600000000);
    struct Case {
        const char* declared;
        const char* fast;      // the fast reader's warning starts so
        const char* reference; // the reference reader's holds this
    };
    const Case cases[] = {
        {"200000000",
         "the arrays' 200000000 values would take 18310 MB, more than the memory budget of 2048 MB",
         "the arrays' 200000000 values would take 18310 MB, more than the memory budget of 2048 MB"},
        {"2", "the m/z array holds more than the 2 values declared",
         "the m/z array holds more than the 2 values declared"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.declared);
        const std::string path = TempPath(std::string("bomb-") + c.declared + ".mzML");
        ASSERT_TRUE(WriteAll(path, WithScan2Arrays(bomb, c.declared)));
        for (RawfileBackend backend : kBackends) {
            SCOPED_TRACE(Name(backend));
            BackendScope scope(backend);
            Read read = ReadScans(path, 3);
            EXPECT_EQ(read.peaks, (std::vector<int>{2, 0, 2}));
            ASSERT_EQ(read.warnings.size(), 1u);
            EXPECT_EQ(read.warnings[0].scanNumber, 2);
            const std::string& message = read.warnings[0].message;
            if (backend == RawfileBackend::Fast)
                EXPECT_EQ(message.rfind(c.fast, 0), 0u) << message;
            else
                EXPECT_NE(message.find(c.reference), std::string::npos) << message;
        }
        std::remove(path.c_str());
    }
}

// Three million peaks in one profile spectrum: far more than instruments write, far less than any
// limit. Both readers read every peak.
TEST(HugeSpectra, AreReadWhole) {
    constexpr int kPeaks = 3000000;
    RunSpec spec;
    spec.zlib = true;
    std::vector<Peak> peaks(kPeaks);
    for (int i = 0; i < kPeaks; ++i)
        peaks[(std::size_t)i] = {100.0 + i * 0.0005, (double)(i % 1000)};
    spec.scans.push_back(Ms1Scan(1.0, peaks));
    spec.scans.back().profile = true;
    const std::string path = TempPath("huge-spectrum.mzML");
    ASSERT_TRUE(WriteRun(spec, path));
    for (RawfileBackend backend : kBackends) {
        SCOPED_TRACE(Name(backend));
        BackendScope scope(backend);
        CRawfile raw(CString(path.c_str()), 0);
        ASSERT_NE(raw.GetVirtualMS(), nullptr);
        std::unique_ptr<CRawScan> scan(raw.GetVirtualMS()->GetScan(1));
        ASSERT_EQ(scan->GetNumPeaks(), kPeaks);
        EXPECT_EQ(scan->GetPeaks()[kPeaks - 1].dMass, 100.0 + (kPeaks - 1) * 0.0005);
        EXPECT_EQ(scan->GetPeaks()[kPeaks - 1].dIntensity, (double)((kPeaks - 1) % 1000));
        EXPECT_TRUE(raw.GetRunWarnings().empty());
    }
    std::remove(path.c_str());
}

// A writer keeps a named pipe full while a run is opened from it: the open is refused at once, reading
// nothing.
TEST(Pipes, FedWithoutEndAreRefusedAtOnce) {
    const std::string pipe = TempPath("fed.pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Opened for reading and writing, the pipe never waits for the other side.
    const int fd = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        const std::string chunk(1 << 16, '<');
        while (!stop)
            if (::write(fd, chunk.data(), chunk.size()) < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    for (RawfileBackend backend : kBackends) {
        SCOPED_TRACE(Name(backend));
        BackendScope scope(backend);
        CRawfile raw(CString(pipe.c_str()), 0);
        EXPECT_NE(raw.GetOpenError(), 0);
        EXPECT_EQ(raw.GetOpenErrorText().ToUtf8(),
                  "the run is a named pipe, not a regular file (runs are read from files only)");
    }
    stop = true;
    writer.join();
    ::close(fd);
    std::filesystem::remove(pipe);
}
