// msnav export writes what the composite is: the data type the spectrum report shows, its filter text,
// each stage's activation from the scans it was made from, the program's version; and exporting the
// composite of an exported file gives the same spectrum again.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "HostRuns.h"
#include "MsnavProcess.h"
#include "rawfile/rawfile.h"
#include "tests/fixtures/RunBuilder.h"
#include "tests/fixtures/SchemaCheck.h"
#include "tests/support/Files.h"

using namespace hosttest;

namespace {

constexpr const char* kComposite = "Composite spectrum MS3 445.12,300.10";

fixtures::ScanSpec Scan(int order, double time, std::vector<double> chain, std::string filter) {
    fixtures::ScanSpec scan;
    scan.msOrder = order;
    scan.time = time;
    scan.chain = std::move(chain);
    scan.filter = std::move(filter);
    scan.peaks = {{150.5, 100.0}, {300.125, 200.0}, {410.5, 50.0}};
    scan.lowMz = 100.0;
    scan.highMz = 1000.0;
    return scan;
}

// Centroid scans whose filters still carry the instrument's profile mark, as converted runs have them.
// The MS2 stage is HCD at 30 in every scan; the MS3 stage ETD at 25 in one scan and 27 in the other.
const std::string& ActivationRun() {
    static const std::string path = [] {
        fixtures::RunSpec run;
        run.massResolution = 0.3;
        const std::string ms2 = "ITMS + p ESI Full ms2 445.12@hcd30.00 [100.00-1000.00]";
        run.scans = {
            Scan(1, 0.1, {}, "ITMS + p ESI Full ms [100.00-1000.00]"),
            Scan(2, 0.2, {445.12}, ms2),
            Scan(3, 0.3, {445.12, 300.10},
                 "ITMS + p ESI Full ms3 445.12@hcd30.00 300.10@etd25.00 [100.00-1000.00]"),
            Scan(2, 0.4, {445.12}, ms2),
            Scan(3, 0.5, {445.12, 300.10},
                 "ITMS + p ESI Full ms3 445.12@hcd30.00 300.10@etd27.00 [100.00-1000.00]"),
        };
        const std::string file = fixtures::TempPath("activation run.mzML");
        EXPECT_TRUE(fixtures::WriteRun(run, file));
        return file;
    }();
    return path;
}

// The value of a "Name:    value" line of the spectrum report.
std::string ReportLine(const std::string& report, const std::string& name) {
    const std::size_t at = report.find(name + ":");
    if (at == std::string::npos)
        return "";
    std::size_t start = report.find_first_not_of(' ', at + name.size() + 1);
    return report.substr(start, report.find('\n', start) - start);
}

std::string SpectrumElement(const std::string& doc) {
    const std::size_t start = doc.find("<spectrum ");
    const std::size_t end = doc.find("</spectrum>");
    return start == std::string::npos || end == std::string::npos ? "" : doc.substr(start, end - start);
}

} // namespace

TEST(HostExportFidelity, TheFileSaysWhatTheReportSays) {
    REQUIRE_MSNAV();
    const std::string out = OutputDir("export fidelity") + "/composite.mzML";
    const std::string report = ExitsZero({"spectrum", ActivationRun(), kComposite}).out;
    ExitsZero({"export", ActivationRun(), kComposite, "-o", out});

    const std::string doc = msnavtest::ReadWholeFile(out);
    std::string message;
    EXPECT_TRUE(fixtures::ValidatesAsMzML(out, &message)) << message;
    EXPECT_NE(doc.find("<software id=\"msnav\" version=\"" MSNAV_VERSION "\">"), std::string::npos);
    ASSERT_NE(report.find("(centroid)"), std::string::npos) << report;
    EXPECT_NE(doc.find("name=\"centroid spectrum\""), std::string::npos);
    EXPECT_EQ(doc.find("name=\"profile spectrum\""), std::string::npos);

    CRawfile file(CString(out.c_str()), 0);
    ASSERT_EQ(file.GetOpenError(), 0) << file.GetOpenErrorText().ToUtf8();
    CVirtualMS* stream = file.GetVirtualMS();
    ASSERT_NE(stream, nullptr);
    const int number = stream->GetRunHeader().RunHeader().nFirstScan;
    std::unique_ptr<CRawScan> scan(stream->GetScan(number));
    ASSERT_NE(scan, nullptr);
    EXPECT_FALSE(scan->IsProfile());
    const std::string filter = ReportLine(report, "Filter");
    EXPECT_EQ(filter.rfind("ITMS + p ESI Full CMP ms3 445.12 300.10 [", 0), 0u) << filter;
    EXPECT_EQ(scan->GetFilter(nullptr, nullptr).GetFilterString(-1, -1, 2).ToUtf8(), filter);

    // The sources agree on the first stage; on the second only on the method.
    const CScanEvent event = stream->GetScanEvent(stream->GetScanIndex(number));
    ASSERT_EQ(event.NumReactions(), 2);
    EXPECT_EQ(event.Reaction(0).m_strActivation, CString(L"hcd"));
    EXPECT_EQ(event.Reaction(0).GetEnergy(), 30.0);
    EXPECT_EQ(event.Reaction(1).m_strActivation, CString(L"etd"));
    const std::string spectrum = SpectrumElement(doc);
    const std::size_t second = spectrum.find("electron transfer dissociation");
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(spectrum.find("collision energy", second), std::string::npos)
        << "no energy where the scans disagree";
}

TEST(HostExportFidelity, ExportingTheExportedCompositeGivesTheSameSpectrum) {
    REQUIRE_MSNAV();
    const std::string dir = OutputDir("export again");
    const std::string first = dir + "/first.mzML", second = dir + "/second.mzML";
    ExitsZero({"export", SmallRun(), kComposite, "-o", first});
    ASSERT_NE(ExitsZero({"filters", first}).out.find(kComposite), std::string::npos);
    ExitsZero({"export", first, kComposite, "-o", second});
    const std::string element = SpectrumElement(msnavtest::ReadWholeFile(first));
    ASSERT_FALSE(element.empty());
    EXPECT_EQ(SpectrumElement(msnavtest::ReadWholeFile(second)), element);
    // The filter texts agree too: the exported composite's own, not one with its mark twice.
    EXPECT_EQ(ReportLine(ExitsZero({"spectrum", first, kComposite}).out, "Filter"),
              ReportLine(ExitsZero({"spectrum", SmallRun(), kComposite}).out, "Filter"));
}
