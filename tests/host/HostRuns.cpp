/*
 * Writes the small mzML run that the command-line tests give to msnav, and supplies the paths and
 * date texts they compare with. SmallRun builds its file on the first call and returns the same
 * path afterwards, so tests share one file and must leave it unchanged. OutputDir does the
 * opposite and empties its directory on each call. DateLine reads the local clock, so its text can
 * change between two calls.
 */
#include "HostRuns.h"

#include <ctime>
#include <filesystem>
#include <stdexcept>

#include "tests/fixtures/RunBuilder.h"

namespace hosttest {
namespace fs = std::filesystem;

namespace {

fixtures::ScanSpec Scan(int order, double time, std::vector<double> chain,
                        std::vector<fixtures::Peak> peaks) {
    fixtures::ScanSpec scan;
    scan.msOrder = order;
    scan.time = time;
    scan.chain = std::move(chain);
    scan.peaks = std::move(peaks);
    return scan;
}

std::string WriteSmallRun() {
    fixtures::RunSpec run;
    run.massResolution = 0.3;
    std::vector<fixtures::Peak> survey = {{350.0, 1000.0}, {445.125, 5000.0}, {520.25, 800.0}};
    // A scan's place in this list is its number, which labels such as "(3-7)" and "(2-10)" quote;
    // inserting a scan shifts the texts the tests expect.
    run.scans = {
        Scan(1, 0.10, {}, survey),                                                     // 1
        Scan(2, 0.20, {445.12}, {{150.5, 100}, {445.125, 300}, {600.25, 60}}),         // 2
        Scan(3, 0.30, {445.12, 300.10}, {{120.25, 50}, {300.125, 400}, {410.5, 10}}),  // 3
        Scan(3, 0.40, {445.12, 250.05}, {{110.5, 70}, {250.0625, 140}}),               // 4
        Scan(1, 0.50, {}, survey),                                                     // 5
        Scan(2, 0.60, {445.12}, {{150.5, 200}, {445.125, 600}, {600.25, 90}}),         // 6
        Scan(3, 0.70, {445.12, 300.10}, {{120.25, 150}, {300.125, 200}, {410.5, 30}}), // 7
        Scan(2, 0.80, {520.30}, {{200.5, 40}, {520.25, 80}}),                          // 8
        Scan(1, 0.90, {}, survey),                                                     // 9
        Scan(2, 1.00, {445.12}, {{150.5, 300}, {445.125, 900}, {600.25, 120}}),        // 10
        Scan(2, 1.10, {445.52}, {{150.5, 30}, {445.5, 60}}),                           // 11
    };
    std::string path = fixtures::TempPath("host run \u00fc \u00e9.mzML");
    if (!fixtures::WriteRun(run, path))
        throw std::runtime_error("cannot write " + path);
    return path;
}

std::string FormatDate(std::time_t when) {
    char buffer[128];
    std::tm local{};
    localtime_r(&when, &local);
    // strftime returns the length without the terminating null, or 0 when the text does not fit,
    // which gives an empty string.
    std::size_t n = std::strftime(buffer, sizeof buffer, "%A, %B %d, %Y", &local);
    return std::string(buffer, n);
}

} // namespace

const std::string& SmallRun() {
    static const std::string path = WriteSmallRun();
    return path;
}

std::string SampleRun() {
    return std::string(MSNAV_SOURCE_DIR) + "/examples/sample.mzML";
}

std::string DateLine() {
    return FormatDate(std::time(nullptr));
}

// Pass as before a DateLine taken ahead of the run; the second comparison takes a new one, so a
// midnight in between does no harm.
bool IsSummary(const std::string& text, const std::string& body, const std::string& before) {
    return text == before + "\n\n" + body || text == DateLine() + "\n\n" + body;
}

std::string OutputDir(const std::string& name) {
    fs::path dir = fs::path(MSNAV_BINARY_DIR) / "test-output" / "host" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

} // namespace hosttest
