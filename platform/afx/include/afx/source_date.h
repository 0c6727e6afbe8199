// SOURCE_DATE_EPOCH, the reproducible-builds convention: when it holds whole seconds since 1970 as
// decimal digits, dates written into outputs (the tree summary's date line, printed pages, PDF plots)
// are that moment, in UTC, instead of the clock's.
#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace msnav {

// The moment SOURCE_DATE_EPOCH names; nothing when it is unset, empty or not such a count.
std::optional<std::time_t> SourceDateEpoch();

// That moment as a PDF document's creation date ("2008-03-03T10:15:00Z"); empty without one.
std::string SourceDateEpochIso8601();

} // namespace msnav
