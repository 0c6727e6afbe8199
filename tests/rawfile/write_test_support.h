// Writing one-scan files in the order the export makes its calls, for the writer tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "rawfile/rawfile.h"
#include "tests/support/Files.h"

namespace rawtest {

// Turns a plain description of a scan into the calls that write it as a run. Export passes
// WriteScan to ExportWith, which owns the file and its stream and keeps opening, preparing,
// writing and finishing in order; a test with its own write calls hands them to ExportWith
// instead. Nothing is asserted on the way: the outcome of the steps is returned in ExportResult
// for the caller to check.
struct StatusRow {
    std::wstring label;
    std::wstring value;
};

struct OneScan {
    std::vector<std::pair<double, double>> peaks{{100.0, 10.0}, {200.5, 20.0}}; // (m/z, intensity)
    int scanNumber = 1200;
    double startTime = 13.0;
    double tic = 30.0;
    double lowMass = 80.0, highMass = 1000.0;
    int msOrder = 3;
    std::vector<double> precursors{750.40, 520.25};
    // Per stage; a stage without an entry keeps the event's default (cid, energy 0).
    std::vector<std::wstring> activations;
    std::vector<double> energies;
    std::wstring filter; // WriteScanFilter when not empty
    unsigned char polarity = 1, dataType = 0;
    float massResolution = 0.5f;
    bool writeStatusLog = true;
    float statusLogTime = 12.5f;
    std::vector<StatusRow> statusLog{
        {L"Source File Name :", L"run.mzML"}, {L"", L""}, {L"Filter :", L"a < b & \"c\""}};
};

// Texts of 75 UTF-16 code units each, zero-filled, as a status-log record of type-13 items holds them.
inline std::vector<unsigned char> WideRecord(const std::vector<std::wstring>& texts) {
    // Item i starts at byte i * 150 (75 units of 2 bytes), so three texts make a 450-byte block.
    std::vector<unsigned char> block(texts.size() * 150, 0);
    for (size_t i = 0; i < texts.size(); ++i) {
        size_t unit = 0;
        for (wchar_t c : texts[i]) {
            // Stops after 74 units so that the last one stays zero as a terminator: a text of 80
            // characters keeps its first 74.
            if (unit >= 74)
                break;
            const std::uint16_t u = (std::uint16_t)c;
            std::memcpy(block.data() + i * 150 + 2 * unit++, &u, 2);
        }
    }
    return block;
}

// The export's calls on a stream of a file opened for writing; true when every call succeeded.
inline bool WriteScan(CVirtualMS& stream, const OneScan& scan) {
    bool ok = stream.WriteInstMassResolution(scan.massResolution, 0);
    ScanIndexEntry entry{};
    entry.nScanNumber = scan.scanNumber;
    entry.nDataType = kDataTypeComposite;
    entry.nSegment = -1;
    entry.dStartTime = scan.startTime;
    entry.dTIC = scan.tic;
    entry.dLowMass = scan.lowMass;
    entry.dHighMass = scan.highMass;
    // The call stands left of && so that it is made even when an earlier one failed; ok only
    // gathers the results.
    ok = stream.InitializeScanIndex(1, 2) && ok;
    std::vector<DataPeak> peaks(scan.peaks.size(), DataPeak{});
    for (size_t i = 0; i < peaks.size(); ++i) {
        peaks[i].dMass = scan.peaks[i].first;
        peaks[i].dIntensity = scan.peaks[i].second;
    }
    ok = stream.WriteInstData(peaks.data(), (int)peaks.size()) && ok;
    CScanEvent event;
    event.m_cPolarity = scan.polarity;
    event.m_cDataType = scan.dataType;
    event.m_cMSOrder = (signed char)scan.msOrder;
    // The reactions must exist before they are filled by index below. Their number comes from
    // precursors, not from msOrder, so a test that changes one has to set the other to match.
    event.NumReactions((int)scan.precursors.size());
    for (size_t i = 0; i < scan.precursors.size(); ++i) {
        event.Reaction((int)i).SetPrecursorMass(scan.precursors[i]);
        if (i < scan.activations.size())
            event.Reaction((int)i).m_strActivation = scan.activations[i].c_str();
        if (i < scan.energies.size())
            event.Reaction((int)i).SetEnergy(scan.energies[i]);
    }
    event.NumMassRanges(1);
    event.Range(0).Set(scan.lowMass, scan.highMass);
    ok = stream.WriteInstScanIndex(entry, event) && ok;
    if (!scan.filter.empty())
        ok = stream.WriteScanFilter(scan.filter.c_str()) && ok;
    if (scan.writeStatusLog) {
        CGenericDataHeader header;
        header.NumFields((int)scan.statusLog.size());
        std::vector<std::wstring> texts;
        for (size_t i = 0; i < scan.statusLog.size(); ++i) {
            // The width of 75 declared here has to agree with the 150 bytes an item takes in
            // WideRecord, or the values would be read at the wrong offsets.
            header.ItemData((int)i, scan.statusLog[i].label.c_str(), GDT_WCHAR_STRING, 75, 0);
            texts.push_back(scan.statusLog[i].value);
        }
        ok = stream.WriteStatusLogHeader(&header) && ok;
        const std::vector<unsigned char> block = WideRecord(texts);
        ok = stream.WriteStatusLog(scan.statusLogTime, block.data()) && ok;
    }
    return ok;
}

struct ExportResult {
    int openError = 0;
    bool prepared = false, mapped = false, written = false, finished = false;
};

// The whole sequence: open for writing, prepare, stream, the writes, destroy the stream, finish.
template <typename Writes> ExportResult ExportWith(const std::string& path, Writes&& writes) {
    ExportResult result;
    const CString widePath(path.c_str());
    auto* file = new CRawfile(widePath, 1);
    result.openError = file->GetOpenError();
    result.prepared = file->OnFinish(1);
    auto* stream = new CVirtualMS(file->FileName(), -1, 0);
    result.mapped = file->ReMapViewOfFile();
    // A false result does not end the sequence: the stream and file are still finished and
    // deleted, and written and finished are reported separately.
    result.written = writes(*stream);
    file->ReMapViewOfFile();
    // The stream goes before the file is finished, so writes must not keep the reference it was
    // given.
    delete stream;
    file->ReMapViewOfFile();
    // The finish state is 1 only around OnFinish(0) and is back at 0 before the file is deleted.
    file->m_nFinishState = 1;
    file->m_nFinishMode = 0;
    result.finished = file->OnFinish(0);
    file->m_nFinishState = 0;
    delete file;
    return result;
}

inline ExportResult Export(const std::string& path, const OneScan& scan) {
    return ExportWith(path, [&](CVirtualMS& stream) { return WriteScan(stream, scan); });
}

inline std::string ReadText(const std::string& path) {
    return msnavtest::ReadWholeFile(path);
}

} // namespace rawtest
