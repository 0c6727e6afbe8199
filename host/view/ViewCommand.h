// msnav view: the command that serves runs to the page in a browser.
#pragma once

#include <CLI/CLI.hpp>

namespace msnav::view {

void AddViewCommand(CLI::App& app);

} // namespace msnav::view
