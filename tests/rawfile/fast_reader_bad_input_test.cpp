// Bad runs through the fast reader: an index list that does not fit the document is set aside and the
// spectra are found by scanning; a cut or damaged document is an open error; damaged arrays read as
// empty scans. The reader is also run over exact-size memory buffers, where the memory checker of the
// sanitizer build sees any read past the end.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <regex>

#include "fast_reader_fixtures.h"
#include "fast_reader_support.h"
#include "platform/rawfile/src/fast/reader.h"
#include "platform/rawfile/src/text/base64.h"
#include "platform/rawfile/src/text/xml.h"
#include "reader_test_support.h"

using namespace fixtures;
using namespace fastreadtest;
using readertest::Peaks;
namespace fast = msnav::rawfile::fast;

namespace {

RunSpec SmallRun(bool indexed, bool zlib = false) {
    return readertest::FourScanRun(indexed, zlib);
}

// Reads text through the fast reader from a buffer of exactly its size, then decodes every spectrum.
struct MemoryRead {
    msnav::rawfile::ReadOutcome outcome = msnav::rawfile::ReadOutcome::Failed;
    std::size_t scans = 0, scansWithPeaks = 0;
};

MemoryRead ReadFromMemory(const std::string& text) {
    MemoryRead result;
    std::unique_ptr<char[]> bytes(new char[text.size() ? text.size() : 1]);
    std::memcpy(bytes.get(), text.data(), text.size());
    std::shared_ptr<msnav::rawfile::RunData> run;
    CString error;
    result.outcome = fast::ReadMapped(fast::MappedFile::FromMemory(std::move(bytes), text.size()),
                                      RawfileDefaultOptions(), run, error);
    if (result.outcome == msnav::rawfile::ReadOutcome::Failed) {
        EXPECT_FALSE(error.IsEmpty());
    }
    if (!run)
        return result;
    result.scans = run->scans.size();
    std::vector<DataPeak> peaks;
    for (const msnav::rawfile::ScanRecord& record : run->scans)
        if (run->peaks->ReadPeaks(record.fileIndex, peaks) && !peaks.empty())
            ++result.scansWithPeaks;
    return result;
}

std::string FastDump(const std::string& text, const std::string& name) {
    TempFile file(name);
    EXPECT_TRUE(file.Write(text));
    RawfileSetBackend(RawfileBackend::Fast);
    return DumpRun(file.path);
}

// The offsets of the index list, and a copy of the document with them replaced.
std::vector<std::string> Offsets(const std::string& doc) {
    std::vector<std::string> offsets;
    std::regex entry("<offset idRef=\"[^\"]*\">([0-9]+)</offset>");
    for (auto it = std::sregex_iterator(doc.begin(), doc.end(), entry); it != std::sregex_iterator(); ++it)
        offsets.push_back((*it)[1]);
    return offsets;
}

std::string ReplaceFirst(std::string doc, const std::string& from, const std::string& to) {
    std::size_t at = doc.find(from);
    if (at != std::string::npos)
        doc.replace(at, from.size(), to);
    return doc;
}

std::string OffsetEntry(const std::string& doc, int n) {
    std::size_t at = doc.find("<offset idRef=");
    for (int i = 0; i < n; ++i)
        at = doc.find("<offset idRef=", at + 1);
    return doc.substr(at, doc.find('\n', at) + 1 - at);
}

} // namespace

TEST(FastReaderBadIndex, AnIndexThatDisagreesWithTheDocumentIsSetAsideForAScan) {
    const std::string doc = BuiltText(SmallRun(true));
    ASSERT_FALSE(doc.empty());
    const std::string expected = FastDump(doc, "fast-bad-index-sound.mzML");
    ASSERT_EQ(expected.rfind("open error=0", 0), 0u);
    const std::vector<std::string> offsets = Offsets(doc);
    ASSERT_EQ(offsets.size(), 4u);
    const std::string e1 = OffsetEntry(doc, 1), e2 = OffsetEntry(doc, 2);
    auto idOf = [](const std::string& entry) { return entry.substr(15, entry.find('"', 15) - 15); };
    auto withOffset = [](std::string entry, const std::string& from, const std::string& to) {
        return ReplaceFirst(entry, ">" + from + "<", ">" + to + "<");
    };
    struct Case {
        const char* name;
        std::string doc;
    };
    const Case cases[] = {
        {"offset-inside-a-spectrum",
         ReplaceFirst(doc, e1, withOffset(e1, offsets[1], std::to_string(std::stoul(offsets[1]) + 7)))},
        {"offset-past-the-end", ReplaceFirst(doc, e1, withOffset(e1, offsets[1], "99999999999"))},
        {"offset-before-the-spectra", ReplaceFirst(doc, e1, withOffset(e1, offsets[1], "12"))},
        {"offsets-out-of-order", ReplaceFirst(ReplaceFirst(doc, e1, withOffset(e1, offsets[1], offsets[2])),
                                              e2, withOffset(e2, offsets[2], offsets[1]))},
        {"ids-swapped", ReplaceFirst(ReplaceFirst(doc, e1, ReplaceFirst(e1, idOf(e1), idOf(e2))), e2,
                                     ReplaceFirst(e2, idOf(e2), idOf(e1)))},
        {"entry-missing", ReplaceFirst(doc, e2, "")},
        {"entry-added", ReplaceFirst(doc, e2, e2 + e2)},
        {"entries-empty",
         ReplaceFirst(ReplaceFirst(ReplaceFirst(ReplaceFirst(doc, OffsetEntry(doc, 0), ""), e1, ""), e2, ""),
                      OffsetEntry(doc, 3), "")},
        {"entry-not-a-number", ReplaceFirst(doc, e1, withOffset(e1, offsets[1], "12a"))},
        {"list-offset-past-the-end",
         std::regex_replace(doc, std::regex("<indexListOffset>[0-9]+"), "<indexListOffset>99999999999")},
        {"list-offset-elsewhere",
         std::regex_replace(doc, std::regex("<indexListOffset>[0-9]+"), "<indexListOffset>0")},
        {"list-offset-missing",
         std::regex_replace(doc, std::regex("<indexListOffset>[0-9]+</indexListOffset>"), "")},
        {"spectra-moved", ReplaceFirst(doc, "<spectrumList", "<!-- moved -->\n<spectrumList")},
        {"spectrum-count-differs",
         ReplaceFirst(doc, "<spectrumList count=\"4\"", "<spectrumList count=\"5\"")},
        {"positions-differ", ReplaceFirst(doc, "<spectrum index=\"1\"", "<spectrum index=\"7\"")},
    };
    // On the calling thread, and on threads that each find the disagreement (or none) in their own block.
    for (int workers : {0, 3}) {
        ParsingOn parsing(workers, 1);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (workers ? " on threads" : ""));
            ASSERT_NE(c.doc, doc);
            EXPECT_EQ(FastDump(c.doc, std::string("fast-bad-index-") + c.name + ".mzML"), expected);
            MemoryRead read = ReadFromMemory(c.doc);
            EXPECT_EQ(read.outcome, msnav::rawfile::ReadOutcome::Read);
            EXPECT_EQ(read.scansWithPeaks, 4u);
        }
    }
}

TEST(FastReaderBadIndex, ADamagedDocumentFailsWithASoundIndexAsWithout) {
    std::string doc = BuiltText(SmallRun(true));
    EXPECT_EQ(ReadFromMemory(doc).outcome, msnav::rawfile::ReadOutcome::Read);
    // The spectra are read through to their end, and on to the end of the document, through the index
    // too: a damaged spectrum list after the last spectrum sets the index aside, and the scan fails...
    std::string tail = ReplaceFirst(doc, "</spectrumList>", "</spectrumLisX>");
    EXPECT_EQ(ReadFromMemory(tail).outcome, msnav::rawfile::ReadOutcome::Failed);
    // ...as it does with the index set aside from the start.
    std::string both = ReplaceFirst(tail, "<spectrumList", "<!-- moved -->\n<spectrumList");
    EXPECT_EQ(ReadFromMemory(both).outcome, msnav::rawfile::ReadOutcome::Failed);
    // A spectrum damaged inside its header fails either way.
    std::string header = ReplaceFirst(doc, "<scanList count=\"1\">", "<scanList count=\"1\"");
    EXPECT_EQ(ReadFromMemory(header).outcome, msnav::rawfile::ReadOutcome::Failed);
}

TEST(FastReaderBadInput, EveryCutOfARunFailsUntilTheRunIsComplete) {
    for (int workers : {0, 3})
        for (bool indexed : {true, false})
            for (bool zlib : {true, false}) {
                SCOPED_TRACE(std::string(indexed ? "indexed" : "plain") + (zlib ? " zlib" : "") +
                             (workers ? " on threads" : ""));
                ParsingOn parsing(workers, 1, 400);
                const std::string doc = BuiltText(SmallRun(indexed, zlib));
                const std::size_t complete = doc.find("</mzML>") + 7;
                // Every seventh cut, and every cut around the end of the mzML element.
                for (std::size_t cut = 0; cut < doc.size();
                     cut += (cut + 80 > complete && cut < complete + 80) ? 1 : 7) {
                    MemoryRead read = ReadFromMemory(doc.substr(0, cut));
                    // Before the root element there is nothing to tell it from another format.
                    if (cut < complete) {
                        ASSERT_NE(read.outcome, msnav::rawfile::ReadOutcome::Read) << cut;
                    } else {
                        ASSERT_EQ(read.outcome, msnav::rawfile::ReadOutcome::Read) << cut;
                        ASSERT_EQ(read.scansWithPeaks, 4u) << cut;
                    }
                }
            }
}

TEST(FastReaderBadInput, DamagedBytesNeverCrashOrReadOutside) {
    std::mt19937 random(20261222);
    for (bool indexed : {true, false}) {
        const std::string doc = BuiltText(SmallRun(indexed, true));
        for (int round = 0; round < 400; ++round) {
            std::string damaged = doc;
            int changes = 1 + (int)(random() % 4);
            for (int i = 0; i < changes; ++i) {
                std::size_t at = random() % damaged.size();
                const char pool[] = "<>/=\"' \n&;#x0aZ=+";
                damaged[at] = random() % 2 ? pool[random() % (sizeof pool - 1)] : (char)(random() % 256);
            }
            MemoryRead read = ReadFromMemory(damaged);
            EXPECT_LE(read.scans, 4u);
            // Parsed on threads, in blocks of one spectrum or chunks of a few hundred bytes, the damage
            // gives what it gives on the calling thread.
            ParsingOn threads(3, 1, 97);
            MemoryRead onThreads = ReadFromMemory(damaged);
            EXPECT_EQ(onThreads.outcome, read.outcome) << round;
            EXPECT_EQ(onThreads.scans, read.scans) << round;
            EXPECT_EQ(onThreads.scansWithPeaks, read.scansWithPeaks) << round;
        }
    }
}

TEST(FastReaderBadInput, DamagedArraysReadAsEmptyScans) {
    // Position and length of the payload of the n-th <binary> element.
    auto nthBinary = [](const std::string& doc, int n) {
        std::size_t at = 0;
        for (int i = 0; i <= n; ++i)
            at = doc.find("<binary>", at + 1);
        std::size_t start = at + 8;
        return std::make_pair(start, doc.find("</binary>", start) - start);
    };
    auto damage = [&](std::string doc, int n, auto edit) {
        auto [start, length] = nthBinary(doc, n);
        std::string payload = doc.substr(start, length);
        return doc.replace(start, length, edit(payload));
    };
    const std::string plain = BuiltText(SmallRun(false));
    const std::string zlib = BuiltText(SmallRun(false, true));
    const std::string numpress = WithNumpress(plain, Codec::Slof, false, false);
    auto binaryText = [&](const std::string& doc, int n) {
        auto [start, length] = nthBinary(doc, n);
        return doc.substr(start, length);
    };
    struct Edit {
        const char* name;
        std::string doc;
    };
    const Edit edits[] = {
        {"padding-inside", damage(plain, 2, [](std::string p) { return p.insert(8, "=="); })},
        {"character-outside-the-alphabet",
         damage(plain, 2, [](std::string p) { return p.replace(4, 1, "-"); })},
        {"one-character-short", damage(plain, 2, [](std::string p) { return p.substr(1); })},
        {"zlib-stream-cut", damage(zlib, 2, [](std::string p) { return p.substr(0, p.size() / 2 / 4 * 4); })},
        {"zlib-stream-garbage",
         damage(zlib, 2, [](std::string) { return std::string("QUJDREVGR0hJSktMTU5PUA=="); })},
        {"zlib-stream-longer", damage(zlib, 2, [&](std::string) { return binaryText(zlib, 0); })},
        {"numpress-garbage",
         damage(numpress, 2, [](std::string) { return std::string("////////////////////"); })},
        {"numpress-cut", damage(numpress, 3, [](std::string p) { return p.substr(0, 8); })},
        {"length-declared-differs",
         ReplaceFirst(plain, "defaultArrayLength=\"20\"", "defaultArrayLength=\"21\"")},
        {"length-absurd-zlib",
         ReplaceFirst(zlib, "defaultArrayLength=\"20\"", "defaultArrayLength=\"4000000000000\"")},
        {"array-length-attribute-differs",
         ReplaceFirst(plain,
                      "<binaryDataArray encodedLength=\"" + std::to_string(nthBinary(plain, 2).second) + "\"",
                      "<binaryDataArray arrayLength=\"3\" encodedLength=\"" +
                          std::to_string(nthBinary(plain, 2).second) + "\"")},
        {"intensity-array-missing",
         ReplaceFirst(plain, "accession=\"MS:1000515\"", "accession=\"MS:1000786\"")},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        MemoryRead read = ReadFromMemory(e.doc);
        EXPECT_EQ(read.outcome, msnav::rawfile::ReadOutcome::Read);
        EXPECT_EQ(read.scans, 4u);
        EXPECT_EQ(read.scansWithPeaks, 3u);
    }
}

TEST(FastReaderBadIndex, ProgressNeverGoesBackWhenTheIndexIsSetAsideHalfway) {
    RunSpec spec;
    for (int i = 0; i < 2500; ++i)
        spec.scans.push_back(Ms1Scan(0.01 * i, Peaks(300, 1)));
    std::string doc = BuiltText(spec);
    // The last entry names another spectrum: found only when that spectrum is reached.
    std::size_t last = doc.rfind("scan=2500\">");
    ASSERT_NE(last, std::string::npos);
    doc.replace(last, 9, "scan=9999");
    TempFile file("fast-bad-index-progress.mzML");
    ASSERT_TRUE(file.Write(doc));
    for (int workers : {0, 4}) {
        SCOPED_TRACE(workers ? "on threads" : "on the calling thread");
        ParsingOn parsing(workers, 100, 8192);
        std::vector<std::pair<long, long>> calls;
        RawfileSetOpenProgress(
            [](long done, long total, void* context) {
                static_cast<std::vector<std::pair<long, long>>*>(context)->emplace_back(done, total);
            },
            &calls);
        {
            CRawfile raw(CString(file.path.c_str()), 0);
            ASSERT_NE(raw.GetVirtualMS(), nullptr);
            EXPECT_EQ(raw.GetVirtualMS()->GetRunHeader().RunHeader().nLastScan, 2500);
        }
        RawfileSetOpenProgress(nullptr, nullptr);
        // 1000 and 2000 through the index, then the end after the scan. Threads may find the bad entry
        // before the blocks in front of it are taken up: then fewer counts come through the index.
        ASSERT_GE(calls.size(), workers ? 1u : 3u);
        EXPECT_EQ(calls.back(), std::make_pair(2500L, 2500L));
        for (std::size_t i = 1; i < calls.size(); ++i)
            EXPECT_GT(calls[i].first, calls[i - 1].first);
    }
}

// Another program cuts the run short, or writes a new one in its place, while it is open: scans past
// the new end read as empty (never a bus error on a mapped page); a file replaced under its name
// leaves the open run as it was.
TEST(FastReaderBadInput, ARunCutShortWhileOpenReadsAsEmptyScansPastTheCut) {
    const std::string doc = BuiltText(SmallRun(true, true));
    ASSERT_FALSE(doc.empty());
    TempFile file("fast-cut-while-open.mzML");
    ASSERT_TRUE(file.Write(doc));
    RawfileSetBackend(RawfileBackend::Fast);
    CRawfile raw(CString(file.path.c_str()), 0);
    CVirtualMS* ms = raw.GetVirtualMS();
    ASSERT_NE(ms, nullptr);
    auto peaksOf = [&](int scan) {
        std::unique_ptr<CRawScan> s(ms->GetScan(scan));
        return s->GetNumPeaks();
    };
    EXPECT_EQ(peaksOf(4), 12);

    TempFile other("fast-cut-while-open-other.mzML");
    ASSERT_TRUE(other.Write(BuiltText(SmallRun(true, false))));
    std::filesystem::rename(other.path, file.path); // a new file under the name: the open one stays
    EXPECT_EQ(peaksOf(4), 12);

    CRawfile cut(CString(file.path.c_str()), 0); // the new file, then cut in the middle of scan 3
    ASSERT_NE(cut.GetVirtualMS(), nullptr);
    const std::string now = rawtest::ReadText(file.path);
    std::filesystem::resize_file(file.path, now.find("scan=3\""));
    for (int scan = 1; scan <= 4; ++scan) {
        std::unique_ptr<CRawScan> s(cut.GetVirtualMS()->GetScan(scan));
        EXPECT_EQ(s->GetNumPeaks() > 0, scan < 3) << "scan " << scan;
    }
}
