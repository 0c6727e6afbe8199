// The status log of a run read from mzML (the convention is described in mapping/run_data.h).
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "mapping/spectrum_header.h"

namespace msnav::rawfile {
namespace {

// Gathers the status log source while the spectra pass through Note, then BuildStatusLog turns it
// into one header and one packed record. Every item adds a header field and its bytes in the same
// step, so field order and sizes alone locate a value in the record. Note moves texts out of the
// spectrum, so whatever else needs them must read them first.
constexpr int kTextLength = 75; // characters of a text item, the terminating zero included

// A code point above 0xFFFF is split into two units: U+1F600 less 0x10000 is 0xF600, giving 0xD83D
// and 0xDE00.
void AppendText(std::vector<unsigned char>& bytes, const std::string& utf8) {
    std::vector<std::uint16_t> units;
    const CString text(utf8.c_str()); // kept alive for the loop
    for (wchar_t wc : text.str()) {
        unsigned cp = (unsigned)wc;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            units.push_back((std::uint16_t)(0xD800 + (cp >> 10)));
            units.push_back((std::uint16_t)(0xDC00 + (cp & 0x3FF)));
        } else {
            units.push_back((std::uint16_t)cp);
        }
    }
    // 74 code units at most, and never half of a surrogate pair.
    std::size_t n = std::min<std::size_t>(units.size(), kTextLength - 1);
    // The second test limits this to truncated texts: if unit 74 is a high surrogate whose partner
    // was cut off, 73 units remain.
    if (n > 0 && n < units.size() && units[n - 1] >= 0xD800 && units[n - 1] < 0xDC00)
        --n;
    std::size_t start = bytes.size();
    // Each text takes 150 bytes whatever its length; the zero fill supplies both padding and
    // terminator.
    bytes.resize(start + 2 * kTextLength, 0);
    for (std::size_t i = 0; i < n; ++i) {
        bytes[start + 2 * i] = (unsigned char)(units[i] & 0xFF);
        bytes[start + 2 * i + 1] = (unsigned char)(units[i] >> 8);
    }
}

template <typename T> void AppendValue(std::vector<unsigned char>& bytes, T value) {
    std::size_t start = bytes.size();
    bytes.resize(start + sizeof(T));
    // Values are packed without padding, so a double after one 32-bit integer starts at offset 4;
    // memcpy copes with the misalignment.
    std::memcpy(bytes.data() + start, &value, sizeof(T));
}

bool ParseLong(const std::string& text, long& value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text.c_str(), &end, 10);
    // The explicit range matters where long has 64 bits: "3000000000" is refused here and becomes
    // a double.
    return *end == '\0' && errno == 0 && value >= INT32_MIN && value <= INT32_MAX;
}

bool ParseDouble(const std::string& text, double& value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // "nan", "inf" and overflowing numbers such as "1e999" parse but are not finite, so they stay
    // text.
    return *end == '\0' && Known(value);
}

void AddItem(CGenericDataHeader& header, const std::string& label, eGenericDataTypes type, int length) {
    int index = header.NumFields();
    header.NumFields(index + 1);
    header.ItemData(index, CString(label.c_str()), type, length, 0);
}

} // namespace

void StatusLogSource::Note(SpectrumHeader& spectrum, bool first) {
    if (first) {
        hasSpectra = true;
        firstParams = std::move(spectrum.params);
        firstMinutes = spectrum.minutes;
    }
    // Independent of first: a later spectrum may supply the entry, and once one has, others are
    // ignored.
    if (!written && spectrum.hasStatusLogEntry) {
        written = true;
        items = std::move(spectrum.statusLogItems);
        itemsTime = spectrum.statusLogTime;
        writtenMinutes = spectrum.minutes;
    }
}

void BuildStatusLog(const StatusLogSource& source, RunData& run) {
    if (!source.hasSpectra)
        return;
    CStatusLogRecord record;
    record.bValid = true;
    if (source.written) {
        // A run this library wrote: text items, labels and texts as stored.
        for (const Param& item : source.items) {
            AddItem(run.statusLogHeader, item.first, GDT_WCHAR_STRING, kTextLength);
            AppendText(record.values, item.second);
        }
        record.fTime = (float)(Known(source.itemsTime) ? source.itemsTime : source.writtenMinutes);
    } else {
        // Another run: the first spectrum's scalar parameters, typed by their values.
        for (const Param& param : source.firstParams) {
            long integer;
            double real;
            // Integers must be tried first, since ParseDouble accepts "12" too.
            if (ParseLong(param.second, integer)) {
                AddItem(run.statusLogHeader, param.first, GDT_LONG, 0);
                AppendValue<std::int32_t>(record.values, (std::int32_t)integer);
            } else if (ParseDouble(param.second, real)) {
                AddItem(run.statusLogHeader, param.first, GDT_DOUBLE, 4);
                AppendValue<double>(record.values, real);
            } else {
                AddItem(run.statusLogHeader, param.first, GDT_WCHAR_STRING, kTextLength);
                AppendText(record.values, param.second);
            }
        }
        record.fTime = (float)source.firstMinutes;
        // Unlike here, a written entry without items still yields a record.
        if (source.firstParams.empty())
            return;
    }
    run.statusLog.push_back(std::move(record));
}

} // namespace msnav::rawfile
