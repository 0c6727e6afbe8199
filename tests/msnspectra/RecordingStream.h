// A stream in front of a run that records every scan read through it, in order.
#pragma once

#include <memory>
#include <vector>

#include "rawfile/rawfile.h"

namespace spectratest {

class RecordingStream : public CVirtualMS {
public:
    RecordingStream(const CVirtualMS& over, std::vector<int>& reads) : CVirtualMS(over, 0), m_reads(reads) {}
    CRawScan* GetScan(int scan) const override {
        m_reads.push_back(scan);
        return CVirtualMS::GetScan(scan);
    }

private:
    std::vector<int>& m_reads;
};

// Puts a recording stream in front of the file's run; the reads go to reads.
inline void RecordReads(CRawfile& file, std::vector<int>& reads) {
    file.SetVirtualMS(std::make_unique<RecordingStream>(*file.GetVirtualMS(), reads));
}

} // namespace spectratest
