// Index lists that do not agree with the document: an entry pointing at a copy of a spectrum inside a
// comment, an index (and spectrum count) that leaves a spectrum out, every entry pointing at one
// spectrum. Either reader reads such a run as the document holds it, never as the index says.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <regex>

#include "platform/rawfile/src/fast/spectra.h"
#include "run_files.h"

using namespace fixtures;
using readertest::BackendName;
using readertest::Peaks;
using runfiles::Format;
using runfiles::FormatName;
using runfiles::Replace;

namespace {

// Four MS1 scans at 1.0, 1.1, 1.2 and 1.3 minutes, with 3 to 6 peaks.
RunSpec FourScans() {
    RunSpec run;
    for (int i = 0; i < 4; ++i)
        run.scans.push_back(Ms1Scan(1.0 + 0.1 * i, Peaks(300, 3 + i)));
    return run;
}

const char* StartOf(Format f) {
    return f == Format::MzML ? "<spectrum index=\"" : "<scan num=\"";
}
const char* EndOf(Format f) {
    return f == Format::MzML ? "</spectrum>\n" : "</scan>\n";
}

// Where each spectrum (scan) element starts, in document order, comments included.
std::vector<std::size_t> Starts(const std::string& doc, Format f) {
    std::vector<std::size_t> starts;
    for (std::size_t at = doc.find(StartOf(f)); at != std::string::npos; at = doc.find(StartOf(f), at + 1))
        starts.push_back(at);
    return starts;
}

// The index list written anew: entry k names spectrum ids[k] at offsets[k]; the rest of the document
// stays as it is.
void WriteIndex(std::string& doc, Format f, const std::vector<std::size_t>& offsets) {
    std::string entries;
    for (std::size_t k = 0; k < offsets.size(); ++k) {
        std::size_t id = doc.find(f == Format::MzML ? "id=\"" : "num=\"", offsets[k]);
        std::size_t from = doc.find('"', id) + 1;
        std::string name = doc.substr(from, doc.find('"', from) - from);
        entries += (f == Format::MzML ? "<offset idRef=\"" : "<offset id=\"") + name + "\">" +
                   std::to_string(offsets[k]) + "</offset>\n";
    }
    if (f == Format::MzML) {
        std::size_t list = doc.find("<indexList ");
        std::string tail = "<indexList count=\"1\">\n<index name=\"spectrum\">\n" + entries +
                           "</index>\n</indexList>\n<indexListOffset>" + std::to_string(list) +
                           "</indexListOffset>\n<fileChecksum>0</fileChecksum>\n</indexedmzML>\n";
        doc = doc.substr(0, list) + tail;
    } else {
        std::size_t index = doc.find("<index name=\"scan\">");
        doc = doc.substr(0, index) + "<index name=\"scan\">\n" + entries + "</index>\n<indexOffset>" +
              std::to_string(index) + "</indexOffset>\n</mzXML>\n";
    }
}

// A copy of spectrum k, its start time changed to 9.5 minutes, in a comment just before spectrum before.
std::size_t CommentCopy(std::string& doc, Format f, std::size_t k, std::size_t before) {
    std::vector<std::size_t> starts = Starts(doc, f);
    std::size_t end = doc.find(EndOf(f), starts[k]) + std::string(EndOf(f)).size();
    std::string copy = doc.substr(starts[k], end - starts[k]);
    if (f == Format::MzML)
        copy = std::regex_replace(copy, std::regex("name=\"scan start time\" value=\"[0-9.]+\""),
                                  "name=\"scan start time\" value=\"9.5\"");
    else
        copy =
            std::regex_replace(copy, std::regex("retentionTime=\"PT[0-9.]+S\""), "retentionTime=\"PT570S\"");
    doc.insert(starts[before], "<!--\n" + copy + "-->\n");
    return starts[before] + 5;
}

struct Damage {
    const char* name;
    std::function<void(std::string&, Format)> damage;
};

const std::vector<Damage>& Damages() {
    static const std::vector<Damage> cases = {
        {"an entry at a copy in a comment",
         [](std::string& doc, Format f) {
             std::size_t copy = CommentCopy(doc, f, 1, 2);
             std::vector<std::size_t> s = Starts(doc, f); // the copy is s[2]
             WriteIndex(doc, f, {s[0], copy, s[3], s[4]});
         }},
        {"the first entry at a copy in a comment before it",
         [](std::string& doc, Format f) {
             std::size_t copy = CommentCopy(doc, f, 0, 0);
             std::vector<std::size_t> s = Starts(doc, f); // the copy is s[0]
             WriteIndex(doc, f, {copy, s[2], s[3], s[4]});
         }},
        {"a spectrum left out of the index and the count",
         [](std::string& doc, Format f) {
             std::vector<std::size_t> s = Starts(doc, f);
             if (f == Format::MzML)
                 Replace(doc, "<spectrumList count=\"4\"", "<spectrumList count=\"3\"");
             else
                 Replace(doc, "scanCount=\"4\"", "scanCount=\"3\"");
             WriteIndex(doc, f, {s[0], s[1], s[3]});
         }},
        {"every entry at the first spectrum",
         [](std::string& doc, Format f) {
             std::vector<std::size_t> s = Starts(doc, f);
             WriteIndex(doc, f, {s[0], s[0], s[0], s[0]});
         }},
        {"an entry a few bytes into its spectrum",
         [](std::string& doc, Format f) {
             std::vector<std::size_t> s = Starts(doc, f);
             WriteIndex(doc, f, {s[0], s[1] + 3, s[2], s[3]});
         }},
    };
    return cases;
}

// Whether the fast reader reads the mzML text through its index list.
bool ReadThroughItsIndex(const std::string& doc) {
    auto bytes = std::make_unique<char[]>(doc.size());
    std::memcpy(bytes.get(), doc.data(), doc.size());
    std::shared_ptr<msnav::rawfile::fast::MappedFile> file =
        msnav::rawfile::fast::MappedFile::FromMemory(std::move(bytes), doc.size());
    msnav::rawfile::fast::Prologue prologue;
    if (msnav::rawfile::fast::ReadPrologue(*file, prologue) != msnav::rawfile::fast::PrologueResult::Ok)
        return false;
    msnav::rawfile::fast::SpectraReading reading;
    msnav::rawfile::fast::Spectra spectra;
    return msnav::rawfile::fast::ReadThroughIndex(*file, prologue, reading, spectra);
}

} // namespace

TEST(IndexTrust, AnIndexThatDisagreesWithTheDocumentIsNotUsed) {
    for (const Damage& c : Damages())
        for (Format format : runfiles::kFormats)
            for (RawfileBackend backend : readertest::kBackends) {
                SCOPED_TRACE(std::string(c.name) + ", " + FormatName(format) + ", " + BackendName(backend));
                runfiles::Run run(FourScans(), format, backend, "index-trust",
                                  [&](std::string& doc) { c.damage(doc, format); });
                ASSERT_TRUE(run.written);
                ASSERT_NE(run.Stream(), nullptr) << run.Error();
                CVirtualMS& ms = *run.Stream();
                std::vector<int> walked;
                for (int n = 1; n != -1; n = ms.GetNextScanIndex(n, nullptr))
                    walked.push_back(n);
                EXPECT_EQ(walked, (std::vector<int>{1, 2, 3, 4}));
                for (int n = 1; n <= 4; ++n) {
                    EXPECT_DOUBLE_EQ(ms.GetScanIndex(n).dStartTime, 0.9 + 0.1 * n) << "scan " << n;
                    std::unique_ptr<CRawScan> scan(ms.GetScan(n));
                    EXPECT_EQ(scan->GetNumPeaks(), 2 + n) << "scan " << n;
                }
            }
}

// The fast reader sets such an index aside (and scans), but reads a sound one, with comments between
// its spectra too, through it.
TEST(IndexTrust, TheFastReaderUsesOnlyAnIndexThatAgrees) {
    const std::string path = TempPath("index-trust-sound.mzML");
    ASSERT_TRUE(WriteRun(FourScans(), path));
    const std::string sound = runfiles::ReadText(path);
    std::remove(path.c_str());
    EXPECT_TRUE(ReadThroughItsIndex(sound));
    std::string commented = sound;
    std::vector<std::size_t> s = Starts(commented, Format::MzML);
    commented.insert(s[2], "<!-- between two spectra -->\n");
    WriteIndex(commented, Format::MzML, Starts(commented, Format::MzML));
    EXPECT_TRUE(ReadThroughItsIndex(commented));
    for (const Damage& c : Damages()) {
        SCOPED_TRACE(c.name);
        std::string doc = sound;
        c.damage(doc, Format::MzML);
        EXPECT_FALSE(ReadThroughItsIndex(doc));
    }
}

// The reference reader's view finds comments in pieces of a megabyte: a comment whose start or end
// falls across the border between two pieces is still blank, and nothing around it is.
TEST(IndexTrust, CommentsAcrossThePiecesOfTheView) {
    RunSpec spec;
    spec.indexed = false;
    for (int i = 0; i < 200; ++i)
        spec.scans.push_back(Ms1Scan(1.0 + 0.01 * i, Peaks(300, 200)));
    const std::string path = TempPath("comment-pieces.mzML");
    ASSERT_TRUE(WriteRun(spec, path));
    const std::string sound = runfiles::ReadText(path);
    std::remove(path.c_str());
    const std::size_t border = 1 << 20;
    ASSERT_GT(sound.size(), border + (1 << 16));
    std::vector<std::size_t> starts = Starts(sound, Format::MzML);
    std::size_t before = 0; // a spectrum whose copy fits between its end and the border
    while (before + 3 < starts.size() && starts[before + 3] + 64 < border)
        ++before;
    const std::size_t end = sound.find("</spectrum>\n", starts[before]) + 12;
    const std::string copy = "<!--\n" +
                             std::regex_replace(sound.substr(starts[before], end - starts[before]),
                                                std::regex("name=\"scan start time\" value=\"[0-9.]+\""),
                                                "name=\"scan start time\" value=\"9.5\"") +
                             "-->\n";
    for (bool startAtBorder : {true, false})
        for (std::size_t back = 0; back < 10; ++back) {
            SCOPED_TRACE(std::string(startAtBorder ? "start" : "end") + " " + std::to_string(back) +
                         " bytes before the border");
            // Blanks before the spectrum after `before` put the comment's start or end where wanted.
            const std::size_t wanted = border - back - (startAtBorder ? 0 : copy.size() - 4);
            ASSERT_GE(wanted, end);
            std::string doc = sound;
            doc.insert(end, std::string(wanted - end, ' ') + copy);
            runfiles::Run run(spec, Format::MzML, RawfileBackend::Reference, "comment-pieces",
                              [&](std::string& text) { text = doc; });
            ASSERT_NE(run.Stream(), nullptr) << run.Error();
            int scans = 0;
            for (int n = 1; n != -1; n = run.Stream()->GetNextScanIndex(n, nullptr)) {
                ++scans;
                EXPECT_NE(run.Stream()->GetScanIndex(n).dStartTime, 9.5) << "scan " << n;
            }
            EXPECT_EQ(scans, 200);
        }
}
