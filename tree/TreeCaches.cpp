#include "tree/TreeCaches.h"

#include <cstring>

#include "engine/MSnData.h"
#include "engine/MSnExperiment.h"

namespace msnav {

namespace {

// A running digest of the values that the tree by mass is made from, a 64-bit word at a time (the
// mixing step of splitmix64), enough to tell one experiment list from another.
struct Digest {
    std::uint64_t value = 0x9E3779B97F4A7C15ULL;
    template <class T> void Add(const T& field) {
        static_assert(sizeof(T) <= sizeof(std::uint64_t));
        std::uint64_t word = 0;
        std::memcpy(&word, &field, sizeof(T));
        std::uint64_t x = value ^ (word + 0x9E3779B97F4A7C15ULL + (value << 6));
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
        value = x ^ (x >> 31);
    }
};

std::uint64_t DigestOf(const CMSnExperiment& experiments) {
    Digest digest;
    digest.Add(&experiments);
    digest.Add(experiments.GetTolerance());
    digest.Add(experiments.GetSize());
    for (int e = 0; e < experiments.GetSize(); ++e) {
        const MSnExperimentInfo* experiment = experiments.GetAt(e);
        digest.Add(experiment);
        if (experiment == nullptr)
            continue;
        digest.Add(experiment->nMSOrder);
        for (double mass : experiment->dPrecursorMass)
            digest.Add(mass);
        const CMSnSpectra& spectra = experiment->Spectra;
        digest.Add(spectra.GetSize());
        for (int s = 0; s < spectra.GetSize(); ++s) {
            digest.Add(spectra.GetAt(s)->nScanNumber);
            digest.Add(spectra.GetAt(s)->dRetentionTime);
        }
    }
    return digest.value;
}

} // namespace

const MassTree& TreeCaches::MassTreeOf(const CMSnExperiment& experiments) {
    const std::uint64_t digest = DigestOf(experiments);
    if (m_massTree == nullptr || digest != m_massTreeDigest) {
        m_massTree.reset(); // the old one goes first, so that two are never held at once
        m_massTree = std::make_unique<const MassTree>(experiments);
        m_massTreeDigest = digest;
    }
    return *m_massTree;
}

} // namespace msnav

msnav::TreeCaches& CMSnData::TreeCaches() {
    if (m_pTreeCaches == nullptr)
        m_pTreeCaches =
            TreeCachesHolder(new msnav::TreeCaches, [](msnav::TreeCaches* caches) { delete caches; });
    return *m_pTreeCaches;
}
