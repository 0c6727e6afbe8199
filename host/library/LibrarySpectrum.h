// One spectrum of a spectral library, as plain data: what the library writers (MGF, MSP) need, filled
// by the export command from a computed spectrum, or by any other caller from its own data.
#pragma once

#include <string>
#include <vector>

namespace msnav::library {

struct LibraryPeak {
    double mz = 0.0;
    double intensity = 0.0;
};

struct LibrarySpectrum {
    std::string label;              // the spectrum's name: the tree label it was computed for
    std::string run;                // the file name of the run it came from
    int msLevel = 2;                // MS order of the spectrum
    std::vector<double> precursors; // precursor m/z per stage, first stage first
    double retentionSeconds = 0.0;  // retention time of the spectrum
    std::vector<int> scans;         // scan numbers of the run's scans it was made from
    std::vector<LibraryPeak> peaks; // ascending m/z
    bool profile = false;           // profile data rather than centroid peaks
    std::string filter;             // its filter text, empty when none
};

} // namespace msnav::library
