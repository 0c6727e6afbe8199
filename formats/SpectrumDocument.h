// The JSON document of one spectrum report, shared by spectrum --format json, the viewer and the
// Python module (docs/schemas/spectrum.json describes it).
#pragma once

#include <nlohmann/json.hpp>

#include "session/MsnSpectrumReport.h"

namespace msnav::formats {

using namespace session;

// item, run, kind, filter, data_type ("centroid" or "profile"), scans, first_scan, last_scan,
// first_time and last_time (minutes, every digit of the double), ms_level, polarity ("positive",
// "negative" or null where the member scans differ), precursors (first stage first: mz with every digit
// the run gives, charge, activation and energy, each null where not known or the member scans
// disagree), member_scans, native_ids (of the member scans, in their order), labels (objects with mass,
// intensity, text) and peaks ([m/z, intensity] pairs).
nlohmann::ordered_json SpectrumDocument(const SpectrumReport& report);

// A document as text: two-blank indents and a final line feed. Invalid UTF-8 is replaced rather than
// thrown on (run paths are bytes).
std::string DocumentText(const nlohmann::ordered_json& document);

} // namespace msnav::formats
