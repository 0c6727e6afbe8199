// What the write calls of a file opened with CRawfile(path, 1) collect before the file is finished,
// and the mzML they become.
//
// A one-scan file is written as indexed mzML 1.1:
//   - run: userParam "instrument mass resolution" (xsd:double) from WriteInstMassResolution;
//   - one spectrum, id "scan=N" from the index entry's scan number (1 when it is below 1): ms level =
//     the event's MS order, polarity, profile or centroid from the event, total ion current and base
//     peak from the index entry; a scan list with cvParam "sum of spectra" (MS:1000571), the scan start
//     time in minutes from the entry's start time, the filter text of WriteScanFilter and a scan window from
//     the event's first mass range (else the entry's low and high mass); one precursor per stage, first stage
//     first, each with its isolation window target = the stage's precursor mass and a userParam "ms level"
//     (xsd:int) in the isolation window and the stage's activation (its method's term from the activation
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
#include <vector>

#include "afx/string.h"
#include "rawfile/rawfile.h"

namespace rawfile {

// One status-log item as the file stores it: the header's label and the record's value as text.
struct StatusLogText {
    std::wstring label;
    std::wstring text;
};

struct WriteData {
    CString path; // the target, as given to CRawfile

    bool hasMassResolution = false;
    double massResolution = 0.0;
    int declaredScans = 0; // InitializeScanIndex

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

// The values of one packed record as texts, decoded by the header's item sizes (reads exactly
// header.RecordSize() bytes).
std::vector<StatusLogText> DecodeStatusLogRecord(const CGenericDataHeader& header,
                                                 const unsigned char* record);

// Keeps what RawfileGetLastWriteError reports: the reason a file could not be created or written,
// empty after a file was written.
void NoteWriteResult(const CString& error);

} // namespace rawfile
