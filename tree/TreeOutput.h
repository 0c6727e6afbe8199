// The clock of the tree's text summary: the summary's date line is the local date of this time.
#pragma once

#include <ctime>

namespace msnav {

// A time source; an engine object's tree caches hold the one its summaries use (tree/TreeCaches.h).
using SummaryClock = std::time_t (*)();

} // namespace msnav
