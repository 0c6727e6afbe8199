// The filter texts of computed spectra (average, composite, total composite), and their reader.
//
// Writers take the raw filter of the result spectrum up to a mark, then append their own part:
//   average          R + " [low-high]"                     (R: raw filter before its first "[")
//   composite        R + "CMP ms<n> m1 m2 ... [low-high]"  (R: raw filter before its first "ms")
//   total composite  R + "TCMP ms2 m1 [low-high]"          (low/high of the spectrum's own index entry)
// The reader is what export uses to recover polarity, data type, MS order and precursor chain.
#pragma once

#include "afx/string.h"

class CRawScan;
struct ScanIndexEntry;

namespace msnav::filters {

// The raw-file library's filter text of a spectrum.
CString RawFilterOf(const CRawScan& scan);

CString AverageFilterText(const CString& rawFilter, double dLowMass, double dHighMass);
// masses: the caller's chain, of which the first order - 1 (at most nine) are written.
CString CompositeFilterText(const CString& rawFilter, int nOrder, const double* pdMasses, double dLowMass,
                            double dHighMass);
// Without an index entry only the raw filter part is written.
CString TotalCompositeFilterText(const CString& rawFilter, double dMass, const ScanIndexEntry* pIndex);

// What a filter text says about the spectrum it describes.
struct FilterTextInfo {
    bool bNegative = false; // " - " occurs in the text, or it begins with "- "
    bool bProfile = false;  // " p " occurs in the text, or it begins with "p "
    int nMSOrder = 0;       // as read after "CMP ms"; 0 when nothing was read
    int nMasses = 0;        // precursor masses read, at most nine
    double dPrecursorMass[9] = {};
    // The order and the chain are meant to be used only when the order lies between 2 and 10.
    bool HasChain() const { return nMSOrder >= 2 && nMSOrder <= 10; }
};

// Reads "CMP ms%d %lf %lf ..." from the first "CMP" up to the first "[" after it, and the polarity and
// data-type marks from the whole text.
FilterTextInfo ReadFilterText(const CString& text);

} // namespace msnav::filters
