// The names the page shows for the runs: the file name, and where runs of one file name sit in
// different folders, as many of the folders above it as tell them apart ("day1/a.mzML", "day2/a.mzML").
#pragma once

#include <string>
#include <vector>

namespace msnav::view {

// One name per path, in order. The same file named twice gets " (2)", " (3)", ... after its name.
std::vector<std::string> RunLabels(const std::vector<std::string>& runPaths);

} // namespace msnav::view
