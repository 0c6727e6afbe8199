// The run-header queries: mass range, time range and mass resolution of a run, on an open file or on a
// path that is opened for the query alone.
#include "engine/MSnData.h"
#include "rawfile/rawfile.h"

namespace {

// The run header of the file's mass-spectrometer stream, or null. A null file has no stream.
const runheader* HeaderOf(CRawfile* pRawfile) {
    CVirtualMS* pStream = pRawfile ? pRawfile->GetVirtualMS() : nullptr;
    return pStream ? &pStream->GetRunHeader().RunHeader() : nullptr;
}

// Opens the path into slot for one query and closes it again; a file with an open error is not
// queried.
template <class Query> void QueryFileAt(CRawfile*& slot, const CString& path, Query query) {
    slot = new CRawfile(path, 0);
    if (slot->GetOpenError() == 0)
        query(slot);
    delete slot;
    slot = nullptr;
}

} // namespace

void CMSnData::GetAnalysisMasses(CRawfile* pRawfile, double* pdLow, double* pdHigh) {
    if (const runheader* header = HeaderOf(pRawfile)) {
        *pdLow = header->dLowMass;
        *pdHigh = header->dHighMass;
    }
}

void CMSnData::GetAnalysisTimes(CRawfile* pRawfile, double* pdStart, double* pdEnd) {
    if (const runheader* header = HeaderOf(pRawfile)) {
        *pdStart = header->dStartTime;
        *pdEnd = header->dEndTime;
    }
}

double CMSnData::GetAnalysisResolution(CRawfile* pRawfile) {
    const runheader* header = HeaderOf(pRawfile);
    return header ? header->dMassResolution : 0.5;
}

// The path overloads open the file into m_pRawfile for the query (forgetting, not closing, a file the
// host had set) and close it again on every way out. A file with an open error gives the fallback.
void CMSnData::GetAnalysisMasses(CString strPath, double* pdLow, double* pdHigh) {
    if (strPath.IsEmpty())
        return;
    QueryFileAt(m_pRawfile, strPath, [&](CRawfile* pRawfile) { GetAnalysisMasses(pRawfile, pdLow, pdHigh); });
}

void CMSnData::GetAnalysisTimes(CString strPath, double* pdStart, double* pdEnd) {
    if (strPath.IsEmpty())
        return;
    QueryFileAt(m_pRawfile, strPath, [&](CRawfile* pRawfile) { GetAnalysisTimes(pRawfile, pdStart, pdEnd); });
}

double CMSnData::GetAnalysisResolution(CString strPath) {
    if (strPath.IsEmpty())
        return 0.5;
    double resolution = 0.5;
    QueryFileAt(m_pRawfile, strPath,
                [&](CRawfile* pRawfile) { resolution = GetAnalysisResolution(pRawfile); });
    return resolution;
}
