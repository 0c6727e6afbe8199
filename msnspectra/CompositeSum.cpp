#include "msnspectra/CompositeSum.h"

#include "rawfile/rawfile.h"

namespace msnav::spectra {

CompositeSum::CompositeSum(const CVirtualMS* pStream) : m_result(std::make_unique<CRawScan>(pStream)) {}

CompositeSum::~CompositeSum() = default;

void CompositeSum::Add(const CRawScan& member, bool& bCentroid) {
    if (m_bFirstMember) {
        Replace(member);
        return;
    }
    *m_result += member;
    const ScanIndexEntry* index = member.GetScanIndexEntry();
    if (index != nullptr && IsProfileScan(index->nDataType))
        bCentroid = false;
}

void CompositeSum::Replace(const CRawScan& member) {
    *m_result = member;
    m_bFirstMember = false;
}

void CompositeSum::DivideByNormalized() {
    if (nNormalized > 1)
        *m_result = *m_result / static_cast<double>(nNormalized);
}

} // namespace msnav::spectra
