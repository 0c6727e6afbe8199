// Shared by the fuzz targets: the input as a file, the input read as lines, and the small run that the
// label targets compute spectra from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "afx/string.h"

namespace fuzzing {

// Writes the bytes to one file per process (overwritten by every input) and returns its path.
std::string InputFile(const std::uint8_t* data, std::size_t size, const char* name);

// The input split at line breaks; a final line without a break counts too.
std::vector<std::string> Lines(const std::uint8_t* data, std::size_t size);

// A text from arbitrary bytes: UTF-8 where it decodes, every other byte taken as one character, so
// that labels reach the readers with any character at all.
CString WideText(const std::string& bytes);

// The path of the run the label targets use: MS1, MS2 and MS3 scans of two chains, with a few scans
// per experiment; written once per process.
const std::string& FixtureRun();

} // namespace fuzzing
