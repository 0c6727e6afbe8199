// The full-precision precursor masses behind a tree item: the labels carry two decimals only, which on
// an accurate-mass run is far from the precursor the scans were taken of.
#pragma once

class CMSnSpectra;
class CVirtualMS;

namespace msnav::spectra {

// The first scan of a member: an average's first listed scan, else the single spectrum's scan; 0 when
// the list is empty and there is no single scan.
int FirstScanOf(const CMSnSpectra* pList, int nSingleScan);

// Replaces the first nCount label masses of a chain by the precursor masses the run gives for the
// scan, first stage first. A member's first scan is the first scan of its experiment, whose masses the
// experiment record holds. A mass is replaced only where the scan's lies within the tolerance (and the
// label's rounding to two decimals) of the label's: an item that does not stand for the scan's chain
// keeps the masses it names. Nothing changes without a stream, for a scan outside the run, or where the
// scan has fewer stages.
void UseExactMasses(const CVirtualMS* pStream, int nScan, double* pdMasses, int nCount, double dTolerance);

// The label mass of a member's last stage (MS order nOrder), made exact as UseExactMasses does.
double ExactLastStageMass(const CVirtualMS* pStream, int nScan, int nOrder, double dLabelMass,
                          double dTolerance);

} // namespace msnav::spectra
