// What a computed spectrum is, as plain data, for the documents and the library records that tell it
// without their readers parsing its filter text: its MS order, its precursor chain with every digit the
// run gives, each stage's charge and activation, its polarity and the scans it was made from.
#pragma once

#include <limits>
#include <string>
#include <vector>

namespace msnav::session {

struct StageFacts {
    double mz = 0.0;        // the precursor m/z, every digit the run gives
    int charge = 0;         // 0: the member scans do not give one, or disagree
    std::string activation; // "cid", "hcd", ...; empty: not known, or the member scans disagree
    double energy = std::numeric_limits<double>::quiet_NaN(); // NaN: not known, or they disagree
};

struct SpectrumFacts {
    int msLevel = 0;                    // 0 for a spectrum made from no scan
    std::vector<StageFacts> precursors; // first stage first; empty for MS1
    std::string polarity;               // "positive", "negative", empty: the member scans differ
    std::vector<int> memberScans;       // ascending, each once
    std::vector<std::string> nativeIds; // the run's id of each member scan, in the same order
    std::string instrument;             // the run's instrument model, empty when it names none
};

} // namespace msnav::session
