// The clock of the tree's text summary: the summary's date line is the local date of this time.
#pragma once

#include <ctime>

namespace msnav {

// The time source; null (the default) reads the system clock. Tests set a fixed time.
using SummaryClock = std::time_t (*)();
void SetSummaryClock(SummaryClock clock);

} // namespace msnav
