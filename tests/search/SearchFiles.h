// Library files written for a test, under the fixtures' temporary folder.
#pragma once

#include <fstream>
#include <string>

#include "tests/fixtures/RunBuilder.h"

namespace searchtest {

inline std::string WriteLibrary(const std::string& name, const std::string& text) {
    const std::string path = fixtures::TempPath(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

} // namespace searchtest
