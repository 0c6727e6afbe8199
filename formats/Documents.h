// The JSON documents of msnav, built once for every host: the commands' --format json, the viewer's
// web server and the Python module. Each has a JSON Schema in docs/schemas/.
//
//   RunSession session(path, options);                       // open + discovery (RunSession.h)
//   RunSession later(path, options, RunSession::Discovery::WhenNeeded); // discovery on first need
//   TreeDocument(session, TreeView::ByMass, scanItems);       // tree.json
//   FiltersDocument(session);                                 // filters.json
//   SpectrumDocument(session.SpectrumOfLabel(label));         // spectrum.json (SpectrumDocument.h)
//   SpectrumDocument(session.SpectrumOfScan(scan));
//   InfoDocument(SummarizeRun(session.Run()));                // info.json (RunSummary.h)
//   DocumentText(document);                                   // the text the commands print
//   NearestTexts(text, session.Labels()), DidYouMean(...)     // label suggestions (LabelMatch.h)
//
// Documents are nlohmann::ordered_json, so their keys keep the order in which they are listed here.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "afx/treectrl.h"
#include "formats/SpectrumDocument.h"
#include "session/LabelMatch.h"
#include "session/RunSession.h"
#include "session/RunSummary.h"

namespace msnav::formats {

using namespace session;

// One item of a tree document without its children: { label, kind, image, data, scan (scan and single
// spectrum items) }. The viewer lists the children of an item a page at a time with these.
nlohmann::ordered_json TreeItemDocument(const CTreeCtrl& tree, HTREEITEM item, TreeView view);

// { run, view ("mass" or "experiment"), scan_items, items: [ { label, kind, image, data, scan (scan and
// single spectrum items), path (the item's place, positions joined by dots, as RunSession::SpectrumOfPath
// reads it), children:
// [...] } ] }, the items in tree order.
nlohmann::ordered_json TreeDocument(const CTreeCtrl& tree, const std::string& run, TreeView view,
                                    bool scanItems);
// The session's tree in that arrangement (scan items are always there in the view by experiment).
nlohmann::ordered_json TreeDocument(RunSession& session, TreeView view, bool scanItems);

// { run, filters: [processing filter texts] }.
nlohmann::ordered_json FiltersDocument(const std::string& run, const std::vector<std::string>& filters);
nlohmann::ordered_json FiltersDocument(RunSession& session);

// { file, size, reader, scans, first_scan, last_scan, scans_by_order: {"1": n, ...}, time_range,
// mass_range, msn_time_range, precursor_range ({low, high} or null), mass_resolution,
// default_tolerance, instrument, acquisition_date (null when the run does not say), software (["name
// version", ...], empty when the run names none) }.
nlohmann::ordered_json InfoDocument(const RunSummary& summary);

} // namespace msnav::formats
