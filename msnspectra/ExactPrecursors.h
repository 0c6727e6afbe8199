// The full-precision precursor masses behind a tree item: the labels carry two decimals only, which on
// an accurate-mass run is far from the precursor the scans were taken of.
#pragma once

class CMSnSpectra;
class CVirtualMS;

namespace msnav::spectra {

// The precursor masses the run gives for a scan, first stage first, into pdMasses (at most nMax of
// them); how many were written (0 for no stream, a scan outside the run or an MS1 scan). A member's
// first scan is the first scan of its experiment, and an experiment's masses are those of its first
// scan: these are the masses the experiment record holds.
int ExactChainOfScan(const CVirtualMS* pStream, int nScan, double* pdMasses, int nMax);

// The first scan of a member: an average's first listed scan, else the single spectrum's scan; 0 when
// the list is empty and there is no single scan.
int FirstScanOf(const CMSnSpectra* pList, int nSingleScan);

// The label mass of a member's last stage replaced by the exact one of its first scan, where that scan
// is of the member's MS order; else the label mass as it is.
double ExactLastStageMass(const CVirtualMS* pStream, int nScan, int nOrder, double dLabelMass);

} // namespace msnav::spectra
