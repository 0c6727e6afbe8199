#include "msnspectra/FilterTexts.h"

#include <cwchar>

#include "rawfile/rawfile.h"

namespace msnav::filters {

namespace {

// The raw filter up to, and without, the first occurrence of the mark; nothing when the mark is
// missing or stands at the very start.
CString RawPart(const CString& rawFilter, const wchar_t* mark) {
    if (rawFilter.IsEmpty())
        return CString();
    const int p = rawFilter.Find(mark);
    return p > 0 ? rawFilter.Left(p) : CString();
}

void AppendMassRange(CString& text, double dLowMass, double dHighMass) {
    text.AppendFormat(L" [%.2f-%.2f]", dLowMass, dHighMass);
}

} // namespace

CString RawFilterOf(const CRawScan& scan) {
    return scan.GetFilter(nullptr, nullptr).GetFilterString(-1, -1, 2);
}

CString AverageFilterText(const CString& rawFilter, double dLowMass, double dHighMass) {
    CString text = RawPart(rawFilter, L"[");
    AppendMassRange(text, dLowMass, dHighMass);
    return text;
}

// The head of a raw filter before its "ms" field. The filter of a scan that is itself an exported
// composite already ends its head with the composite mark, which is not written twice: a composite of
// an exported file gets the filter text it was exported with.
CString HeadBeforeOrder(const CString& rawFilter) {
    CString head = RawPart(rawFilter, L"ms");
    for (const wchar_t* mark : {L"TCMP ", L"CMP "}) {
        const int length = (int)std::wcslen(mark);
        if (head.GetLength() >= length && head.Right(length) == mark &&
            (head.GetLength() == length || head[head.GetLength() - length - 1] == L' ')) {
            head = head.Left(head.GetLength() - length);
            break;
        }
    }
    return head;
}

CString CompositeFilterText(const CString& rawFilter, int nOrder, const double* pdMasses, double dLowMass,
                            double dHighMass) {
    CString text = HeadBeforeOrder(rawFilter);
    text.AppendFormat(L"CMP ms%d ", nOrder);
    // The chain holds nine masses, the most that a tree label carries.
    // An order below 2 writes no mass (compared before subtracting, which would overflow at the smallest
    // int).
    const int count = nOrder < 2 ? 0 : nOrder > 10 ? 9 : nOrder - 1;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += L" ";
        text.AppendFormat(L"%.2f", pdMasses[i]);
    }
    AppendMassRange(text, dLowMass, dHighMass);
    return text;
}

CString TotalCompositeFilterText(const CString& rawFilter, double dMass, const ScanIndexEntry* pIndex) {
    CString text = HeadBeforeOrder(rawFilter);
    if (pIndex != nullptr)
        text.AppendFormat(L"TCMP ms2 %.2f [%.2f-%.2f]", dMass, pIndex->dLowMass, pIndex->dHighMass);
    return text;
}

namespace {

// A mark is a one-letter field between blanks. Filters begin with their polarity field ("- c NSI ..."),
// which has no blank before it, so a mark at the very start counts as well: else every negative
// spectrum would be read as positive.
bool HasMark(const CString& text, const wchar_t* mark) {
    return text.Find(mark) >= 0 || std::wcsncmp(text, mark + 1, std::wcslen(mark) - 1) == 0;
}

} // namespace

FilterTextInfo ReadFilterText(const CString& text) {
    FilterTextInfo info;
    info.bNegative = HasMark(text, L" - ");
    info.bProfile = HasMark(text, L" p ");
    const int start = text.Find(L"CMP");
    if (start < 0)
        return info;
    const int end = text.Find(L"[", start);
    const CString part = end >= 0 ? text.Mid(start, end - start) : text.Mid(start);
    double* m = info.dPrecursorMass;
    const int read = std::swscanf(part, L"CMP ms%d %lf %lf %lf %lf %lf %lf %lf %lf %lf", &info.nMSOrder,
                                  &m[0], &m[1], &m[2], &m[3], &m[4], &m[5], &m[6], &m[7], &m[8]);
    info.nMasses = read > 1 ? read - 1 : 0;
    return info;
}

} // namespace msnav::filters
