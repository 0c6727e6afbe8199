// Turning a packed status-log record into the texts a file stores.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "records/statuslog_sizes.h"
#include "writing/write_data.h"

namespace {

// Turns a packed record into label and text pairs. DecodeStatusLogRecord walks the header's items
// with a running byte offset and passes each value's address to StatusLogValueText, which chooses
// the format by type. Values are packed without regard to alignment, so numbers are copied out
// bytewise instead of being read through a cast pointer.
template <typename T> T Read(const unsigned char* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Each char becomes one wchar_t without decoding, which is enough for the ASCII text of formatted
// numbers.
std::wstring Widen(const std::string& narrow) {
    return std::wstring(narrow.begin(), narrow.end());
}

std::wstring Number(const char* format, auto value) {
    char text[512];
    std::snprintf(text, sizeof text, format, value);
    return Widen(text);
}

// "%.<precision>f" with the precision kept inside 0 to maxPrecision.
std::wstring Fixed(double value, int precision, int maxPrecision) {
    // With the cap of 30 decimals set in DecodeStatusLogRecord, the longest double takes 341
    // characters: a sign, 309 digits, the point and 30 decimals.
    char text[512];
    std::snprintf(text, sizeof text, "%.*f", std::clamp(precision, 0, maxPrecision), value);
    return Widen(text);
}

// UTF-16 code units up to the first zero, as UTF-32; a lone surrogate becomes U+FFFD or stays as it is.
std::wstring FromUtf16(const unsigned char* at, int units, bool replaceLoneSurrogates) {
    std::wstring out;
    for (int i = 0; i < units; ++i) {
        const std::uint16_t u = Read<std::uint16_t>(at + 2 * i);
        if (u == 0)
            break;
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units) {
            const std::uint16_t low = Read<std::uint16_t>(at + 2 * (i + 1));
            if (low >= 0xDC00 && low < 0xE000) {
                // Each surrogate carries 10 bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
                // 0x1F600. The extra increment skips the low half.
                out += (wchar_t)(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        out += (replaceLoneSurrogates && u >= 0xD800 && u < 0xE000) ? L'\uFFFD' : (wchar_t)u;
    }
    return out;
}

} // namespace

std::wstring msnav::rawfile::StatusLogValueText(int type, int lengthOrPrecision, const unsigned char* at,
                                                const StatusLogTextForm& form) {
    // Strings use this value, with negatives taken as 0. Floating-point types pass the original
    // number on as a precision, which Fixed clamps itself.
    const int length = std::max(lengthOrPrecision, 0);
    switch (type) {
    case GDT_CHAR:
    case GDT_UCHAR:
        // A zero character gives an empty text instead of a string holding a zero.
        return at[0] ? std::wstring(1, (wchar_t)at[0]) : std::wstring();
    case GDT_TRUEFALSE:
        return at[0] ? L"TRUE" : L"FALSE";
    case GDT_YESNO:
        return at[0] ? L"YES" : L"NO";
    case GDT_ONOFF:
        return at[0] ? L"ON" : L"OFF";
    case GDT_SHORT:
        return Number("%d", (int)Read<std::int16_t>(at));
    case GDT_USHORT:
        return Number("%d", (int)Read<std::uint16_t>(at));
    case GDT_LONG:
    case GDT_ULONG:
        return Number("%d", Read<std::int32_t>(at));
    case GDT_FLOAT:
        return Fixed(Read<float>(at), lengthOrPrecision, form.maxPrecision);
    case GDT_DOUBLE:
        return Fixed(Read<double>(at), lengthOrPrecision, form.maxPrecision);
    case GDT_CHAR_STRING: {
        // Stops at the first zero, or takes the full length when there is none.
        const unsigned char* end = std::find(at, at + length, 0);
        return std::wstring(at, end);
    }
    case GDT_WCHAR_STRING:
        return FromUtf16(at, length, form.replaceLoneSurrogates);
    default:
        return std::wstring();
    }
}

std::vector<msnav::rawfile::StatusLogText>
msnav::rawfile::DecodeStatusLogRecord(const CGenericDataHeader& header, const unsigned char* record) {
    // Precisions beyond what a double holds add only zeros, so they are capped; the file stores UTF-8,
    // which cannot carry a lone surrogate.
    const StatusLogTextForm form{30, true};
    std::vector<StatusLogText> texts;
    std::size_t offset = 0;
    for (int i = 0; i < header.NumFields(); ++i) {
        const CGenericDataItem& item = header[i];
        // An item of size 0 still yields its label, with an empty text, and does not move the
        // offset: sizes 4, 0 and 8 are read at 0, not at all, and at 4. A wrong size would shift
        // every later value.
        const std::size_t size = StatusLogValueSize(item);
        texts.push_back({item.m_strLabel.str(),
                         size > 0 ? StatusLogValueText(item.m_eType, item.m_nLength, record + offset, form)
                                  : std::wstring()});
        offset += size;
    }
    return texts;
}
