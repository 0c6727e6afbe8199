// The precursor chain of each MSn spectrum, first stage first. Runs record it in several ways; in order
// of trust:
//   1. the filter string, when it names every stage: it is the scan event as the instrument wrote it;
//   2. references to parent spectra: a precursor selected from a scan of MS order k is stage k, wherever
//      it stands in the list (converters write MS3+ lists highest stage first as often as lowest first).
//      The stages below come from the chain of the scan named by the highest one, and every other
//      precursor that names a scan is checked against that chain;
//   3. a precursor list with exactly one precursor per stage, ordered by the ms level tags some writers
//      attach (several notches of one stage, as in multi-notch selection, count as that one stage), or
//      in document order when no precursor is tagged;
//   4. the nesting of mzXML scans (real files get it wrong, hence last).
// A chain none of these completes, or one whose references disagree, is never guessed: the spectrum is
// left out of the run with the reason.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string_view>
#include <unordered_map>

#include "mapping/spectrum_header.h"

namespace msnav::rawfile {
namespace {

Stage StageOf(const PrecursorHeader& p) {
    Stage s;
    s.mass = p.Mass();
    s.activation = p.activation;
    s.energy = Known(p.energy) ? p.energy : 0.0;
    s.charge = p.charge;
    return s;
}

bool Complete(const std::vector<Stage>& stages, std::size_t need) {
    return stages.size() == need &&
           std::all_of(stages.begin(), stages.end(), [](const Stage& s) { return Known(s.mass); });
}

// Two records of one stage's mass: isolation targets, selected ions and filter texts (two decimals) of
// one selection differ by rounding and refinement, stages of different selections by far more.
bool SameMass(double a, double b) {
    return std::fabs(a - b) <= std::max(0.05, 2e-5 * std::max(std::fabs(a), std::fabs(b)));
}

std::string MassText(double mass) {
    if (!Known(mass))
        return "no m/z";
    char buf[48];
    std::snprintf(buf, sizeof buf, "m/z %.4f", mass);
    return buf;
}

std::string Nth(std::size_t k) {
    return "precursor " + std::to_string(k + 1);
}

// What a pending chain's resolution gives inside the resolver: the chain or why there is none.
struct Outcome {
    std::vector<Stage> stages;
    std::string problem;
    bool Ok() const { return problem.empty(); }
    static Outcome Fail(std::string why) { return {{}, std::move(why)}; }
};

constexpr const char* kCycle = "the parent references of its precursors form a cycle";

// Resolves the pending chains; a settled chain is asked of the run when a pending one follows a
// reference to it.
class ChainResolver {
public:
    ChainResolver(const std::vector<PendingChain>& pending, const ChainRun& run)
        : m_pending(pending), m_run(run), m_results(pending.size()), m_state(pending.size(), 0) {}

    std::vector<ResolvedChain> All() {
        for (std::size_t k = 0; k < m_pending.size(); ++k)
            ResolveSlot(k);
        std::vector<ResolvedChain> out(m_pending.size());
        for (std::size_t k = 0; k < m_pending.size(); ++k) {
            out[k].stages = std::move(m_results[k].stages);
            out[k].problem = std::move(m_results[k].problem);
        }
        return out;
    }

private:
    int Stages(std::size_t i) const { return m_run.Order(i) - 1; }

    // The slot of spectrum i among the pending, or npos when its chain is settled.
    std::size_t SlotOf(std::size_t i) const {
        auto it = std::lower_bound(m_pending.begin(), m_pending.end(), i,
                                   [](const PendingChain& p, std::size_t index) { return p.index < index; });
        return it != m_pending.end() && it->index == i ? (std::size_t)(it - m_pending.begin())
                                                       : std::string::npos;
    }

    std::string ScanName(std::size_t j) const { return "scan " + std::to_string(m_run.ScanNumber(j)); }

    Outcome Resolve(std::size_t j) {
        if (m_run.LeftOut(j))
            return Outcome::Fail("it names " + ScanName(j) + ", which is left out");
        std::size_t k = SlotOf(j);
        if (k == std::string::npos)
            return {m_run.Settled(j), {}};
        const Outcome& parent = ResolveSlot(k);
        if (parent.Ok())
            return parent;
        if (parent.problem == kCycle)
            return parent;
        return Outcome::Fail("it names " + ScanName(j) + ", whose chain cannot be told");
    }

    const Outcome& ResolveSlot(std::size_t k) {
        if (m_state[k] == 2)
            return m_results[k];
        if (m_state[k] == 1) // a reference cycle: this spectrum's chain is being resolved below us
            return m_cycle;
        m_state[k] = 1;
        Outcome result = Compute(m_pending[k]);
        m_results[k] = std::move(result);
        m_state[k] = 2;
        return m_results[k];
    }

    Outcome Compute(const PendingChain& s) {
        const std::size_t need = (std::size_t)std::max(Stages(s.index), 0);
        if (need == 0)
            return {};
        if (Complete(s.fromFilter, need)) {
            std::vector<Stage> chain = s.fromFilter;
            TakeCharges(chain, s.precursors);
            return {chain, {}};
        }
        // A precursor that names a scan of the run settles the chain, or shows it cannot be told.
        std::vector<Named> named = NamedParents(s, &PrecursorHeader::spectrumRef);
        if (!named.empty())
            return FromReferences(s, need, named);
        std::string listProblem;
        std::vector<Stage> fromList = FromList(s, need, listProblem);
        if (Complete(fromList, need))
            return {fromList, {}};
        std::vector<Named> nesting = NamedParents(s, &PrecursorHeader::nestingRef);
        if (!nesting.empty()) {
            Outcome nested = FromNesting(s, need, nesting);
            if (nested.Ok())
                return nested;
            if (nested.problem == kCycle && listProblem.empty())
                listProblem = kCycle;
        }
        if (!listProblem.empty())
            return Outcome::Fail(listProblem);
        return Outcome::Fail("its precursor chain cannot be told (" + std::to_string(s.precursors.size()) +
                             " precursors for " + std::to_string(need) +
                             " stages, none naming its parent scan)");
    }

    // A precursor and the spectrum its reference names.
    struct Named {
        std::size_t precursor = 0;
        std::size_t scan = 0;
    };

    std::vector<Named> NamedParents(const PendingChain& s, std::string PrecursorHeader::*ref) {
        std::vector<Named> named;
        for (std::size_t k = 0; k < s.precursors.size(); ++k) {
            const std::string& text = s.precursors[k].*ref;
            std::size_t j;
            if (!text.empty() && Lookup(text, j))
                named.push_back({k, j});
        }
        return named;
    }

    // Stage k of each precursor that names a scan of MS order k: the highest named stage gives the chain
    // below it from its scan; stages above it come from ms level tags, or from the one precursor left
    // when one stage is missing. Every named precursor must agree with that chain.
    Outcome FromReferences(const PendingChain& s, std::size_t need, const std::vector<Named>& named) {
        const std::size_t i = s.index;
        const auto& list = s.precursors;
        std::vector<int> stageOf(list.size(), 0); // 0: names no scan
        const Named* top = nullptr;
        for (const Named& n : named) {
            const PrecursorHeader& p = list[n.precursor];
            if (n.scan == i)
                return Outcome::Fail(kCycle);
            const int order = m_run.Order(n.scan);
            if (order < 1 || order > (int)need)
                return Outcome::Fail(Nth(n.precursor) + " names " + ScanName(n.scan) + " of MS order " +
                                     std::to_string(order) + ", not below this scan's " +
                                     std::to_string(need + 1));
            if (p.msLevelTag > 0 && p.msLevelTag != order)
                return Outcome::Fail(Nth(n.precursor) + " is tagged ms level " +
                                     std::to_string(p.msLevelTag) + " but names " + ScanName(n.scan) +
                                     " of MS order " + std::to_string(order));
            stageOf[n.precursor] = order;
            if (!Known(p.Mass()))
                return Outcome::Fail(Nth(n.precursor) + " has no m/z value");
            // The first precursor of a stage is the stage; further ones are notches of it.
            if (!top || order > stageOf[top->precursor])
                top = &n;
        }
        const int topStage = stageOf[top->precursor];
        Outcome base = Resolve(top->scan);
        if (!base.Ok())
            return base;
        if (base.stages.size() + 1 != (std::size_t)topStage)
            return Outcome::Fail("it names " + ScanName(top->scan) + ", whose chain cannot be told");
        std::vector<Stage> chain = std::move(base.stages);
        chain.push_back(StageOf(list[top->precursor]));

        // Stages above the highest named one, from precursors that name no scan.
        std::vector<std::size_t> unnamed;
        for (std::size_t k = 0; k < list.size(); ++k)
            if (stageOf[k] == 0)
                unnamed.push_back(k);
        while (chain.size() < need) {
            const int stage = (int)chain.size() + 1;
            auto tagged = std::find_if(unnamed.begin(), unnamed.end(),
                                       [&](std::size_t k) { return list[k].msLevelTag == stage; });
            std::size_t chosen;
            if (tagged != unnamed.end())
                chosen = *tagged;
            else if (chain.size() + 1 == need && unnamed.size() == 1 && list[unnamed[0]].msLevelTag == 0)
                chosen = unnamed[0];
            else
                return Outcome::Fail("no precursor names an MS" + std::to_string(need) + " scan and stage " +
                                     std::to_string(stage) + " cannot be told");
            if (!Known(list[chosen].Mass()))
                return Outcome::Fail(Nth(chosen) + " has no m/z value");
            chain.push_back(StageOf(list[chosen]));
        }

        // Each named precursor against the chain: its own stage's mass, and its scan's chain below it.
        for (const Named& n : named) {
            const int stage = stageOf[n.precursor];
            const PrecursorHeader& p = list[n.precursor];
            bool first = std::find(stageOf.begin(), stageOf.end(), stage) - stageOf.begin() ==
                         (std::ptrdiff_t)n.precursor;
            if (first && !SameMass(p.Mass(), chain[(std::size_t)stage - 1].mass))
                return Outcome::Fail(Nth(n.precursor) + " (" + MassText(p.Mass()) + ") names " +
                                     ScanName(n.scan) + " of MS order " + std::to_string(stage) +
                                     ", but stage " + std::to_string(stage) + " of the chain is " +
                                     MassText(chain[(std::size_t)stage - 1].mass));
            if (n.scan == top->scan)
                continue;
            Outcome own = Resolve(n.scan);
            if (!own.Ok())
                return own;
            bool agrees = own.stages.size() + 1 == (std::size_t)stage;
            for (std::size_t k = 0; agrees && k < own.stages.size(); ++k)
                agrees = SameMass(own.stages[k].mass, chain[k].mass);
            if (!agrees)
                return Outcome::Fail(Nth(n.precursor) + " names " + ScanName(n.scan) +
                                     ", whose own chain is not the start of this one");
        }
        return {std::move(chain), {}};
    }

    // mzXML nesting: the parent that only the nesting of scans suggests, for the last precursor (the one
    // tagged with the last stage, or untagged, the last in the list).
    Outcome FromNesting(const PendingChain& s, std::size_t need, const std::vector<Named>& nesting) {
        for (const Named& n : nesting) {
            const PrecursorHeader& p = s.precursors[n.precursor];
            bool last = p.msLevelTag > 0 ? p.msLevelTag == (int)need : n.precursor + 1 == s.precursors.size();
            if (!last || n.scan == s.index || m_run.Order(n.scan) != (int)need || !Known(p.Mass()))
                continue;
            Outcome parent = Resolve(n.scan);
            if (!parent.Ok())
                return parent;
            if (parent.stages.size() + 1 != need)
                continue;
            parent.stages.push_back(StageOf(p));
            return parent;
        }
        return Outcome::Fail("no nesting parent");
    }

    // Today's rule for lists that name no scan. problem says why a list of the right shape gives no
    // chain (a precursor without m/z).
    static std::vector<Stage> FromList(const PendingChain& s, std::size_t need, std::string& problem) {
        const auto& list = s.precursors;
        if (list.empty())
            return {};
        bool anyTagged = std::any_of(list.begin(), list.end(), [](auto& p) { return p.msLevelTag > 0; });
        bool allTagged = std::all_of(list.begin(), list.end(), [](auto& p) { return p.msLevelTag > 0; });
        std::vector<Stage> chain;
        auto take = [&](std::size_t k) {
            if (!Known(list[k].Mass()) && problem.empty())
                problem = Nth(k) + " has no m/z value";
            chain.push_back(StageOf(list[k]));
        };
        if (!anyTagged) {
            if (list.size() != need)
                return {}; // which precursor is which stage cannot be told
            for (std::size_t k = 0; k < list.size(); ++k)
                take(k);
            return chain;
        }
        if (!allTagged)
            return {};
        // The first precursor of each ms level is the stage; further ones are notches of it.
        for (std::size_t level = 1; level <= need; ++level) {
            auto it =
                std::find_if(list.begin(), list.end(), [&](auto& p) { return p.msLevelTag == (int)level; });
            if (it == list.end()) {
                problem = "no precursor is tagged ms level " + std::to_string(level);
                break;
            }
            take((std::size_t)(it - list.begin()));
        }
        return chain;
    }

    // The maps from ids and scan numbers to spectra, made when the first reference is followed (many
    // runs have none). The first spectrum with an id or number keeps it.
    void MakeMaps() {
        if (m_mapped)
            return;
        m_mapped = true;
        for (std::size_t i = 0; i < m_run.Count(); ++i) {
            m_byId.emplace(m_run.Id(i), i);
            m_byNumber.emplace(m_run.ScanNumber(i), i);
        }
    }

    bool Lookup(const std::string& ref, std::size_t& index) {
        MakeMaps();
        auto byId = m_byId.find(std::string_view(ref));
        if (byId != m_byId.end()) {
            index = byId->second;
            return true;
        }
        // A bare scan number, or a native id of another shape naming the scan.
        long number = ScanNumberFromId(ref);
        if (number < 0) {
            char* end = nullptr;
            number = std::strtol(ref.c_str(), &end, 10);
            if (end == ref.c_str() || *end != '\0')
                return false;
        }
        auto byNumber = m_byNumber.find(number);
        if (byNumber == m_byNumber.end())
            return false;
        index = byNumber->second;
        return true;
    }

    const std::vector<PendingChain>& m_pending;
    const ChainRun& m_run;
    std::vector<Outcome> m_results; // by pending slot
    std::vector<char> m_state;      // 0 not seen, 1 being resolved, 2 done
    std::unordered_map<std::string_view, std::size_t> m_byId;
    std::unordered_map<long, std::size_t> m_byNumber;
    bool m_mapped = false;
    const Outcome m_cycle = Outcome::Fail(kCycle);
};

} // namespace

bool SettledByFilter(int msOrder, const std::vector<Stage>& fromFilter) {
    const std::size_t need = msOrder > 1 ? (std::size_t)(msOrder - 1) : 0;
    if (need == 0)
        return true;
    return Complete(fromFilter, need);
}

std::vector<ResolvedChain> ResolvePending(const std::vector<PendingChain>& pending, const ChainRun& run) {
    return ChainResolver(pending, run).All();
}

} // namespace msnav::rawfile

namespace msnav::rawfile {

int ChargeOf(double value) {
    const double magnitude = std::fabs(value);
    if (!Known(value) || magnitude < 1.0 || magnitude > 1000.0 || magnitude != std::floor(magnitude))
        return 0;
    return (int)magnitude;
}

void TakeCharges(std::vector<Stage>& stages, const std::vector<PrecursorHeader>& precursors) {
    for (Stage& stage : stages)
        for (const PrecursorHeader& p : precursors)
            if (Known(p.Mass()) && SameMass(p.Mass(), stage.mass)) {
                stage.charge = p.charge;
                break;
            }
}

} // namespace msnav::rawfile
