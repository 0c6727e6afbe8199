/*
 * Builds a spectrum sum in one owned scan: the first member takes its place, later ones are added
 * to it. Both forms of Replace end the first-member state and restart the count that
 * DivideByNormalized uses, so the division comes after the last member.
 */
#include "msnspectra/CompositeSum.h"

#include "rawfile/rawfile.h"

namespace msnav::spectra {

CompositeSum::CompositeSum(const CVirtualMS* pStream) : m_result(std::make_unique<CRawScan>(pStream)) {}

CompositeSum::~CompositeSum() = default;

void CompositeSum::Add(const CRawScan& member, bool& bCentroid, bool bNormalized) {
    // The first member returns before the data-mode test, so bCentroid keeps the caller's value
    // even for a profile scan.
    if (m_bFirstMember) {
        Replace(member, bNormalized);
        return;
    }
    *m_result += member;
    if (bNormalized)
        ++nNormalized;
    const ScanIndexEntry* index = member.GetScanIndexEntry();
    if (index != nullptr && IsProfileScan(index->nDataType))
        bCentroid = false;
}

void CompositeSum::Add(std::unique_ptr<CRawScan> member, bool& bCentroid, bool bNormalized) {
    if (m_bFirstMember)
        Replace(std::move(member), bNormalized);
    else
        Add(*member, bCentroid, bNormalized);
}

void CompositeSum::Replace(std::unique_ptr<CRawScan> member, bool bNormalized) {
    m_result = std::move(member);
    m_bFirstMember = false;
    nNormalized = bNormalized ? 1 : 0;
}

void CompositeSum::Replace(const CRawScan& member, bool bNormalized) {
    *m_result = member;
    m_bFirstMember = false;
    nNormalized = bNormalized ? 1 : 0;
}

void CompositeSum::DivideByNormalized() {
    if (nNormalized > 1)
        *m_result /= static_cast<double>(nNormalized);
}

} // namespace msnav::spectra
