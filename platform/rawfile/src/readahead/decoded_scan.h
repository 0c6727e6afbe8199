// A scan's peaks decoded from the run, kept apart from what reading the scan does to the run: the
// decoding may run on a worker thread, while the run warnings are added when the scan is handed to its
// reader, so that they come in the order of the reads whichever thread decoded.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "mapping/run_data.h"

namespace msnav::rawfile {

struct DecodedScan {
    std::unique_ptr<DataPeak[]> peaks; // finite values only, by ascending m/z as SetReadings orders them
    std::size_t count = 0;
    bool failed = false;     // the arrays could not be decoded: the scan reads as empty
    std::string problem;     // why, when failed
    std::size_t dropped = 0; // peaks left out for a value that is not a finite number
    std::string nativeId;    // read beside the peaks when the reader asked for the ids
    std::size_t Bytes() const { return count * sizeof(DataPeak) + problem.size() + nativeId.size(); }
};

// Decodes the record's peaks. Safe on several threads at once when the run's peak source says so
// (PeakSource::ConcurrentReads). Throws std::bad_alloc when the peaks cannot be held.
DecodedScan DecodeScan(const RunData& run, const ScanRecord& record);

// Makes scan the record's scan with the decoded peaks, adding the run warnings that reading it gives.
void HandOver(const RunData& run, const ScanRecord& record, DecodedScan decoded, CRawScan& scan);

} // namespace msnav::rawfile
