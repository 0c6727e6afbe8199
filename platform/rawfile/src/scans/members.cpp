// What the member scans of a computed spectrum agree on, stage by stage.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "rawfile/rawfile.h"

namespace {

// A mass written with two decimals stands for every m/z that rounds to it.
bool RoundsTo(double exact, double written) {
    // The slack of 1e-9 relative to the mass absorbs floating-point error at the edge of rounding.
    // Against 445.12, an exact 445.125 passes, while 445.126 is off by 0.006 and fails.
    return std::fabs(exact - written) <= 0.005 + 1e-9 * std::fabs(written);
}

} // namespace

// One pass keeps a running value per stage: the first scan with the stage sets it, and a differing
// later one replaces it with a marker for "no agreement" (empty method, NaN energy, charge 0,
// polarity -1). No marker can turn back into a real value.
RawfileMemberFacts RawfileAgreedFacts(const CVirtualMS& stream, std::vector<int> scans,
                                      const std::vector<double>& chain) {
    const int stages = (int)chain.size();
    // std::unique drops only adjacent duplicates, so the sort must come first. A scan listed twice
    // then counts once, and the lowest scan number is asked first.
    std::sort(scans.begin(), scans.end());
    scans.erase(std::unique(scans.begin(), scans.end()), scans.end());
    const double unknown = std::numeric_limits<double>::quiet_NaN();
    RawfileMemberFacts facts;
    facts.stages.resize((std::size_t)stages);
    std::vector<std::optional<CString>> methods((std::size_t)stages);
    std::vector<std::optional<double>> energies((std::size_t)stages);
    std::vector<std::optional<int>> charges((std::size_t)stages);
    facts.scansWithStage.assign((std::size_t)stages, 0);
    std::vector<std::optional<double>> exact((std::size_t)stages);
    std::optional<int> polarity;
    for (int number : scans) {
        const ScanIndexEntry entry = stream.GetScanIndex(number);
        if (entry.nScanNumber != number)
            continue; // not a scan of the run
        const CScanEvent source = stream.GetScanEvent(entry);
        if (!polarity)
            polarity = source.m_cPolarity;
        else if (*polarity != source.m_cPolarity)
            polarity = -1;
        // A scan with fewer reactions than the chain contributes only to the stages it has.
        for (int i = 0; i < stages && i < source.NumReactions(); ++i) {
            const CMSReaction& reaction = source.Reaction(i);
            const std::size_t k = (std::size_t)i;
            ++facts.scansWithStage[k];
            // The first precursor that rounds to the chain's mass supplies the unrounded one; a
            // chain mass that is not finite accepts the first scan's.
            if (!exact[k] && (!std::isfinite(chain[k]) || RoundsTo(reaction.GetPrecursorMass(), chain[k])))
                exact[k] = reaction.GetPrecursorMass();
            if (!methods[k])
                methods[k] = reaction.m_strActivation;
            else if (*methods[k] != reaction.m_strActivation)
                methods[k] = CString();
            // Energies 30, 35, 30 give NaN: the second scan sets it, and NaN equals nothing, so
            // the third cannot restore 30.
            if (!energies[k])
                energies[k] = reaction.GetEnergy();
            else if (!(*energies[k] == reaction.GetEnergy()))
                energies[k] = unknown;
            if (!charges[k])
                charges[k] = reaction.GetCharge();
            else if (*charges[k] != reaction.GetCharge())
                charges[k] = 0;
        }
    }
    for (std::size_t k = 0; k < (std::size_t)stages; ++k) {
        CMSReaction& stage = facts.stages[k];
        stage.SetPrecursorMass(exact[k] ? *exact[k] : chain[k]);
        // The optionals of a stage found in no scan are empty, so this must leave before they are
        // dereferenced below.
        if (facts.scansWithStage[k] == 0) {
            stage.m_strActivation = CString();
            stage.SetEnergy(unknown);
            continue;
        }
        stage.m_strActivation = *methods[k];
        stage.SetEnergy(*energies[k]);
        stage.SetCharge(*charges[k]);
    }
    facts.polarity = polarity ? *polarity : -1;
    return facts;
}
