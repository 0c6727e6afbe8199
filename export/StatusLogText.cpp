// The type-code table of status-log values, and the UTF-16 text items of the exported status log.
#include "export/StatusLogText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "rawfile/rawfile.h"
#include "rawfile/statuslog_values.h"

namespace msnav::exporting {

std::size_t StatusLogValueSize(int nType, int nLengthOrPrecision) {
    return msnav::rawfile::StatusLogValueSize(nType, nLengthOrPrecision);
}

CString StatusLogValueText(int nType, int nLengthOrPrecision, const unsigned char* pValue) {
    // Precisions outside 0 to 20 say nothing sensible about a printed number. The copy is UTF-16, so
    // a lone surrogate of the source is carried over as it is.
    const msnav::rawfile::StatusLogTextForm form{20, false};
    return CString(msnav::rawfile::StatusLogValueText(nType, nLengthOrPrecision, pValue, form));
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
