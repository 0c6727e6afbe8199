// Opens a run from arbitrary bytes with each of the two readers and walks every scan the way discovery and
// the spectrum calls do: index entry, scan event with its reactions, the scan with its peaks and filter, sums
// of scans, and the status log. Bad files must give the open-error indicator or a readable run; nothing may
// crash, hang or throw.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "rawfile/rawfile.h"

namespace {

// Touches every value so that the sanitizers see every read.
volatile double g_sink;

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

void WalkScan(const CVirtualMS& stream, int scan, CRawScan& sum) {
    const ScanIndexEntry entry = stream.GetScanIndex(scan);
    const CScanEvent event = stream.GetScanEvent(entry);
    double total = entry.dStartTime + entry.dTIC + entry.dLowMass + entry.dHighMass;
    for (int i = 0; i < event.NumReactions(); ++i)
        total += event.Reaction(i).GetPrecursorMass();
    for (int i = 0; i < event.NumMassRanges(); ++i)
        total += event.Range(i).m_dLow + event.Range(i).m_dHigh;
    std::unique_ptr<CRawScan> read(stream.GetScan(scan));
    Check(read != nullptr, "GetScan gives a scan");
    Check(read->GetNumPeaks() >= 0, "peak count is not negative");
    Check(read->GetNumPeaks() == 0 || read->GetPeaks() != nullptr, "peaks are there when counted");
    const DataPeak* peaks = read->GetPeaks();
    for (int i = 0; i < read->GetNumPeaks(); ++i)
        total += peaks[i].dMass + peaks[i].dIntensity;
    total += (double)read->GetFilter(nullptr, nullptr).GetFilterString(-1, -1, 2).GetLength();
    total += read->GetMassResolution() + (read->IsProfile() ? 1.0 : 0.0);
    sum += *read;
    g_sink = total;
}

// Opens the file with the current backend and walks it; gives the scan numbers walked, or nothing when
// the file did not open.
std::vector<int> OpenAndWalk(const std::string& path) {
    std::vector<int> walkedScans;
    CRawfile raw(CString(path.c_str()), 0);
    if (raw.GetOpenError() != 0)
        return walkedScans;
    CVirtualMS* stream = raw.GetVirtualMS();
    if (stream == nullptr)
        return walkedScans; // a run without spectra opens without a stream
    const runheader& header = stream->GetRunHeader().RunHeader();
    g_sink =
        header.dLowMass + header.dHighMass + header.dStartTime + header.dEndTime + header.dMassResolution;

    CRawScan sum(stream);
    for (int scan = header.nFirstScan; scan != -1;) {
        if (stream->GetScanIndex(scan).nScanNumber == scan)
            walkedScans.push_back(scan);
        WalkScan(*stream, scan, sum);
        const int next = stream->GetNextScanIndex(scan, nullptr);
        Check(next == -1 || next > scan, "the next scan number comes after the current one");
        Check(walkedScans.size() <= 1000000, "the walk ends");
        scan = next;
    }
    // Scan numbers outside the run give an empty entry and scan, never a fault.
    WalkScan(*stream, header.nLastScan + 1, sum);
    WalkScan(*stream, -7, sum);
    const CRawScan average = sum / 3.0;
    g_sink = average.GetNumPeaks();

    const CGenericDataHeader& log = stream->GetStatusLogHeader();
    const CStatusLogRecord record = stream->GetStatusLog(0);
    if (record.bValid)
        Check(record.values.size() >= log.RecordSize(), "a record holds the values its header declares");
    g_sink = stream->GetStatusLog(-1).fTime + stream->GetStatusLog(1 << 30).fTime;
    return walkedScans;
}

} // namespace

// Both readers, the fast one first; where both open the file they must find the same scans.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzzing::InputFile(data, size, "fuzz-run.mzML");
    RawfileSetBackend(RawfileBackend::Fast);
    const std::vector<int> fast = OpenAndWalk(path);
    RawfileSetBackend(RawfileBackend::Reference);
    const std::vector<int> reference = OpenAndWalk(path);
    RawfileSetBackend(RawfileBackend::Fast);
    if (!fast.empty() && !reference.empty())
        Check(fast == reference, "both readers find the same scans");
    return 0;
}
