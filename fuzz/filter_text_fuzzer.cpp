// Reads arbitrary texts back as spectrum filter texts (what export does), and writes filter texts from
// arbitrary raw filters and numbers, reading each one back. The first 40 bytes (when there are that
// many) give an order and four masses; the rest is the text.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/FuzzSupport.h"
#include "msnspectra/FilterTexts.h"
#include "rawfile/records.h"

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

void CheckReading(const msnav::filters::FilterTextInfo& info) {
    Check(info.nMasses >= 0 && info.nMasses <= 9, "at most nine masses are read");
}

template <typename T> T Take(const std::uint8_t*& data, std::size_t& size) {
    T value{};
    if (size >= sizeof value) {
        std::memcpy(&value, data, sizeof value);
        data += sizeof value;
        size -= sizeof value;
    }
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace msnav::filters;
    const CString whole = fuzzing::WideText(std::string(data, data + size));
    CheckReading(ReadFilterText(whole));

    const std::int32_t order = Take<std::int32_t>(data, size);
    double masses[9] = {};
    for (int i = 0; i < 4; ++i)
        masses[i] = Take<double>(data, size);
    const CString raw = fuzzing::WideText(std::string(data, data + size));

    const CString average = AverageFilterText(raw, masses[0], masses[1]);
    CheckReading(ReadFilterText(average));
    const CString composite = CompositeFilterText(raw, order, masses, masses[2], masses[3]);
    const FilterTextInfo back = ReadFilterText(composite);
    CheckReading(back);
    ScanIndexEntry entry{};
    entry.dLowMass = masses[1];
    entry.dHighMass = masses[2];
    CheckReading(ReadFilterText(TotalCompositeFilterText(raw, masses[0], &entry)));
    CheckReading(ReadFilterText(TotalCompositeFilterText(raw, masses[0], nullptr)));

    // A composite text whose raw part cannot be mistaken for the composite part reads back as written.
    const bool plainRaw = raw.Find(L'C') < 0 && raw.Find(L'[') < 0;
    if (plainRaw && order >= 2 && order <= 5) {
        Check(back.nMSOrder == order, "the order reads back");
        for (int i = 0; i < order - 1; ++i)
            if (std::isfinite(masses[i]) && std::fabs(masses[i]) < 1e9)
                Check(std::fabs(back.dPrecursorMass[i] - masses[i]) <= 0.0051, "a mass reads back");
    }
    return 0;
}
