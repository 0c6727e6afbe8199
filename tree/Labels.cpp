#include "tree/Labels.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cwchar>

namespace msnav::labels {

namespace {

// "%.2f" of any double fits: 309 integer digits at most, the sign, the point and two decimals.
constexpr int kMassChars = 320;

// The narrow "%.2f" text of the value, as printf prints it (to_chars with a precision is specified so);
// its length.
int MassText(double value, char (&text)[kMassChars]) {
    const auto result = std::to_chars(text, text + kMassChars, value, std::chars_format::fixed, 2);
    return result.ec == std::errc() ? (int)(result.ptr - text) : 0;
}

void AppendNarrow(CString& text, const char* begin, int length) {
    wchar_t wide[kMassChars + 1];
    for (int i = 0; i < length; ++i)
        wide[i] = (wchar_t)(unsigned char)begin[i];
    wide[length] = L'\0';
    text += wide;
}

} // namespace

CString MassList(const double* masses, int count) {
    CString list;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            list += L',';
        AppendMass(list, masses[i]);
    }
    return list;
}

int PrecursorItemData(double mass) {
    // The test is written so that NaN fails it too.
    if (!(mass > (double)INT32_MIN - 1.0 && mass < (double)INT32_MAX + 1.0))
        return 0;
    return (int)mass;
}

void AppendNumber(CString& text, int value) {
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    AppendNarrow(text, digits, (int)(result.ptr - digits));
}

void AppendMass(CString& text, double value) {
    char digits[kMassChars];
    const int length = MassText(value, digits);
    if (length > 0 && std::isfinite(value)) {
        AppendNarrow(text, digits, length);
        return;
    }
    // NaN and the infinities: as the printf of the run-time library spells them.
    text.AppendFormat(kMassFormat, value);
}

CString PrecursorLabel(int order, double mass) {
    CString label(L"MS");
    AppendNumber(label, order);
    label += L" precursor ";
    AppendMass(label, mass);
    return label;
}

CString ScanLabel(int scan, double time) {
    CString label;
    AppendNumber(label, scan);
    label += L" at ";
    AppendMass(label, time);
    label += L" mins";
    return label;
}

double ReadBackMass(double mass) {
    char digits[kMassChars];
    const int length = std::isfinite(mass) ? MassText(mass, digits) : 0;
    // Up to 15 digits the text is an integer n of hundredths, held exactly by a double, and n / 100
    // divided in double precision is the double nearest to the text, as reading it gives.
    const bool negative = length > 0 && digits[0] == '-';
    if (length > 3 && length - 1 - (negative ? 1 : 0) <= 15) {
        long long hundredths = 0;
        for (int i = negative ? 1 : 0; i < length; ++i)
            if (digits[i] != '.')
                hundredths = hundredths * 10 + (digits[i] - '0');
        const double value = (double)hundredths / 100.0;
        return negative ? -value : value;
    }
    double value = 0.0;
    if (length > 0 && std::from_chars(digits, digits + length, value).ec == std::errc())
        return value;
    // Not a plain decimal: read back as the label readers do.
    CString text;
    text.AppendFormat(kMassFormat, mass);
    std::swscanf(text, L"%lf", &value);
    return value;
}

} // namespace msnav::labels
