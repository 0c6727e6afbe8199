// The fast reader's peak source: decodes a spectrum's m/z and intensity arrays from the mapped file
// when the scan is read (base64; zlib; numpress linear, pic and slof, alone or with zlib; 32- or 64-bit
// floats).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fast/mapped_file.h"
#include "fast/params.h"
#include "fast/run.h"
#include "mapping/run_data.h"

namespace msnav::rawfile::fast {

class FastPeakSource : public PeakSource {
public:
    // budget: the bytes that decoding one spectrum may take (the open's memory budget).
    FastPeakSource(std::shared_ptr<const MappedFile> file, std::shared_ptr<const ParamGroups> groups,
                   std::vector<SpectrumPlace> places, std::size_t budget);
    ~FastPeakSource() override;

    // False, with the reason, when the arrays cannot be decoded, only one of the two is there, their
    // lengths differ from each other or from the length the spectrum declares, or decoding them would
    // take more than the memory budget. A spectrum without arrays is empty.
    bool ReadPeaks(std::size_t index, std::vector<DataPeak>& peaks, std::string& problem) const override;
    std::string NativeId(std::size_t index) const override;
    // Each read takes scratch space of its own and reads with pread: reads on several threads at once
    // do not meet.
    bool ConcurrentReads() const override { return true; }

    struct Buffers; // scratch space kept from one scan to the next

private:
    // The problem, or empty.
    std::string Read(std::size_t index, std::vector<DataPeak>& peaks, Buffers& b) const;
    std::unique_ptr<Buffers> TakeBuffers() const;
    void GiveBack(std::unique_ptr<Buffers> buffers) const;

    std::shared_ptr<const MappedFile> m_file;
    std::shared_ptr<const ParamGroups> m_groups;
    std::vector<SpectrumPlace> m_places;
    // Scratch space of reads that have ended, taken up by the next ones (one a thread reading at once).
    mutable std::mutex m_spareMutex;
    mutable std::vector<std::unique_ptr<Buffers>> m_spare;
    std::size_t m_budget; // the memory budget of the open that made the source
};

} // namespace msnav::rawfile::fast
