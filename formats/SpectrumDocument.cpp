/*
 * Builds the JSON form of a spectrum report and turns it into text. The ordered JSON type keeps
 * keys in the order they are first assigned, so the sequence of assignments is the layout of the
 * document. Values the report does not know are written as null, so their keys are still present.
 */
#include "formats/SpectrumDocument.h"

#include <cmath>

namespace msnav::formats {

using namespace session;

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
    const SpectrumFacts& facts = report.facts;
    json["ms_level"] = facts.msLevel;
    json["polarity"] =
        facts.polarity.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(facts.polarity);
    // Set to an array before the loop so that a spectrum without precursors gives [] and not null;
    // labels and peaks do the same.
    json["precursors"] = nlohmann::ordered_json::array();
    for (const StageFacts& stage : facts.precursors) {
        nlohmann::ordered_json one;
        one["mz"] =
            std::isfinite(stage.mz) ? nlohmann::ordered_json(stage.mz) : nlohmann::ordered_json(nullptr);
        // A charge of zero or below counts as unknown.
        one["charge"] =
            stage.charge > 0 ? nlohmann::ordered_json(stage.charge) : nlohmann::ordered_json(nullptr);
        one["activation"] = stage.activation.empty() ? nlohmann::ordered_json(nullptr)
                                                     : nlohmann::ordered_json(stage.activation);
        // Energies the run does not give read as 0.
        one["energy"] = std::isfinite(stage.energy) && stage.energy > 0.0
                            ? nlohmann::ordered_json(stage.energy)
                            : nlohmann::ordered_json(nullptr);
        json["precursors"].push_back(std::move(one));
    }
    json["member_scans"] = report.members.scans;
    json["native_ids"] = facts.nativeIds;
    json["labels"] = nlohmann::ordered_json::array();
    // Braced pairs that each start with a text become an object, whereas the two bare numbers of a
    // peak below become an array.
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

} // namespace msnav::formats
