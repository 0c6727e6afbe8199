// The type-code table of status-log values, and the UTF-16 text items of the exported status log.
#include "export/StatusLogText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "rawfile/rawfile.h"

namespace msnav::exporting {

namespace {

template <class T> T ReadValue(const unsigned char* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// Widens one byte as the character of that code (Latin-1).
CString ByteAsCharacter(unsigned char byte) {
    CString text;
    if (byte != 0)
        text += (wchar_t)byte;
    return text;
}

// Precisions outside 0 to 20 say nothing sensible about a printed number (and a negative one would
// make a malformed format), so they are kept inside that range.
CString NumberText(double value, int nPrecision) {
    CString format;
    format.Format(L"%%.%df", std::clamp(nPrecision, 0, 20));
    CString text;
    text.Format(format, value);
    return text;
}

CString NarrowStringText(const unsigned char* p, int nLength) {
    CString text;
    for (int i = 0; i < nLength && p[i] != 0; ++i)
        text += (wchar_t)p[i];
    return text;
}

CString WideStringText(const unsigned char* p, int nLength) {
    CString text;
    for (int i = 0; i < nLength; ++i) {
        char16_t unit = ReadValue<char16_t>(p + 2 * i);
        if (unit == 0)
            break;
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < nLength) {
            char16_t low = ReadValue<char16_t>(p + 2 * (i + 1));
            if (low >= 0xDC00 && low < 0xE000) {
                text += (wchar_t)(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        text += (wchar_t)unit;
    }
    return text;
}

} // namespace

std::size_t StatusLogValueSize(int nType, int nLengthOrPrecision) {
    std::size_t nLength = nLengthOrPrecision > 0 ? (std::size_t)nLengthOrPrecision : 0;
    switch (nType) {
    case GDT_CHAR:
    case GDT_TRUEFALSE:
    case GDT_YESNO:
    case GDT_ONOFF:
    case GDT_UCHAR:
        return 1;
    case GDT_SHORT:
    case GDT_USHORT:
        return 2;
    case GDT_LONG:
    case GDT_ULONG:
    case GDT_FLOAT:
        return 4;
    case GDT_DOUBLE:
        return 8;
    case GDT_CHAR_STRING:
        return nLength;
    case GDT_WCHAR_STRING:
        return 2 * nLength;
    default: // GDT_EMPTY and codes outside the table
        return 0;
    }
}

CString StatusLogValueText(int nType, int nLengthOrPrecision, const unsigned char* pValue) {
    CString text;
    switch (nType) {
    case GDT_CHAR:
    case GDT_UCHAR:
        return ByteAsCharacter(pValue[0]);
    case GDT_TRUEFALSE:
        return pValue[0] != 0 ? L"TRUE" : L"FALSE";
    case GDT_YESNO:
        return pValue[0] != 0 ? L"YES" : L"NO";
    case GDT_ONOFF:
        return pValue[0] != 0 ? L"ON" : L"OFF";
    case GDT_SHORT:
        text.Format(L"%d", (int)ReadValue<std::int16_t>(pValue));
        return text;
    case GDT_USHORT:
        text.Format(L"%d", (int)ReadValue<std::uint16_t>(pValue));
        return text;
    case GDT_LONG:
    case GDT_ULONG: // printed as signed: the largest unsigned value reads -1
        text.Format(L"%d", (int)ReadValue<std::int32_t>(pValue));
        return text;
    case GDT_FLOAT:
        return NumberText(ReadValue<float>(pValue), nLengthOrPrecision);
    case GDT_DOUBLE:
        return NumberText(ReadValue<double>(pValue), nLengthOrPrecision);
    case GDT_CHAR_STRING:
        return NarrowStringText(pValue, nLengthOrPrecision);
    case GDT_WCHAR_STRING:
        return WideStringText(pValue, nLengthOrPrecision);
    default:
        return text;
    }
}

std::vector<CString> StatusLogRecordTexts(const CGenericDataHeader& header, const CStatusLogRecord& record) {
    int nItems = header.NumFields();
    std::vector<CString> texts((std::size_t)std::max(nItems, 0));
    std::size_t nOffset = 0;
    for (int j = 0; j < nItems; ++j) {
        const CGenericDataItem& item = header[j];
        std::size_t nSize = StatusLogValueSize(item.DataType(), item.StringLengthOrPrecision());
        if (nSize > record.values.size() - nOffset)
            break; // the record ends before this value: it and every later one stay empty
        texts[(std::size_t)j] = StatusLogValueText(item.DataType(), item.StringLengthOrPrecision(),
                                                   record.values.data() + nOffset);
        nOffset += nSize;
    }
    return texts;
}

void PutStatusText(unsigned char* pItem, const CString& text) {
    std::u16string units;
    for (int i = 0; i < text.GetLength(); ++i) {
        std::uint32_t ch = (std::uint32_t)text[i];
        if (ch >= 0x10000 && ch <= 0x10FFFF) {
            ch -= 0x10000;
            units += (char16_t)(0xD800 + (ch >> 10));
            units += (char16_t)(0xDC00 + (ch & 0x3FF));
        } else {
            units += (char16_t)ch;
        }
    }
    std::size_t nKeep = std::min(units.size(), (std::size_t)kStatusTextLength - 1);
    if (nKeep > 0 && nKeep < units.size() && units[nKeep - 1] >= 0xD800 && units[nKeep - 1] < 0xDC00)
        --nKeep; // do not leave half of a pair behind
    std::memset(pItem, 0, kStatusTextBytes);
    std::memcpy(pItem, units.data(), nKeep * 2);
}

std::vector<unsigned char> StatusTextBlock(int nItems) {
    return std::vector<unsigned char>((std::size_t)std::max(nItems, 0) * kStatusTextBytes, 0);
}

} // namespace msnav::exporting
