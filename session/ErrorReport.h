// Any exception a host's call can end with, as that host reports it: the one place the ladder of
// catch clauses is written. The command line, the viewer and the Python module all use it.
#pragma once

#include <exception>
#include <string>

#include "session/HostError.h"

namespace msnav::session {

struct ErrorReport {
    ErrorKind kind = ErrorKind::Unexpected;
    std::string message;    // one line, without the program's name
    int exitStatus = 1;     // the command line's
    int httpStatus = 500;   // the viewer's
    ErrorPosition position; // a HostError's, else empty
};

// Describes thrown: a HostError by its kind and message; the class library's CException* as "the
// computation failed: ..." (the exception is deleted); std::bad_alloc as "out of memory"; any other
// std::exception as "unexpected failure: ..." and anything else as "unexpected failure". Never throws
// but std::bad_alloc from the message itself, which the caller cannot answer anyway.
ErrorReport DescribeError(std::exception_ptr thrown);

} // namespace msnav::session
