// The requests about one run, done on the run's thread: each takes the request's parameters and gives
// back what the response carries. The JSON answers are the documents every host shares
// (formats/Documents.h): info, tree items, filters and spectrum.
#pragma once

#include <httplib.h>
#include <string>

#include "formats/FormatTable.h"
#include "host/view/ViewRun.h"
#include "search/SpectralLibrary.h"

namespace msnav::view {

using namespace session;

// JSON answers say their character set. The HTTP library compresses an answer whose type is exactly
// "application/json" whenever the browser offers it, with brotli at its slowest setting: a 30 MB
// answer took 38 s to compress against 0.3 s to send whole over loopback. With the character set
// named the answer goes as it is.
inline constexpr const char* kJsonType = "application/json; charset=utf-8";

struct Reply {
    std::string body;
    std::string contentType = kJsonType;
    std::string fileName; // set for a download
};

// The run's info document.
Reply RunInfo(RunContext& context);
// The run's warnings so far in scan order (damaged scans met at open or while spectra were read): an
// array of {scan, id, message}.
Reply RunWarningList(RunContext& context);
// Children of an item (path=, or the top-level items), a page of them (offset=, limit=), or every
// descendant (all=1) up to limit; the analysis as AnalysisParams reads it.
Reply RunTree(RunContext& context, const httplib::Request& request);
// The processing filter texts of the analysis.
Reply RunFilters(RunContext& context, const httplib::Request& request);
// The spectrum document of path= (an item of the tree the analysis shows), item= (a label), filter= (a
// processing filter text) or scan= (a scan number); normalize=1 for normalised composites.
Reply RunSpectrum(RunContext& context, const httplib::Request& request);
// A chromatogram of the run: kind=tic|bpc|xic (tic when absent); an xic takes mz= and tolerance= (m/z;
// the tree's tolerance when absent).
Reply RunChromatogram(RunContext& context, const httplib::Request& request);
// The scans of the spectrum an item gives (path=, item= or filter=), each with its time and MS order,
// for the marks on a chromatogram: { item, scans: [{scan, time, ms_level}] }.
Reply RunItemScans(RunContext& context, const httplib::Request& request);
// The header of scan= (any MS order), with its neighbours' numbers.
Reply RunScanHeader(RunContext& context, const httplib::Request& request);
// How the hits of a spectrum are asked for: the score and its preprocessing (which the libraries are
// prepared for) and what counts as a hit, each parameter named and checked as msnav search's option of
// the same name (score=, fragment-tolerance=, mz-power=, intensity-power=, precursor-window=,
// top-peaks=, min-intensity=; precursor-tolerance=, top=, min-score=, min-matches=), with its default.
struct HitsParams {
    search::LibraryOptions library;
    search::HitOptions hits;
};
HitsParams ReadHitsParams(const httplib::Request& request);
// The library hits of the spectrum path=, item= or scan= names, as msnav search --format json writes
// them.
Reply RunHits(RunContext& context, const httplib::Request& request, const search::SpectralLibrary& library,
              const HitsParams& params);
// The composite that path=, item= or filter= names in one of the export formats: a one-scan mzML run
// (written through the file at temp) or a spectral-library entry.
Reply RunExport(RunContext& context, const httplib::Request& request, const formats::FormatEntry& format,
                const std::string& temp, const std::string& runName);
// The tree the analysis shows, printed as PDF pages through the file at temp.
Reply RunPrint(RunContext& context, const httplib::Request& request, const std::string& temp,
               const std::string& runName);

} // namespace msnav::view
