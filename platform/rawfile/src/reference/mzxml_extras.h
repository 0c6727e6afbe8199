// What the backend drops from mzXML runs: each scan's filter line and which precursors name their
// parent scan explicitly (precursorScanNum), as opposed to the parent the backend infers from nesting;
// and what it reads wrong: a precursor m/z written with character references.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace msnav::rawfile {

struct MzXmlScanExtra {
    std::string filterLine;
    std::vector<long> precursorScanNums; // per precursorMz element, -1 where none is given
    // The m/z of each precursorMz element, its character and entity references resolved (the backend
    // leaves them as they stand); unknown where the text is no number.
    std::vector<double> precursorMzs;
};

// Keyed by scan number. An unreadable file gives what was read up to the fault. Never throws.
std::unordered_map<long, MzXmlScanExtra> ReadMzXmlExtras(const std::string& path);

} // namespace msnav::rawfile
