// Destruction: the engine owns its experiment list and its image list.
#include "afx/imagelist.h"
#include "engine/MSnData.h"
#include "engine/MSnExperiment.h"

#include <cstring>

#include "msnspectra/AverageCache.h"
#include "tree/MassTree.h"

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

const msnav::MassTree& CMSnData::CurrentMassTree() {
    const std::uint64_t digest = DigestOf(*m_pExperiments);
    if (m_pMassTree == nullptr || digest != m_nMassTreeDigest) {
        m_pMassTree.reset(); // the old one goes first, so that two are never held at once
        m_pMassTree = std::make_unique<const msnav::MassTree>(*m_pExperiments);
        m_nMassTreeDigest = digest;
    }
    return *m_pMassTree;
}

CMSnData::~CMSnData() {
    delete m_pExperiments;
    delete m_pImageList;
}
