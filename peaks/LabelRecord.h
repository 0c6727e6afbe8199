// Filling one peak label: the fields the labelling steps set, the host's own fields left alone.
#pragma once

#include "engine/MSnTypes.h"

namespace msnav::peaks {

// Sets the window, centre, intensity and text of a label, zeroes the library's own fields, clears the
// selection bits and asks for the label to be shown. The host's fields keep what the slot held.
void FillLabel(stBioPeakInfo& label, double dLowMass, double dMass, double dHighMass, double dIntensity,
               const wchar_t* text);

} // namespace msnav::peaks
