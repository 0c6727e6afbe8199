#include "session/search/SearchQueries.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include "search/Preprocess.h"
#include "search/RecordFields.h"
#include "session/HostError.h"

namespace msnav::session {
namespace {

// Half the last decimal of a label's precursor, and a hair for the mass written in the label.
constexpr double kLabelRounding = 0.006;

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The MS order and precursors of a scan's filter string: "+ c NSI Full ms3 445.12@cid35.00
// 300.10@cid35.00 [80.00-1000.00]" gives 3 and {445.12, 300.10}.
bool ChainOfFilter(const std::string& filter, int& level, std::vector<double>& chain) {
    std::istringstream words(filter);
    std::string word;
    while (words >> word) {
        if (word == "ms") {
            level = 1;
            return true;
        }
        if (word.size() < 3 || word.compare(0, 2, "ms") != 0)
            continue;
        const std::optional<double> n = search::fields::Number(word.substr(2));
        if (!n || *n < 1 || *n > 100 || *n != std::floor(*n))
            continue;
        level = (int)*n;
        chain.clear();
        while (words >> word && word.front() != '[') {
            const std::optional<double> mz = search::fields::LeadingNumber(word.substr(0, word.find('@')));
            if (!mz)
                return false;
            chain.push_back(*mz);
        }
        return level == 1 || (int)chain.size() == level - 1;
    }
    return false;
}

// Whether the run's precursors were measured by accurate-mass analyzers only (orbital traps, FT-ICR
// cells, time-of-flight): then a precursor label's peak is the stage's exact precursor, where on a
// unit-resolution run it is any peak within half a mass unit.
bool AccurateMassRun(RunSession& session) {
    const RawfileResolutionBasis basis = session.Run().Stream()->GetResolutionBasis();
    return basis.accurateMassScans > 0 && basis.unitResolutionScans == 0;
}

RunQuery FromReport(const SpectrumReport& report, const std::string& label, int level,
                    std::vector<double> chain, bool exactLabels) {
    RunQuery query;
    query.label = label;
    query.kind = report.kind;
    query.query.msLevel = level;
    query.query.chain = std::move(chain);
    std::vector<search::Peak> peaks;
    for (const ReportPeak& peak : report.peaks)
        peaks.push_back({peak.mz, peak.intensity});
    if (report.profile) {
        query.query.peaks = search::CentroidProfile(peaks);
        query.centroided = true;
    } else {
        query.query.peaks = std::move(peaks);
    }
    // On an accurate-mass run the precursor labels of a composite ("PM MS2" ...) sit on the peak at each
    // stage's exact precursor: those masses replace the item label's two decimals, where they round to
    // them.
    for (const ReportLabel& label : exactLabels ? report.labels : std::vector<ReportLabel>()) {
        int stage = 0;
        char rest = 0;
        if (std::sscanf(label.text.c_str(), "PM MS%d%c", &stage, &rest) != 1 || stage < 2)
            continue;
        const std::size_t at = (std::size_t)stage - 2;
        if (at < query.query.chain.size() && std::fabs(label.mass - query.query.chain[at]) <= kLabelRounding)
            // Five decimals (0.05 ppm at m/z 200) drop the sums' last-bit noise.
            query.query.chain[at] = std::round(label.mass * 1e5) / 1e5;
    }
    // The member scans' own precursors, every digit the run gives, where they round to the label's
    // masses (the library records msnav writes carry the same), and the first stage's charge where the
    // members agree on one: the charge a library record gives is its precursor's.
    const std::vector<StageFacts>& stages = report.facts.precursors;
    for (std::size_t at = 0; at < query.query.chain.size() && at < stages.size(); ++at)
        if (std::isfinite(stages[at].mz) &&
            std::fabs(stages[at].mz - query.query.chain[at]) <= kLabelRounding)
            query.query.chain[at] = stages[at].mz;
    if (!stages.empty() && stages.front().charge > 0)
        query.query.charge = stages.front().charge;
    if (!report.filter.empty())
        query.query.polarity = report.filter[0] == '+' ? 1 : report.filter[0] == '-' ? -1 : 0;
    return query;
}

std::string KindOfLabel(const std::string& label) {
    if (StartsWith(label, "Composite spectrum "))
        return "composite";
    if (StartsWith(label, "Total composite spectrum "))
        return "total";
    if (StartsWith(label, "Average spectrum "))
        return "average";
    if (StartsWith(label, "Single spectrum "))
        return "single";
    int scan = 0;
    char rest = 0;
    if (std::sscanf(label.c_str(), "%d at %*f min%c", &scan, &rest) == 2)
        return "single";
    return "";
}

} // namespace

QueryKinds ParseQueryKinds(const std::string& text) {
    QueryKinds kinds{false, false, false, false};
    std::istringstream parts(text);
    std::string part;
    bool any = false;
    while (std::getline(parts, part, ',')) {
        any = true;
        if (part == "composite")
            kinds.composite = true;
        else if (part == "total")
            kinds.total = true;
        else if (part == "average")
            kinds.average = true;
        else if (part == "single")
            kinds.single = true;
        else if (part == "all")
            kinds = {true, true, true, true};
        else
            throw UsageError("--kind " + Quoted(part) +
                             " is not a kind of spectrum (composite, total, average, single or all)");
    }
    if (!any)
        throw UsageError("--kind is empty (composite, total, average, single or all)");
    return kinds;
}

namespace {

// The query of a rebuilt item. The chain is the label's; an average of two consecutive scans, whose
// label names no masses ("Average spectrum MS2 (x-x)"), has it from its filter text.
RunQuery QueryOfReport(RunSession& session, const SpectrumReport& report, const std::string& label) {
    int level = 0;
    std::vector<double> chain;
    if (!search::fields::ChainOfLabel(report.item, level, chain) &&
        !(KindOfLabel(label) == "average" && ChainOfFilter(report.filter, level, chain) && level > 1))
        throw HostError("item " + Quoted(label) + " of run " + Quoted(session.Path()) +
                        " names no MSn spectrum to search with (a composite, total composite, average or "
                        "single spectrum)");
    return FromReport(report, report.item, level, chain, AccurateMassRun(session));
}

} // namespace

RunQuery QueryOfLabel(RunSession& session, const std::string& label) {
    return QueryOfReport(session, session.SpectrumOfLabel(label), label);
}

RunQuery QueryOfScan(RunSession& session, int scan) {
    const SpectrumReport report = session.SpectrumOfScan(scan);
    int level = 0;
    std::vector<double> chain;
    if (!ChainOfFilter(report.filter, level, chain))
        throw HostError("scan " + std::to_string(scan) + " of run " + Quoted(session.Path()) +
                        " has no precursor chain in its filter " + Quoted(report.filter));
    if (level < 2)
        throw HostError("scan " + std::to_string(scan) + " of run " + Quoted(session.Path()) +
                        " is an MS1 scan: search compares MSn spectra");
    RunQuery query = FromReport(report, "scan " + std::to_string(scan), level, chain, false);
    query.kind = "single";
    return query;
}

std::vector<RunQuery> QueriesOfKinds(RunSession& session, const QueryKinds& kinds) {
    std::vector<std::string> labels;
    if (kinds.single) {
        for (const std::string& label : session.Labels()) {
            const std::string kind = KindOfLabel(label);
            int scan = 0;
            char rest = 0;
            const bool scanItem = std::sscanf(label.c_str(), "%d at %*f min%c", &scan, &rest) == 2;
            if ((kind == "composite" && kinds.composite) || (kind == "total" && kinds.total) ||
                (kind == "average" && kinds.average) || kind == "single" || scanItem)
                labels.push_back(label);
        }
    } else {
        const std::vector<std::string> filters = session.Filters();
        for (const std::string& label : filters) {
            const std::string kind = KindOfLabel(label);
            if ((kind == "composite" && kinds.composite) || (kind == "total" && kinds.total) ||
                (kind == "average" && kinds.average))
                labels.push_back(label);
        }
        // The averages no filter text names: groups of two consecutive scans, all of one label.
        if (kinds.average) {
            const std::set<std::string> listed(filters.begin(), filters.end());
            for (const std::string& label : session.Labels())
                if (KindOfLabel(label) == "average" && listed.count(label) == 0)
                    labels.push_back(label);
        }
    }
    std::vector<RunQuery> queries;
    // A label several items share opens each item by its own place: the nth time it comes, the nth item.
    std::map<std::string, std::size_t> seen;
    for (const std::string& label : labels) {
        if (KindOfLabel(label) == "average") {
            const std::vector<std::string> paths = session.TreePathsOfLabel(label);
            const std::size_t nth = seen[label]++;
            if (paths.size() > 1 && nth < paths.size()) {
                queries.push_back(
                    QueryOfReport(session, session.SpectrumOfPath(TreeView::ByMass, paths[nth]), label));
                continue;
            }
        }
        // A scan item, "7 at 13.19 mins": the scan by its number, under its own label.
        int scan = 0;
        char rest = 0;
        if (std::sscanf(label.c_str(), "%d at %*f min%c", &scan, &rest) == 2) {
            RunQuery query = QueryOfScan(session, scan);
            query.label = label;
            queries.push_back(std::move(query));
        } else {
            queries.push_back(QueryOfLabel(session, label));
        }
    }
    return queries;
}

std::vector<RunTreeQuery> TreeQueries(RunSession& session, const std::string& onlyItem) {
    // Average items by their first precursor as the label writes it ("523.28").
    std::map<std::string, std::vector<std::pair<int, std::string>>> byPrecursor;
    std::vector<std::string> order;
    for (const std::string& label : session.Filters()) {
        if (KindOfLabel(label) != "average")
            continue;
        int level = 0;
        std::vector<double> chain;
        if (!search::fields::ChainOfLabel(label, level, chain))
            continue;
        char first[64];
        std::snprintf(first, sizeof first, "%.2f", chain.front());
        if (!byPrecursor.count(first))
            order.push_back(first);
        byPrecursor[first].push_back({level, label});
    }
    std::string only;
    if (!onlyItem.empty()) {
        int level = 0;
        std::vector<double> chain;
        const std::string prefix = "MS2 precursor ";
        if (StartsWith(onlyItem, prefix)) {
            only = onlyItem.substr(prefix.size());
        } else if (search::fields::ChainOfLabel(onlyItem, level, chain)) {
            char first[64];
            std::snprintf(first, sizeof first, "%.2f", chain.front());
            only = first;
        } else {
            throw UsageError(
                "--item " + Quoted(onlyItem) +
                " names no MS2 precursor for --tree (an \"MS2 precursor M\" item or any spectrum "
                "item under it)");
        }
        if (!byPrecursor.count(only))
            throw HostError("run " + Quoted(session.Path()) + " has no MS2 precursor " + only +
                            " with an average spectrum (msnav tree lists them)");
    }
    std::vector<RunTreeQuery> trees;
    for (const std::string& first : order) {
        if (!only.empty() && first != only)
            continue;
        auto& items = byPrecursor[first];
        // The MS2 stage first, then deeper stages in tree order.
        std::stable_sort(items.begin(), items.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        if (items.front().first != 2)
            continue;
        RunTreeQuery tree;
        tree.label = "MS2 precursor " + first;
        for (const auto& [level, label] : items) {
            RunQuery query = QueryOfLabel(session, label);
            tree.tree.stages.push_back(std::move(query.query));
            tree.tree.labels.push_back(label);
        }
        trees.push_back(std::move(tree));
    }
    return trees;
}

} // namespace msnav::session
