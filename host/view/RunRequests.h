// The requests about one run, done on the run's thread: each takes the request's parameters and gives
// back what the response carries.
#pragma once

#include <httplib.h>
#include <string>

#include "host/view/ViewRun.h"

namespace msnav::host::view {

struct Reply {
    std::string body;
    std::string contentType = "application/json";
    std::string fileName; // set for a download
};

// What the page shows of a run: its name, state and, once open, its extent.
Reply RunInfo(RunContext& context, const std::string& id);
// Children of an item (path=, or the top-level items), a page of them (offset=, limit=), or every
// descendant (all=1) up to limit.
Reply RunTree(RunContext& context, const httplib::Request& request);
// The processing filter texts of the tree's analysis.
Reply RunFilters(RunContext& context, const httplib::Request& request);
// The spectrum of path=, item= (a label), filter= (a processing filter text) or scan=; normalize=1.
Reply RunSpectrum(RunContext& context, const httplib::Request& request);
// The composite of path=/item=/filter= (or else the last composite computed) as a one-scan mzML run,
// written through the file at temp.
Reply RunExport(RunContext& context, const httplib::Request& request, const std::string& temp,
                const std::string& runName);
// The printed tree as PDF pages, written through the file at temp.
Reply RunPrint(RunContext& context, const httplib::Request& request, const std::string& temp,
               const std::string& runName);

} // namespace msnav::host::view
