// One spectrum of a spectral library, as plain data: what the library writers (MGF, MSP) need, filled
// by the export command from a computed spectrum, or by any other caller from its own data.
#pragma once

#include <limits>
#include <string>
#include <vector>

namespace msnav::formats::library {

struct LibraryPeak {
    double mz = 0.0;
    double intensity = 0.0;
};

struct LibrarySpectrum {
    std::string label;              // the spectrum's name: the tree label it was computed for
    std::string run;                // the file name of the run it came from
    int msLevel = 2;                // MS order of the spectrum
    std::vector<double> precursors; // precursor m/z per stage, first stage first, every digit known
    int charge = 0;                 // the first precursor's charge state; 0 when not known
    std::string polarity;           // "positive" or "negative"; empty when not known
    // The collision energy of the last stage (the one that made the spectrum); NaN when not known.
    double collisionEnergy = std::numeric_limits<double>::quiet_NaN();
    std::string instrument;         // the instrument model of the run; empty when it names none
    double retentionSeconds = 0.0;  // retention time of the spectrum
    std::vector<int> scans;         // scan numbers of the run's scans it was made from
    std::vector<LibraryPeak> peaks; // ascending m/z
    bool profile = false;           // profile data rather than centroid peaks
    std::string filter;             // its filter text, empty when none
};

} // namespace msnav::formats::library
