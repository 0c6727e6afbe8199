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
    m_pRawfile = new CRawfile(strPath, 0);
    if (m_pRawfile->GetOpenError() == 0)
        GetAnalysisMasses(m_pRawfile, pdLow, pdHigh);
    delete m_pRawfile;
    m_pRawfile = nullptr;
}

void CMSnData::GetAnalysisTimes(CString strPath, double* pdStart, double* pdEnd) {
    if (strPath.IsEmpty())
        return;
    m_pRawfile = new CRawfile(strPath, 0);
    if (m_pRawfile->GetOpenError() == 0)
        GetAnalysisTimes(m_pRawfile, pdStart, pdEnd);
    delete m_pRawfile;
    m_pRawfile = nullptr;
}

double CMSnData::GetAnalysisResolution(CString strPath) {
    if (strPath.IsEmpty())
        return 0.5;
    m_pRawfile = new CRawfile(strPath, 0);
    double resolution = m_pRawfile->GetOpenError() == 0 ? GetAnalysisResolution(m_pRawfile) : 0.5;
    delete m_pRawfile;
    m_pRawfile = nullptr;
    return resolution;
}
