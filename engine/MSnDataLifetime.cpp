// Destruction: the engine owns its experiment list and its image list.
#include "afx/imagelist.h"
#include "engine/MSnData.h"

#include <cstring>

#include "tree/MassTree.h"

namespace {

// FNV-1a over the bytes of each value, enough to tell one experiment list from another.
struct Digest {
    std::uint64_t value = 1469598103934665603ULL;
    template <class T> void Add(const T& field) {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &field, sizeof(T));
        for (unsigned char byte : bytes)
            value = (value ^ byte) * 1099511628211ULL;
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
