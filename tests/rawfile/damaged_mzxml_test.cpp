// Damaged peak lists of mzXML runs (read by the reference reader): the scan reads as empty and the
// run's warnings name it with the reason, as for mzML; the other scans read as always.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fast_reader_fixtures.h"

using namespace fixtures;
using namespace fastreadtest;

namespace {

// m/z-intensity pairs as 32-bit floats in network byte order, zlib-compressed when asked.
std::string PeaksText(const std::vector<std::pair<float, float>>& pairs, bool zlib) {
    std::vector<unsigned char> bytes;
    for (const auto& [mz, intensity] : pairs)
        for (float v : {mz, intensity}) {
            // The float's bits are copied into an integer because shifts work only on integers.
            std::uint32_t u;
            std::memcpy(&u, &v, 4);
            // Taking the highest byte first gives network order whatever the machine's own order:
            // 100.0f is 0x42C80000 and goes out as 42 C8 00 00.
            for (int shift = 24; shift >= 0; shift -= 8)
                bytes.push_back((unsigned char)(u >> shift));
        }
    // Compression comes before base64, so a reader must undo them the other way round.
    return Base64(zlib ? Zlib(bytes) : bytes);
}

// Pairs(4) gives m/z 100 to 103 with intensities 10 to 40, all finite and above zero, so a sound
// scan keeps every one.
std::vector<std::pair<float, float>> Pairs(int n) {
    std::vector<std::pair<float, float>> pairs;
    for (int i = 0; i < n; ++i)
        pairs.push_back({100.0f + (float)i, 10.0f * (float)(i + 1)});
    return pairs;
}

struct Scan2 {
    // Written as it stands, whatever number of pairs the text holds, so a case can make the two
    // disagree.
    int declared = 4; // peaksCount
    std::string text; // the peaks element's text
    bool zlib = false;
};

// Only scan 2 varies. Scan 1 is plain and scan 3 compressed, so sound neighbours in both forms
// stand on either side of the damage.
std::string MzXmlRun(const Scan2& two) {
    std::string doc = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                      "<mzXML xmlns=\"http://sashimi.sourceforge.net/schema_revision/mzXML_3.2\">\n"
                      "<msRun scanCount=\"3\" startTime=\"PT0S\" endTime=\"PT100S\">\n";
    // The count is passed apart from the text and never worked out from it. Scan times follow the
    // number, 61 to 63 seconds.
    auto scan = [&](int num, int count, const std::string& text, bool zlib) {
        doc += "<scan num=\"" + std::to_string(num) + "\" msLevel=\"1\" peaksCount=\"" +
               std::to_string(count) + "\" polarity=\"+\" retentionTime=\"PT" + std::to_string(60 + num) +
               "S\" lowMz=\"100\" highMz=\"1000\">\n"
               "<peaks precision=\"32\" byteOrder=\"network\" contentType=\"m/z-int\" compressionType=\"" +
               (zlib ? "zlib" : "none") + "\" compressedLen=\"0\">" + text + "</peaks>\n</scan>\n";
    };
    scan(1, 4, PeaksText(Pairs(4), false), false);
    scan(2, two.declared, two.text, two.zlib);
    scan(3, 4, PeaksText(Pairs(4), true), true);
    return doc + "</msRun>\n</mzXML>\n";
}

} // namespace

// The two sound cases come first and show that scan 2 reads whole, plain and compressed, before
// anything is damaged.
TEST(DamagedMzXml, EachKindOfDamageNamesTheScanAndWhy) {
    const std::string sound = PeaksText(Pairs(4), false);
    const std::string packed = PeaksText(Pairs(4), true);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        Scan2 scan;
        int peaks;           // what scan 2 reads as
        const char* message; // a part of the warning; null: no warning
    };
    // The packed text holds four pairs, so declaring two makes it too long, and the message counts
    // pairs, not single floats. Of the non-finite case's four pairs, the first has a bad intensity
    // and the third a bad m/z, which leaves two peaks. That scan is thinned out, not emptied.
    const Case cases[] = {
        {"sound", {4, sound, false}, 4, nullptr},
        {"sound-zlib", {4, packed, true}, 4, nullptr},
        {"character-outside-the-alphabet",
         {4, std::string(sound).replace(3, 1, "-"), false},
         0,
         "is not valid base64"},
        {"one-character-short", {4, sound.substr(1), false}, 0, "is not valid base64"},
        {"zlib-garbage", {4, "QUJDREVGR0hJSktMTU5PUA==", true}, 0, "zlib"},
        {"zlib-longer-than-declared", {2, packed, true}, 0, "holds more than the 2 values declared"},
        {"non-finite-values",
         {4, PeaksText({{100.0f, nan}, {101.0f, 5.0f}, {nan, 1.0f}, {103.0f, 2.0f}}, false), false},
         2,
         "2 peaks with a non-finite m/z or intensity left out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFile file(std::string("damaged-") + c.name + ".mzXML");
        ASSERT_TRUE(file.Write(MzXmlRun(c.scan)));
        CRawfile raw(CString(file.path.c_str()), 0);
        // The open must succeed even for a damaged scan, since the damage is reported as a
        // warning.
        ASSERT_EQ(raw.GetOpenError(), 0) << raw.GetOpenErrorText().ToUtf8();
        std::vector<int> counts;
        for (int s = 1; s <= 3; ++s) {
            std::unique_ptr<CRawScan> scan(raw.GetVirtualMS()->GetScan(s));
            counts.push_back(scan->GetNumPeaks());
        }
        // Scans 1 and 3 must keep their four peaks in every case.
        EXPECT_EQ(counts, (std::vector<int>{4, c.peaks, 4}));
        const std::vector<RunWarning> warnings = raw.GetRunWarnings();
        // A sound run must leave the warning list empty, or the checks below would prove little.
        if (!c.message) {
            EXPECT_TRUE(warnings.empty());
            continue;
        }
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].scanNumber, 2);
        // The id has the short mzXML form, without the controller fields seen in mzML runs.
        EXPECT_EQ(warnings[0].nativeId, "scan=2");
        EXPECT_NE(warnings[0].message.find(c.message), std::string::npos) << warnings[0].message;
    }
}
