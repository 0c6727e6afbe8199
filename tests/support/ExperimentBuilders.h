// Experiment records built in code, for the tests that give an engine a hand-made experiment list.
// Engine access (struct MSnDataTestAccess) is not here: each test program defines its own.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "afx/afx.h"
#include "engine/MSnExperiment.h"

namespace msnavtest {

struct Scan {
    int number;
    double time;
};

// An experiment record of the given order and chain holding the given scans.
inline MSnExperimentInfo* Experiment(int order, std::initializer_list<double> chain,
                                     std::initializer_list<Scan> scans) {
    auto* record = new MSnExperimentInfo;
    record->nMSOrder = static_cast<short>(order);
    int i = 0;
    for (double mass : chain)
        record->dPrecursorMass[i++] = mass;
    for (const Scan& scan : scans)
        record->Spectra.Append(new MSnSpectraInfo{scan.time, scan.number});
    return record;
}

// The texts of the array, as UTF-8.
inline std::vector<std::string> Texts(const CStringArray& array) {
    std::vector<std::string> out;
    for (int i = 0; i < array.GetSize(); ++i)
        out.push_back(array.GetAt(i).ToUtf8());
    return out;
}

} // namespace msnavtest
