// What the spectrum computations read of a scan's index entry, and the retention-time window test.
#pragma once

#include "engine/MSnTypes.h"

class CRawScan;

namespace msnav::spectra {

// A record for a new series of computations: running minima at 1000000, maxima and count at 0, and
// the window as given (its limits matter only when it is used).
MSnParameters FreshParameters(bool bUseWindow, double dWindowStart = 0.0, double dWindowEnd = 0.0);

// A scan passes when the window is off, or when its time lies strictly inside the window. A scan
// without an index entry has no known time, so an active window excludes it.
bool PassesWindow(const CRawScan& scan, const MSnParameters& parameters);

// Merges a scan's times, scan number and mass limits into the running extent (not the count).
void MergeExtent(const CRawScan& scan, MSnParameters& parameters);

} // namespace msnav::spectra
