// The spectra the page asks for: of a tree item, of a processing filter text or of one scan.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "host/MsnSpectrumReport.h"
#include "host/Rebuild.h"
#include "host/view/ViewRun.h"

namespace msnav::host::view {

// The spectrum of a tree item of the session's tree, computed as a desktop host computes the
// selected item's: precursor items give none (ApiError 422).
RebuiltSpectrum ItemSpectrum(RunContext& context, HTREEITEM item, bool normalize);

// The spectrum of a processing filter text, rebuilt against the session's tree. ApiError 404 when
// the text names no item of the tree.
RebuiltSpectrum FilterSpectrum(RunContext& context, const std::string& text, bool normalize);

// One scan of the run by its number; ApiError 404 for a scan the run does not hold.
RebuiltSpectrum ScanSpectrum(RunContext& context, int scan);

// The page's form of a report: the extent, the labels (those of precursor masses marked) and the
// peaks as two columns, m/z and intensity.
nlohmann::json SpectrumJson(const SpectrumReport& report, bool normalized);

} // namespace msnav::host::view
