// Reading back the status log of an exported file, whose every item is a text of 75 UTF-16 units.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

#include "rawfile/rawfile.h"

namespace msnavtest {

// The text of the record's item, up to its first zero; units past the record's end are not read.
inline std::wstring ExportedStatusText(const CStatusLogRecord& record, int item) {
    constexpr std::size_t kUnits = 75;
    std::wstring text;
    for (std::size_t k = 0; k < kUnits && (item * kUnits + k) * 2 + 1 < record.values.size(); ++k) {
        char16_t unit;
        std::memcpy(&unit, record.values.data() + (item * kUnits + k) * 2, 2);
        if (unit == 0)
            break;
        text += (wchar_t)unit;
    }
    return text;
}

} // namespace msnavtest
