// SOURCE_DATE_EPOCH, the reproducible-builds convention: when it holds whole seconds since 1970 as
// decimal digits, dates written into outputs (the tree summary's date line, printed pages, PDF plots)
// are that moment, in UTC, instead of the clock's.
#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace msnav {

// The moment SOURCE_DATE_EPOCH names; nothing when it is unset, empty, not such a count or past the
// last second of the year 9999.
std::optional<std::time_t> SourceDateEpoch();

// Why SOURCE_DATE_EPOCH is set but names no moment ("SOURCE_DATE_EPOCH must be ..., got 'abc'"); empty
// when it is unset, empty or good. The convention asks a program to fail on such a value rather than
// fall back to the clock unnoticed.
std::string SourceDateEpochProblem();

// That moment as a PDF document's creation date ("2008-03-03T10:15:00Z"); empty without one.
std::string SourceDateEpochIso8601();

} // namespace msnav
