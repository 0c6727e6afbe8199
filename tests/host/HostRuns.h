// Runs for the command-line tests, written with the run builder, and the expected texts they give.
#pragma once

#include <string>

namespace hosttest {

// A small run: MS2 scans of 445.12 (scans 2, 6, 10), MS3 chains 445.12/300.10 (3, 7) and 445.12/250.05
// (4), a lone MS2 scan of 520.30 (8) and an MS2 scan of 445.52 (11) that joins 445.12 only at a
// tolerance of 0.4 or more. The run stores a mass resolution of 0.3. Peaks sit at m/z values and
// intensities that sum and average exactly. Written once per test program, at a path with blanks and
// non-ASCII characters.
const std::string& SmallRun();

// The bundled sample run.
std::string SampleRun();

// "Monday, March 03, 2008": today's date as the tree summary writes it in the C locale. Tests accept
// the date of either side of a midnight.
std::string DateLine();

// Whether text is the tree summary with the given body (the lines after the date and empty line).
bool IsSummary(const std::string& text, const std::string& body, const std::string& before);

// A fresh directory for a test's outputs, under the build tree (name may hold blanks).
std::string OutputDir(const std::string& name);

} // namespace hosttest
