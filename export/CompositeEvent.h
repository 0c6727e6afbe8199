// The scan event of an exported composite, read back from the composite's filter text.
#pragma once

#include "afx/string.h"

#include <vector>

class CRawScan;
class CScanEvent;
class CVirtualMS;

namespace msnav::exporting {

// Polarity 0 when the text carries the negative mark " - " (else 1), data type 1 when it carries the
// profile mark " p " (else 0), as the filter-text reader finds them; and when the composite head gives
// an MS order n from 2 to 10, that order with its n - 1 precursor masses as reactions, first stage
// first. Otherwise the event keeps its default order and gets no reactions.
void SetEventFromFilter(const CString& strFilter, CScanEvent& event);

// Whether the composite holds profile data: whether all of its source scans in the run are (a sum of
// profile and centroid scans is peaks); what its own entry says when it has none.
bool CompositeIsProfile(const CRawScan& composite, const CVirtualMS* stream);

// Widens low and high to the mass range "[low-high]" at the end of the filter text, which covers every
// member of the composite (its index entry holds only its first member's).
void WidenToFilterRange(const CString& strFilter, double& low, double& high);

// Each of the event's stages from the source scans of the run that name that stage (those of a higher
// order): the precursor m/z with every digit the run gives (of the first source whose stage rounds to
// the event's two-decimal mass), the charge where all of them agree (else 0, not written), and their
// method and energy where all of them agree, else an empty method or a NaN energy, which the file then
// leaves out. A stage no source names keeps the event's mass and default activation.
void SetStagesFromSources(const CVirtualMS& stream, const std::vector<int>& sourceScans, CScanEvent& event);

} // namespace msnav::exporting
