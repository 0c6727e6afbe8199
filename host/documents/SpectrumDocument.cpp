/*
 * Turns a spectrum report into JSON and any JSON document into text. The ordered type keeps keys
 * as inserted, so the order of the assignments is the order in the output.
 */
#include "host/documents/SpectrumDocument.h"

namespace msnav::host {

nlohmann::ordered_json SpectrumDocument(const SpectrumReport& report) {
    nlohmann::ordered_json json;
    json["item"] = report.item;
    json["run"] = report.run;
    json["kind"] = report.kind;
    json["filter"] = report.filter;
    json["data_type"] = report.profile ? "profile" : "centroid";
    json["scans"] = report.scans;
    json["first_scan"] = report.firstScan;
    json["last_scan"] = report.lastScan;
    json["first_time"] = report.firstTime;
    json["last_time"] = report.lastTime;
    // Set before the loop so that a report without labels gives an empty array; the key would
    // otherwise be missing. The same holds for the peaks below.
    json["labels"] = nlohmann::ordered_json::array();
    for (const ReportLabel& label : report.labels)
        json["labels"].push_back(
            {{"mass", label.mass}, {"intensity", label.intensity}, {"text", label.text}});
    json["peaks"] = nlohmann::ordered_json::array();
    for (const ReportPeak& peak : report.peaks)
        json["peaks"].push_back({peak.mz, peak.intensity});
    return json;
}

std::string DocumentText(const nlohmann::ordered_json& document) {
    return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

} // namespace msnav::host
