// Writing the last composite spectrum into a new one-scan raw file.
#include <cwchar>
#include <memory>
#include <new>
#include <utility>

#include "engine/MSnData.h"
#include "export/CompositeEvent.h"
#include "export/StatusLogCopy.h"
#include "plot/display.h"
#include "rawfile/rawfile.h"

namespace {

// Both objects are released on every way out; the file object last, as the library wants the stream
// gone before the file is finished. A file object destroyed before OnFinish(0) discards what was
// written: nothing appears at the target path.
struct ExportObjects {
    std::unique_ptr<CRawfile> pFile;
    std::unique_ptr<CVirtualMS> pStream;
};

// Memory that cannot be had for the file or stream object is reported as the class library reports it.
template <class T, class... Args> std::unique_ptr<T> MakeObject(Args&&... args) {
    try {
        return std::make_unique<T>(std::forward<Args>(args)...);
    } catch (const std::bad_alloc&) {
        AfxThrowMemoryException();
    }
}

} // namespace

// Every write call of the raw-file library reports failure, and each result is examined: the export
// stops at the first failure and returns false, and because the library only writes the file when
// it is finished (into a temporary file beside the target, renamed into place), a failed export
// leaves neither a partial file nor a changed one at the target path. The composite's own index
// entry takes the written values (data type, the field at byte 8, the start time) only when the file
// was written.
bool CMSnData::ExportCompositeSpectrum(CString strPath, CrawDisplaySet* pDisplaySet) {
    if (m_pCompositeScan == nullptr)
        return false;
    // A composite computed from no member at all is an empty spectrum without an index entry: there
    // is no scan number, time or mass range to write, so no file is made for it.
    ScanIndexEntry* pCompositeEntry = m_pCompositeScan->GetScanIndexEntry();
    if (pCompositeEntry == nullptr)
        return false;

    ExportObjects objects;
    objects.pFile = MakeObject<CRawfile>(strPath, 1);
    CRawfile& file = *objects.pFile;
    if (file.GetOpenError() != 0 || !file.OnFinish(1))
        return false;
    objects.pStream = MakeObject<CVirtualMS>(file.FileName(), -1, 0);
    CVirtualMS& stream = *objects.pStream;
    if (!file.ReMapViewOfFile())
        return false;

    CScanEvent event;
    int nPeaks = m_pCompositeScan->GetNumPeaks();
    const DataPeak* pPeaks = m_pCompositeScan->GetPeaks();
    ScanIndexEntry entry = *pCompositeEntry;
    if (!stream.WriteInstMassResolution((double)m_fMassTolerance, 0))
        return false;
    entry.nDataType = kDataTypeComposite;
    if (!stream.InitializeScanIndex(1, 2) || !stream.WriteInstData(pPeaks, nPeaks))
        return false;

    msnav::exporting::SetEventFromFilter(m_strCompositeFilter, event);
    // The file says what the composite is: profile or centroid as its peaks are (the filter text's
    // mark is the source instrument's, which a converter may have centroided since), how each stage was
    // activated in the scans it was made from, and its own filter text.
    CVirtualMS* pSource = m_pRawfile != nullptr ? m_pRawfile->GetVirtualMS() : nullptr;
    event.m_cDataType = msnav::exporting::CompositeIsProfile(*m_pCompositeScan, pSource) ? 1 : 0;
    if (pSource != nullptr &&
        !stream.WriteInstrumentModel(
            CString(pSource->GetRunHeader().RunHeader().szInstrumentDescriptor,
                    (int)wcsnlen(pSource->GetRunHeader().RunHeader().szInstrumentDescriptor, 100))))
        return false;
    if (pSource != nullptr)
        msnav::exporting::SetStagesFromSources(*pSource, m_pCompositeScan->GetSourceScans(), event);
    event.NumMassRanges(1);
    double dLow = entry.dLowMass, dHigh = entry.dHighMass;
    msnav::exporting::WidenToFilterRange(m_strCompositeFilter, dLow, dHigh);
    event.Range(0).Set(dLow, dHigh);

    entry.nSegment = -1;
    // Without a display set there is no plot to take a time from; the scan keeps the time of the
    // composite's own entry (its first member scan), which is what the spectrum was made from.
    if (pDisplaySet != nullptr) {
        double dStart = 0.0, dEnd = 0.0;
        pDisplaySet->GetRetentionTimeRange(dStart, dEnd);
        entry.dStartTime = (dEnd + dStart) * 0.5;
    }
    if (!stream.WriteInstScanIndex(entry, event) || !stream.WriteScanFilter(m_strCompositeFilter))
        return false;
    if (!msnav::exporting::WriteStatusLogCopy(pDisplaySet, &stream))
        return false;

    if (!file.ReMapViewOfFile())
        return false;
    objects.pStream.reset();
    if (!file.ReMapViewOfFile())
        return false;
    file.m_nFinishState = 1;
    file.m_nFinishMode = 0;
    bool bFinished = file.OnFinish(0) != FALSE;
    file.m_nFinishState = 0;
    objects.pFile.reset();
    if (bFinished)
        *pCompositeEntry = entry;
    return bFinished;
}

bool CMSnData::ExportCompositeSpectrum(CString strPath) {
    return ExportCompositeSpectrum(strPath, nullptr);
}
