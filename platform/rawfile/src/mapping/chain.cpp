// The precursor chain of each MSn spectrum, first stage first. Runs record it in several ways; in order
// of trust:
//   1. the filter string, when it names every stage: it is the scan event as the instrument wrote it;
//   2. references to parent spectra, followed up to the MS1 spectrum;
//   3. a precursor list with exactly one precursor per stage, ordered by the ms level tags some writers
//      attach (several notches of one stage, as in multi-notch selection, count as that one stage), or
//      in document order when no precursor is tagged.
//   4. the nesting of mzXML scans (real files get it wrong, hence last).
// A chain none of these completes is left short with the stages known from the first on;
// it is never guessed.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <string_view>
#include <unordered_map>

#include "mapping/spectrum_header.h"

namespace rawfile {
namespace {

Stage StageOf(const PrecursorHeader& p) {
    Stage s;
    s.mass = p.Mass();
    s.activation = p.activation;
    s.energy = Known(p.energy) ? p.energy : 0.0;
    return s;
}

// The stages up to the first whose mass is not known.
std::vector<Stage> KnownPrefix(std::vector<Stage> stages) {
    auto bad = std::find_if(stages.begin(), stages.end(), [](const Stage& s) { return !Known(s.mass); });
    stages.erase(bad, stages.end());
    return stages;
}

// Resolves the pending chains; a settled chain is asked of the run when a pending one follows a
// reference to it.
class ChainResolver {
public:
    ChainResolver(const std::vector<PendingChain>& pending, const ChainRun& run)
        : m_pending(pending), m_run(run), m_chains(pending.size()), m_state(pending.size(), 0) {}

    std::vector<std::vector<Stage>> All() {
        for (std::size_t k = 0; k < m_pending.size(); ++k)
            ResolveSlot(k);
        return std::move(m_chains);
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

    std::vector<Stage> Resolve(std::size_t i) {
        std::size_t k = SlotOf(i);
        if (k == std::string::npos)
            return m_run.Settled(i);
        return ResolveSlot(k);
    }

    const std::vector<Stage>& ResolveSlot(std::size_t k) {
        if (m_state[k] == 2)
            return m_chains[k];
        if (m_state[k] == 1) // a reference cycle: this spectrum's chain is being resolved below us
            return m_empty;
        m_state[k] = 1;
        m_chains[k] = Compute(m_pending[k]);
        m_state[k] = 2;
        return m_chains[k];
    }

    std::vector<Stage> Compute(const PendingChain& s) {
        const std::size_t i = s.index;
        const std::size_t need = (std::size_t)Stages(i);
        if (need == 0)
            return {};
        std::vector<Stage> best;
        auto consider = [&](std::vector<Stage> candidate) {
            candidate = KnownPrefix(std::move(candidate));
            if (candidate.size() > need)
                candidate.clear();
            if (candidate.size() > best.size())
                best = std::move(candidate);
            return best.size() == need;
        };
        const std::vector<Stage>& fromFilter = s.fromFilter;
        if (fromFilter.size() == need && consider(fromFilter))
            return best;
        if (consider(FromParent(s, need, &PrecursorHeader::spectrumRef)))
            return best;
        if (consider(FromList(s, need)))
            return best;
        if (consider(FromParent(s, need, &PrecursorHeader::nestingRef)))
            return best;
        // A filter string naming fewer stages still gives the first ones.
        if (fromFilter.size() < need)
            consider(fromFilter);
        return best;
    }

    // The last stage from a precursor that names its parent spectrum, after the parent's chain.
    std::vector<Stage> FromParent(const PendingChain& s, std::size_t need,
                                  std::string PrecursorHeader::*ref) {
        const std::size_t i = s.index;
        const PrecursorHeader* chosen = nullptr;
        std::size_t parent = 0;
        for (std::size_t k = 0; k < s.precursors.size(); ++k) {
            const PrecursorHeader& p = s.precursors[k];
            // Only the precursor of the last stage names the parent: the one tagged with that level, or,
            // untagged, the last in the list.
            bool last = p.msLevelTag > 0 ? p.msLevelTag == (int)need : k + 1 == s.precursors.size();
            std::size_t j;
            if (!last || (p.*ref).empty() || !Lookup(p.*ref, j) || j == i)
                continue;
            if (m_run.Order(j) != (int)need) // the parent is one order below
                continue;
            if (!chosen) {
                chosen = &p;
                parent = j;
            }
        }
        if (!chosen)
            return {};
        std::vector<Stage> chain = Resolve(parent);
        if (chain.size() + 1 != need)
            return chain; // the parent's own chain is short: only its known stages are certain
        chain.push_back(StageOf(*chosen));
        return chain;
    }

    static std::vector<Stage> FromList(const PendingChain& s, std::size_t need) {
        const auto& list = s.precursors;
        if (list.empty())
            return {};
        bool anyTagged = std::any_of(list.begin(), list.end(), [](auto& p) { return p.msLevelTag > 0; });
        bool allTagged = std::all_of(list.begin(), list.end(), [](auto& p) { return p.msLevelTag > 0; });
        std::vector<Stage> chain;
        if (!anyTagged) {
            if (list.size() != need)
                return {}; // which precursor is which stage cannot be told
            for (const PrecursorHeader& p : list)
                chain.push_back(StageOf(p));
            return chain;
        }
        if (!allTagged)
            return {};
        // The first precursor of each ms level is the stage; further ones are notches of it.
        for (std::size_t level = 1; level <= need; ++level) {
            auto it =
                std::find_if(list.begin(), list.end(), [&](auto& p) { return p.msLevelTag == (int)level; });
            if (it == list.end())
                break;
            chain.push_back(StageOf(*it));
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
    std::vector<std::vector<Stage>> m_chains; // by pending slot
    std::vector<char> m_state;                // 0 not seen, 1 being resolved, 2 done
    std::unordered_map<std::string_view, std::size_t> m_byId;
    std::unordered_map<long, std::size_t> m_byNumber;
    bool m_mapped = false;
    const std::vector<Stage> m_empty;
};

} // namespace

bool SettledByFilter(int msOrder, const std::vector<Stage>& fromFilter) {
    const std::size_t need = msOrder > 1 ? (std::size_t)(msOrder - 1) : 0;
    if (need == 0)
        return true;
    return fromFilter.size() == need &&
           std::all_of(fromFilter.begin(), fromFilter.end(), [](const Stage& s) { return Known(s.mass); });
}

std::vector<std::vector<Stage>> ResolvePending(const std::vector<PendingChain>& pending,
                                               const ChainRun& run) {
    return ChainResolver(pending, run).All();
}

} // namespace rawfile
