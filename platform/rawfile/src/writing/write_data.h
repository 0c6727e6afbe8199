// What the write calls of a file opened with CRawfile(path, 1) collect before the file is finished,
// and the mzML they become.
//
// A one-scan file is written as indexed mzML 1.1:
//   - the instrument configuration's "instrument model" (MS:1000031) with the text of
//     WriteInstrumentModel as its value (empty when none was written);
//   - run: userParam "instrument mass resolution" (xsd:double) from WriteInstMassResolution;
//   - one spectrum, id "scan=N" from the index entry's scan number (1 when it is below 1): ms level =
//     the event's MS order, polarity, profile or centroid from the event, total ion current and base
//     peak from the index entry; a scan list with cvParam "sum of spectra" (MS:1000571), the scan start
//     time in minutes from the entry's start time, the filter text of WriteScanFilter and a scan window from
//     the event's first mass range (else the entry's low and high mass); one precursor per stage, first stage
//     first, each with its isolation window target = the stage's precursor mass and a userParam "ms level"
//     (xsd:int) in the isolation window, a selected ion at the same m/z with the stage's charge state
//     where it is known, and the stage's activation (its method's term from the activation
//     table and its energy); 64-bit uncompressed m/z and intensity arrays;
//   - status log: the spectrum names, with dataProcessingRef, a dataProcessing entry of its own,
//
//       <dataProcessing id="status_log">
//         <processingMethod order="0" softwareRef="msnav">
//           <cvParam cvRef="MS" accession="MS:1000544" name="Conversion to mzML" value=""/>
//           <userParam name="status log time" value="12.5" type="xsd:float"/>   (first: the record time)
//           <userParam name="<item label>" value="<item text>" type="xsd:string"/>   (one per item)
//         </processingMethod>
//       </dataProcessing>
//
//     the items in header order, each record value turned into text by its type (the texts of wide
//     strings up to their first zero). A file without a status-log header has no such entry.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "afx/string.h"
#include "rawfile/rawfile.h"

namespace msnav::rawfile {

// One status-log item as the file stores it: the header's label and the record's value as text.
struct StatusLogText {
    std::wstring label;
    std::wstring text;
};

struct WriteData {
    CString path; // the target, as given to CRawfile

    bool hasMassResolution = false;
    double massResolution = 0.0;
    std::wstring instrumentModel; // WriteInstrumentModel: the instrument configuration's model; empty: none
    int declaredScans = 0;        // InitializeScanIndex

    std::vector<DataPeak> peaks;
    bool hasScan = false; // WriteInstScanIndex
    ScanIndexEntry entry{};
    CScanEvent event;
    std::wstring filter; // WriteScanFilter: stored as the spectrum's filter string; empty writes none

    bool hasStatusLogHeader = false;
    CGenericDataHeader statusLogHeader;
    bool hasStatusLog = false;
    float statusLogTime = 0.0f;
    std::vector<StatusLogText> statusLog;

    bool written = false; // the file is in place
};

// Prepares a new file at path; null with an error text when the target cannot be written (an empty
// path, a directory that does not exist, a target that is a directory or that may not be written).
std::shared_ptr<WriteData> OpenForWrite(const CString& path, CString& error);

// The collected data of the file open for writing at path, or null.
std::shared_ptr<WriteData> FindWriteData(const CString& path);

// The mzML document of the collected data (the file's exact bytes).
std::string MzmlDocument(const WriteData& data);

// One spectrum element of an mzML document, as both writers write it.
struct SpectrumParts {
    SpectrumParts(const ScanIndexEntry& scanEntry, const CScanEvent& scanEvent)
        : entry(scanEntry), event(scanEvent) {}
    const ScanIndexEntry& entry; // time, total ion current, base peak, mass range
    const CScanEvent& event;     // MS order, polarity, data type, scan window, precursors
    const DataPeak* peaks = nullptr;
    std::size_t count = 0;
    std::size_t index = 0; // its position in the document
    std::string id;        // its native id
    std::wstring filter;   // empty writes none
    std::wstring title;    // the spectrum title (MS:1000796); empty writes none
    std::vector<std::pair<std::wstring, std::wstring>> userParams; // string userParams, in order
    std::string dataProcessingRef;                                 // empty: the list's default
};
std::string SpectrumXml(const SpectrumParts& parts);

// The document's lists up to and including the run's start tag, for a run of many spectra: its content
// (MSn or MS1 spectra), the software, the instrument model, one data processing entry
// (ConversionProcessingId, the spectrum list's default) and the instrument mass resolution when it
// is finite.
std::string RunHeadXml(bool msn, const std::wstring& instrumentModel, double massResolution);
const char* ConversionProcessingId();

// The values of one packed record as texts, decoded by the header's item sizes (reads exactly
// header.RecordSize() bytes).
std::vector<StatusLogText> DecodeStatusLogRecord(const CGenericDataHeader& header,
                                                 const unsigned char* record);

// Keeps what RawfileGetLastWriteError reports: the reason a file could not be created or written,
// empty after a file was written.
void NoteWriteResult(const CString& error);

} // namespace msnav::rawfile
