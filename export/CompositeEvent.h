// The scan event of an exported composite, read back from the composite's filter text.
#pragma once

#include "afx/string.h"

class CScanEvent;

namespace msnav::exporting {

// Polarity 0 when the text carries the negative mark " - " (else 1), data type 1 when it carries the
// profile mark " p " (else 0), as the filter-text reader finds them; and when the composite head gives
// an MS order n from 2 to 10, that order with its n - 1 precursor masses as reactions, first stage
// first. Otherwise the event keeps its default order and gets no reactions.
void SetEventFromFilter(const CString& strFilter, CScanEvent& event);

} // namespace msnav::exporting
