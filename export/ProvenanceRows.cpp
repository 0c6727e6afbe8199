// The provenance rows: their labels and value formats are fixed texts that readers of exported files
// see, so they must never change (the blanks at the ends of the formats are part of them).
#include "export/ProvenanceRows.h"

#include <cwchar>

#include "plot/display.h"
#include "rawfile/rawfile.h"
#include "util/path.h"

namespace msnav::exporting {

namespace {

// Both arrays are held by reference, so rows go straight into the caller's lists after whatever is
// already there. Every add ends in the two-argument Add, which keeps index k of one list paired
// with index k of the other; WriteStatusLogCopy counts the labels and reads the values by the same
// index.
struct Rows {
    CStringArray& labels;
    CStringArray& values;

    void Add(const wchar_t* label, const CString& value) {
        labels.Add(label);
        values.Add(value);
    }
    // A heading or blank row still gets an empty value. Without it, every later value would sit
    // one row too high against its label.
    void Add(const wchar_t* label) { Add(label, CString()); }
    // The arguments reach a printf-style Format unconverted, so call sites cast them to what the
    // format reads: int for %d, a wide-character pointer for %s.
    template <class... Args> void AddFormat(const wchar_t* label, const wchar_t* format, Args... args) {
        CString value;
        value.Format(format, args...);
        Add(label, value);
    }
};

// A run-header text, read no further than its field even when it lacks its terminating zero.
template <std::size_t N> CString HeaderText(const wchar_t (&field)[N]) {
    // N is deduced from the array itself, so each field brings its own bound. A plain pointer does
    // not match this parameter.
    return CString(field, (int)wcsnlen(field, N));
}

// The order of these calls is the order of the items in the exported header.
void AddRunHeaderRows(Rows& rows, const runheader& header) {
    rows.Add(L"");
    rows.Add(L"Header Information:");
    rows.Add(L"-------------------");
    rows.AddFormat(L"DataSet Id :", L"%d          ", (int)header.nDataSetId);
    rows.AddFormat(L"Instrument Id :", L"%d          ", (int)header.nInstrumentId);
    rows.AddFormat(L"Inlet :", L"%d          ", (int)header.nInlet);
    rows.AddFormat(L"Error Flag :", L"%d          ", (int)header.nErrorFlag);
    rows.AddFormat(L"Sample Volume :", L"%4.2f          ", header.dSampleVolume);
    rows.AddFormat(L"Sample Amount :", L"%4.2f          ", header.dSampleAmount);
    rows.AddFormat(L"Vial Number :", L"%d          ", (int)header.nVialNumber);
    rows.AddFormat(L"Inj. Volume :", L"%4.2f          ", header.dInjectionVolume);
    rows.AddFormat(L"Mass Resolution :", L"%4.2f          ", header.dMassResolution);
    rows.AddFormat(L"Expected Runtime :", L"%4.2f          ", header.dExpectedRunTime);
    rows.AddFormat(L"Tolerance Unit :", L"%d          ", (int)header.nToleranceUnit);
    rows.AddFormat(L"Filter Mass Precision :", L"%d          ", (int)header.nFilterMassPrecision);
    // %-20s pads but does not cut: "abc" gets 17 blanks, and a text of 25 characters stays whole.
    // The temporary CString lives until the end of the statement, so its pointer is still valid
    // inside Format.
    rows.AddFormat(L"Instrument Descriptor :", L"%-20s",
                   (const wchar_t*)HeaderText(header.szInstrumentDescriptor));
    rows.AddFormat(L"Acquisition Date :", L"%-20s", (const wchar_t*)HeaderText(header.szAcquisitionDate));
    rows.AddFormat(L"Operator :", L"%-20s", (const wchar_t*)HeaderText(header.szOperator));
    rows.AddFormat(L"Comment 1:", L"%-20s", (const wchar_t*)HeaderText(header.szComment1));
    rows.AddFormat(L"Comment 2:", L"%-20s", (const wchar_t*)HeaderText(header.szComment2));
    rows.AddFormat(L"Sample Volume Units :", L"%-20s",
                   (const wchar_t*)HeaderText(header.szSampleVolumeUnits));
    rows.AddFormat(L"Sample Amount Units :", L"%-20s",
                   (const wchar_t*)HeaderText(header.szSampleAmountUnits));
    rows.AddFormat(L"Injection Amount Units :", L"%-20s",
                   (const wchar_t*)HeaderText(header.szInjectionAmountUnits));
}

// Equal bounds print as one value, others as a range: 1.5 and 1.5 give "1.50", 1.5 and 2.25 give
// "1.50-2.25", each followed by the format's blanks.
CString SubtractValue(double dStart, double dEnd) {
    CString value;
    // The unrounded values are compared, not their two printed decimals.
    if (dStart == dEnd)
        value.Format(L"%4.2f                ", dStart);
    else
        value.Format(L"%4.2f-%4.2f          ", dStart, dEnd);
    return value;
}

// An unknown unit gives an empty word, so the tolerance row keeps its number and only lacks the
// unit. The results are literals, so nobody frees them.
const wchar_t* ToleranceUnitWord(int nUnit) {
    switch (nUnit) {
    case 0:
        return L"mmu";
    case 1:
        return L"ppm";
    case 2:
        return L"amu";
    default:
        return L"";
    }
}

// The filter text of the scan the user is looking at; empty when the current plot index points at no
// plotted scan.
CString PlottedFilter(CRawScan* const* pPlotted, int nPlotted, int nCurrent) {
    // The index comes from the display separately from the count, so it is checked against both
    // ends before it is used on the array.
    if (nCurrent < 0 || nCurrent >= nPlotted || pPlotted[nCurrent] == nullptr)
        return CString();
    return pPlotted[nCurrent]->GetFilter(nullptr, nullptr).GetFilterString(-1, -1, 2);
}

} // namespace

// BuildProvenanceRows takes the run header from this stream and WriteStatusLogCopy the status log,
// so going through one function keeps both on the same source.
CVirtualMS* PlotSourceStream(const CrawDisplaySet* pDisplaySet) {
    // The null test has to stay first, because the state is read through the same pointer.
    if (pDisplaySet == nullptr || pDisplaySet->GetState() != 0)
        return nullptr;
    const CspecRawDisplay* pDisplay = pDisplaySet->GetSpectrumDisplay();
    CRawScan* plotted[kMaxPlottedScans] = {};
    // Only the count matters here; the array is there because the call fills one.
    if (pDisplay->GetLastPlottedData(plotted) <= 0 || pDisplay->GetDataFile() == nullptr)
        return nullptr;
    return pDisplay->GetDataFile()->GetVirtualMS();
}

void BuildProvenanceRows(const CrawDisplaySet* pDisplaySet, CStringArray& labels, CStringArray& values) {
    Rows rows{labels, values};
    // The null case is handled before the state test, which needs the object.
    if (pDisplaySet == nullptr) {
        rows.Add(kCreatorLabel, kCreatorValue);
        return;
    }
    // This return comes before the creator row is added, so both lists are left just as they were
    // passed in.
    if (pDisplaySet->GetState() != 0)
        return;

    CString strName, strDirectory;
    // This is the display set's own data file, while PlotSourceStream asks the spectrum display
    // for its file. Either can be null without the other, so the file-name rows and the run-header
    // block are guarded separately.
    CRawfile* pDataFile = pDisplaySet->GetDataFile();
    if (pDataFile != nullptr) {
        GetFileName(pDataFile->FileName(), strName);
        GetPathName(pDataFile->FileName(), strDirectory);
    }
    rows.Add(kCreatorLabel, kCreatorValue);

    const stSubtractSettings& subtract = pDisplaySet->GetSubtractSettings();
    const stToleranceSettings* pTolerance = pDisplaySet->GetToleranceSettings();
    // A null settings pointer counts as flag 0. The two lines below read through the pointer only
    // at flag 1, which it can have only when it is not null.
    int nToleranceFlag = pTolerance != nullptr ? pTolerance->nFlag : 0;
    // The stored value and unit count only at flag 1, yet the row is written for any non-zero
    // flag. Flag 1 with 10 and unit 1 gives "10.00 ppm"; flag 2 gives "0.50 mmu".
    double dTolerance = nToleranceFlag == 1 ? pTolerance->dValue : 0.5;
    int nToleranceUnit = nToleranceFlag == 1 ? pTolerance->nUnit : 0;
    const stSmoothingSettings& smoothing = pDisplaySet->GetSmoothingSettings();
    // Smoothing works the same way: flag 1 with 7 points and type 0 gives "7 Boxcar", while flag 2
    // gives "0 Boxcar".
    int nSmoothingPoints = smoothing.nFlag == 1 ? smoothing.nPoints : 0;

    const CspecRawDisplay* pDisplay = pDisplaySet->GetSpectrumDisplay();
    CRawScan* plotted[kMaxPlottedScans] = {};
    int nPlotted = pDisplay->GetLastPlottedData(plotted);
    // The creator row is already in the lists at this point and stays there.
    if (nPlotted <= 0)
        return;

    CVirtualMS* pSource = PlotSourceStream(pDisplaySet);
    int nCurrent = pDisplay->GetCurrentPlot();
    double dStart = 0.0, dEnd = 0.0;
    pDisplaySet->GetRetentionTimeRange(dStart, dEnd);
    int nFirst = 0, nLast = 0;
    pDisplay->GetScanRange(nFirst, nLast);
    int nAveraged = pDisplaySet->GetAveragedScans(nCurrent);

    if (pDataFile != nullptr) {
        rows.AddFormat(L"Source File Name :", L"%s", (const wchar_t*)strName);
        rows.AddFormat(L"Path File Name :", L"%s", (const wchar_t*)strDirectory);
    }
    if (pSource != nullptr)
        AddRunHeaderRows(rows, pSource->GetRunHeader().RunHeader());
    rows.Add(L"");
    rows.Add(L"Extended Information:");
    rows.Add(L"---------------------");
    // A single scan uses only the first scan number and the start time. Scans 10 to 14 averaged as
    // 5 give "# 10-14"; with a count of 1 the row reads "# 10".
    if (nAveraged > 1) {
        rows.AddFormat(L"Scan Number :", L"# %d-%d       ", nFirst, nLast);
        rows.AddFormat(L"Retention Time :", L"%.2f-%.2f     ", dStart, dEnd);
    } else {
        rows.AddFormat(L"Scan Number :", L"# %d          ", nFirst);
        rows.AddFormat(L"Retention Time :", L"%.2f          ", dStart);
    }
    rows.AddFormat(L"Average Scans :", L"%d                ", nAveraged);
    // Each range has its own switch, so the second row can appear without the first.
    if (subtract.nRange1On != 0)
        rows.Add(L"Subtract Settings 1 :", SubtractValue(subtract.dRange1Start, subtract.dRange1End));
    if (subtract.nRange2On != 0)
        rows.Add(L"Subtract Settings 2 :", SubtractValue(subtract.dRange2Start, subtract.dRange2End));
    if (smoothing.nFlag != 0)
        rows.AddFormat(L"Smoothing :", L"%d %s", nSmoothingPoints,
                       smoothing.nType == 0 ? L"Boxcar" : L"Gaussian");
    if (nToleranceFlag != 0)
        rows.AddFormat(L"Tolerance Window :", L"%4.2f %s             ", dTolerance,
                       ToleranceUnitWord(nToleranceUnit));
    // This row is written even when PlottedFilter finds no scan; its value is then empty.
    rows.Add(L"Filter :", PlottedFilter(plotted, nPlotted, nCurrent));
    // These heading rows must stay last, because WriteStatusLogCopy puts the source's own
    // status-log items directly after them.
    rows.Add(L"");
    rows.Add(L"StatusLog Information:");
    rows.Add(L"----------------------");
}

} // namespace msnav::exporting
