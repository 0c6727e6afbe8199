// In-memory spectra for the peak tests: peaks given as (mass, intensity), in ascending mass.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "rawfile/rawfile.h"

inline std::unique_ptr<CRawScan> MakeScan(const std::vector<std::pair<double, double>>& peaks,
                                          double resolution = 1.0) {
    auto scan = std::make_unique<CRawScan>(nullptr);
    auto* array = new DataPeak[peaks.size()]();
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        array[i].dMass = peaks[i].first;
        array[i].dIntensity = peaks[i].second;
    }
    scan->SetReadings(array, static_cast<int>(peaks.size()), 0);
    scan->SetMassResolution(resolution);
    return scan;
}
