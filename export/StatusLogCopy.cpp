// The status log of an exported file.
#include "export/StatusLogCopy.h"

#include "engine/MSnData.h"
#include "export/ProvenanceRows.h"
#include "export/StatusLogText.h"
#include "rawfile/rawfile.h"

namespace msnav::exporting {

// Header items and text block share one numbering: the rows take 0 to nRows - 1 and source item j
// takes nRows + j. With 30 rows, source item 2 is item 32, and its text starts at byte 32 * 150 =
// 4800.
bool WriteStatusLogCopy(const CrawDisplaySet* pDisplaySet, CVirtualMS* pStream) {
    if (pStream == nullptr)
        return false;
    CStringArray labels, values;
    BuildProvenanceRows(pDisplaySet, labels, values);
    CVirtualMS* pSource = PlotSourceStream(pDisplaySet);

    CGenericDataHeader header;
    CGenericDataHeader sourceHeader =
        pSource != nullptr ? CGenericDataHeader(pSource->GetStatusLogHeader()) : CGenericDataHeader();
    int nRows = labels.GetSize();
    int nSourceItems = sourceHeader.NumFields();
    // Record 0 may be read only when the run counts at least one.
    bool bSourceRecord = pSource != nullptr && pSource->GetRunHeader().RunHeader().nStatusLogCount >= 1;

    header.NumFields(nRows + nSourceItems);
    for (int k = 0; k < nRows; ++k)
        header.ItemData(k, labels[k], GDT_WCHAR_STRING, kStatusTextLength, 0);
    // Source labels are kept, but each item is declared as text, since StatusLogRecordTexts turns
    // the values into texts.
    if (bSourceRecord)
        for (int j = 0; j < nSourceItems; ++j)
            header.ItemData(nRows + j, sourceHeader[j].Label(), GDT_WCHAR_STRING, kStatusTextLength, 0);
    if (!pStream->WriteStatusLogHeader(&header))
        return false;

    // The block starts zero-filled, so an item that gets no text reads as empty.
    std::vector<unsigned char> block = StatusTextBlock(nRows + nSourceItems);
    for (int k = 0; k < nRows; ++k)
        PutStatusText(block.data() + (std::size_t)k * kStatusTextBytes, values[k]);
    float fTime = 0.0f;
    if (bSourceRecord) {
        CStatusLogRecord record = pSource->GetStatusLog(0);
        fTime = record.fTime;
        std::vector<CString> texts = StatusLogRecordTexts(sourceHeader, record);
        for (int j = 0; j < nSourceItems; ++j)
            PutStatusText(block.data() + (std::size_t)(nRows + j) * kStatusTextBytes, texts[(std::size_t)j]);
    }
    // A non-zero state word gives neither rows nor a source, so the block is empty and its data()
    // may be null; one static byte then gives the write a valid pointer.
    static const unsigned char kNoValues = 0;
    return pStream->WriteStatusLog(fTime, block.empty() ? &kNoValues : block.data());
}

} // namespace msnav::exporting

// The copy has no result of its own; ExportCompositeSpectrum goes through WriteStatusLogCopy, which
// this wraps, so that it can report a failed write.
void CMSnData::CopyStatusLog(CrawDisplaySet* pDisplaySet, CVirtualMS* pStream) {
    (void)msnav::exporting::WriteStatusLogCopy(pDisplaySet, pStream);
}
