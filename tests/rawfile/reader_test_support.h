// Opening run-builder runs through the raw-file reader, for the reader tests.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "rawfile/rawfile.h"
#include "tests/fixtures/RunBuilder.h"

namespace readertest {

// Both readers give the same records; tests that walk the mapping run with each.
inline constexpr RawfileBackend kBackends[] = {RawfileBackend::Fast, RawfileBackend::Reference};
inline const char* BackendName(RawfileBackend b) {
    return b == RawfileBackend::Fast ? "fast reader" : "reference reader";
}

// Selects a reader for the scope and restores the one before.
class BackendScope {
public:
    explicit BackendScope(RawfileBackend backend) : m_before(RawfileGetBackend()) {
        RawfileSetBackend(backend);
    }
    ~BackendScope() { RawfileSetBackend(m_before); }
    BackendScope(const BackendScope&) = delete;
    BackendScope& operator=(const BackendScope&) = delete;

private:
    RawfileBackend m_before;
};

// A run written to a temporary file and opened for reading; the file is removed afterwards.
struct OpenedRun {
    OpenedRun(const fixtures::RunSpec& spec, const std::string& name) : path(fixtures::TempPath(name)) {
        written = fixtures::WriteRun(spec, path);
        file = std::make_unique<CRawfile>(CString(path.c_str()), 0);
    }
    ~OpenedRun() {
        file.reset();
        std::remove(path.c_str());
    }
    CVirtualMS* Stream() const { return file->GetVirtualMS(); }

    std::string path;
    bool written = false;
    std::unique_ptr<CRawfile> file;
};

// n centroid peaks from `from` in steps of 1.5 m/z.
inline std::vector<fixtures::Peak> Peaks(double from, int n) {
    std::vector<fixtures::Peak> peaks;
    for (int i = 0; i < n; ++i)
        peaks.push_back({from + 1.5 * i, 1000.0 + 10.0 * i});
    return peaks;
}

// The precursor masses of a scan's event, first stage first.
inline std::vector<double> Chain(const CVirtualMS& stream, int scan) {
    CScanEvent event = stream.GetScanEvent(stream.GetScanIndex(scan));
    std::vector<double> chain;
    for (int i = 0; i < event.NumReactions(); ++i)
        chain.push_back(event.Reaction(i).GetPrecursorMass());
    return chain;
}

inline std::string FilterOf(const CVirtualMS& stream, int scan) {
    std::unique_ptr<CRawScan> s(stream.GetScan(scan));
    return s->GetFilter(nullptr, nullptr).GetFilterString(-1, -1, 2).ToUtf8();
}

// Four small scans (MS1, MS2, and two MS3 of one chain, one of them by parent reference): the run the
// damage and bad-input tables cut and break.
inline fixtures::RunSpec FourScanRun(bool indexed, bool zlib) {
    fixtures::RunSpec run;
    run.indexed = indexed;
    run.zlib = zlib;
    run.scans.push_back(fixtures::Ms1Scan(1.0, Peaks(300, 40)));
    run.scans.push_back(fixtures::MsnScan(1.1, {445.12}, Peaks(100, 20)));
    run.scans.push_back(
        fixtures::MsnScan(1.2, {445.12, 300.1}, Peaks(90, 10), fixtures::ChainForm::ParentReferences));
    run.scans.push_back(fixtures::MsnScan(1.3, {445.12, 300.1}, Peaks(95, 12)));
    return run;
}

} // namespace readertest
