// The errors every host reports (the command line, the viewer, the Python module, the C++ API): one
// small hierarchy whose kind decides how each host answers (session/ErrorReport.h turns any exception into
// a message, an exit status, an HTTP status and the kind a Python exception is chosen by).
#pragma once

#include <cstring>
#include <string>

#include "msnav/errors.h"

namespace msnav::session {

// The session's name for every failure (msnav/errors.h holds the hierarchy, which the C++ API
// publishes).
using HostError = msnav::Error;
using msnav::ConflictError;
using msnav::ErrorKind;
using msnav::ErrorPosition;
using msnav::ExitStatusOf;
using msnav::HttpStatusOf;
using msnav::NotFoundError;
using msnav::OutputError;
using msnav::RunError;
using msnav::UsageError;

// 'text' in single quotes, as every message names files and arguments.
inline std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

// The text of errno, for messages.
inline std::string ErrnoText(int error) {
    return std::strerror(error);
}

} // namespace msnav::session
