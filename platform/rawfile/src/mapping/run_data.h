// What a reader produces for an open run: the run header, the scan index with each scan's event and
// filter text, the status log, and a source that decodes a scan's peaks on demand. Readers fill it once
// at open; CVirtualMS answers every query from it.
//
// Status log in mzML runs
// -----------------------
// Runs written by this library (one-scan exports) keep their status log in a dataProcessing entry of
// its own that the spectrum names with dataProcessingRef:
//
//   <dataProcessing id="status_log">
//     <processingMethod order="0" softwareRef="...">
//       <cvParam ... a processing term .../>
//       <userParam name="status log time" value="12.5" type="xsd:float"/>   (first: the record's time)
//       <userParam name="Source File Name :" value="run.mzML" type="xsd:string"/>
//       ... one userParam per item, in header order: name = item label, value = item text
//     </processingMethod>
//   </dataProcessing>
//
// Reading such a run gives one header whose items are all GDT_WCHAR_STRING of length 75 (the
// "status log time" parameter is not an item) and one record (record 0) with the texts packed as 75
// UTF-16 code units each, zero-filled, truncated to 74 characters; its time is the "status log time"
// value, else the scan's start time. The processingMethods of that entry are read in order and their
// userParams concatenated.
//
// Other runs (no spectrum names such an entry) get a status log made from the first spectrum's scalar
// parameters: every cvParam and userParam with a non-empty value of the spectrum and of its first scan,
// in that order, labelled with the parameter's name. A value that is an integer becomes GDT_LONG, another
// number GDT_DOUBLE with precision 4, anything else GDT_WCHAR_STRING of length 75. There is one record
// (record 0, at the first spectrum's start time), or none when the first spectrum has no such parameter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "afx/string.h"
#include "rawfile/rawfile.h"
#include "rawfile/warnings.h"
#include "text/text_pool.h"

namespace msnav::rawfile {

// Decodes the peaks of one spectrum of an open run (the backend stays behind this).
class PeakSource {
public:
    virtual ~PeakSource() = default;
    // The peaks of the spectrum at position index of the file (ascending m/z as stored); false, with
    // the reason in problem (records/array_problems.h), when its arrays cannot be decoded, do not
    // agree or would take more than the memory budget. Never throws.
    virtual bool ReadPeaks(std::size_t index, std::vector<DataPeak>& peaks, std::string& problem) const = 0;
    bool ReadPeaks(std::size_t index, std::vector<DataPeak>& peaks) const {
        std::string problem;
        return ReadPeaks(index, peaks, problem);
    }
    // The id of the spectrum at position index, as the run writes it; empty when it cannot be read.
    virtual std::string NativeId(std::size_t index) const = 0;
    // True when ReadPeaks may be called on several threads at once (scans are then decoded ahead of
    // the reader on worker threads, see CVirtualMS::ReadAhead).
    virtual bool ConcurrentReads() const { return false; }
};

// One stage of a scan's precursor chain, as the run keeps it: the activation is one of the run's few
// distinct names (RunData::activations).
struct StoredStage {
    double mass = 0.0;
    double energy = 0.0;
    std::uint32_t activation = 0;
    std::int16_t charge = 0;
};

// One scan of the index. Records hold no heap memory of their own: the chain and the filter text live
// in the run's shared stores, and the scan event is made from them when asked for (a run of a million
// scans keeps a few hundred bytes per scan less than full events and strings would).
struct ScanRecord {
    ScanIndexEntry entry{};
    // The run's own filter string, else one written in the same shape; UTF-8 in RunData::texts, widened
    // when read.
    std::string_view filter;
    std::size_t fileIndex = 0;    // position of the spectrum in the file
    std::uint32_t firstStage = 0; // the chain: RunData::stages[firstStage, firstStage + stageCount)
    std::uint32_t stageCount = 0;
    signed char msOrder = 1;
    unsigned char polarity = 1; // 1 positive, 0 negative
    unsigned char dataType = 0; // 1 profile, 0 centroid
    bool hasRange = false;      // the event's one mass range is the entry's low and high mass
    // AnalyzerKind (mapping/analyzer.h): the analyzer its filter text names, else its instrument
    // configuration's.
    unsigned char analyzer = 0;
};

struct RunData {
    runheader header{};
    std::vector<ScanRecord> scans; // ascending scan number, one per number (the first spectrum wins)
    CGenericDataHeader statusLogHeader;
    std::vector<CStatusLogRecord> statusLog;
    std::unique_ptr<PeakSource> peaks;
    std::vector<StoredStage> stages;
    std::vector<CString> activations;
    TextPool texts;
    const char* reader = "reference";  // which reader read the run: "fast" or "reference"
    std::vector<std::string> software; // RunInfo::software
    RawfileResolutionBasis resolutionBasis;
    // What could not be read as the run holds it; added to at open and whenever a scan is read.
    mutable RunWarnings warnings;

    // The scan with this number, or null.
    const ScanRecord* Find(int scanNumber) const;
    // The record's scan event.
    CScanEvent EventOf(const ScanRecord& record) const;
    // The mass resolution of the record's analyzer: 0.02 or 0.5 m/z where the run tells which analyzer
    // measured it, else (and in a run that states its resolution) the run header's.
    double ResolutionOf(const ScanRecord& record) const;
};

} // namespace msnav::rawfile
