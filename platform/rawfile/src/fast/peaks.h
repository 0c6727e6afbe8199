// The fast reader's peak source: decodes a spectrum's m/z and intensity arrays from the mapped file
// when the scan is read (base64; zlib; numpress linear, pic and slof, alone or with zlib; 32- or 64-bit
// floats).
#pragma once

#include <memory>
#include <vector>

#include "fast/mapped_file.h"
#include "fast/params.h"
#include "fast/run.h"
#include "mapping/run_data.h"

namespace rawfile::fast {

class FastPeakSource : public PeakSource {
public:
    FastPeakSource(std::shared_ptr<const MappedFile> file, std::shared_ptr<const ParamGroups> groups,
                   std::vector<SpectrumPlace> places);
    ~FastPeakSource() override;

    // False when the arrays cannot be decoded, only one of the two is there, or their lengths differ
    // from each other or from the length the spectrum declares. A spectrum without arrays is empty.
    bool ReadPeaks(std::size_t index, std::vector<DataPeak>& peaks) const override;

    struct Buffers; // scratch space kept from one scan to the next

private:
    bool Read(std::size_t index, std::vector<DataPeak>& peaks) const;

    std::shared_ptr<const MappedFile> m_file;
    std::shared_ptr<const ParamGroups> m_groups;
    std::vector<SpectrumPlace> m_places;
    std::unique_ptr<Buffers> m_buffers;
};

} // namespace rawfile::fast
