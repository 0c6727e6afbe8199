// One spectrum of a reference library as the search reads it: the metadata a hit shows and its peaks.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

namespace msnav::search {

struct Peak {
    double mz = 0.0;
    double intensity = 0.0;
};

struct LibraryRecord {
    std::size_t number = 0; // 1 for the file's first record, counting the records skipped as bad
    std::size_t line = 0;   // the line the record starts on
    std::string name;
    double precursorMz = std::numeric_limits<double>::quiet_NaN();
    int charge = 0;            // signed where the file says; 0 when unknown
    int msLevel = 0;           // 0 when the record does not say (searched as MS2)
    std::vector<double> chain; // precursor m/z per stage, first stage first, where the record has them
    std::string adduct;        // precursor type, "[M+H]+"
    std::string inchikey;
    std::string smiles;
    std::string formula;
    std::string instrument;
    std::string collisionEnergy;
    std::string ionMode;     // "positive", "negative" or as written
    std::vector<Peak> peaks; // ascending m/z

    // The MS level searched: the record's own, else one more than its known precursors, else 2.
    int Level() const;
    // The precursor chain searched: the record's chain, else its precursor m/z alone.
    std::vector<double> Chain() const;
};

} // namespace msnav::search
