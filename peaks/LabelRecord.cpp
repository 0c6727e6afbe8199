/*
 * Fills a label slot in place and leaves counting it to the caller. Text longer than the slot's
 * buffer is cut, not refused.
 */
#include "peaks/LabelRecord.h"

#include <cwchar>

namespace msnav::peaks {

void FillLabel(stBioPeakInfo& label, double dLowMass, double dMass, double dHighMass, double dIntensity,
               const wchar_t* text) {
    label.dLowMass = dLowMass;
    label.dMass = dMass;
    label.dHighMass = dHighMass;
    label.dIntensity = dIntensity;
    label.dRelativeIntensity = 0.0;
    label.nHostValue1 = 0;
    label.nHostValue2 = 0;
    // Other flag bits already in the slot survive this step.
    label.wFlags = static_cast<std::uint16_t>((label.wFlags & ~(kBioPeakSelected | kBioPeakHighlighted)) |
                                              kBioPeakShowLabel);
    constexpr std::size_t capacity = sizeof(label.szLabel) / sizeof(label.szLabel[0]);
    std::wcsncpy(label.szLabel, text, capacity - 1);
    // wcsncpy writes no terminator when the text fills all the characters it may copy.
    label.szLabel[capacity - 1] = L'\0';
}

} // namespace msnav::peaks
