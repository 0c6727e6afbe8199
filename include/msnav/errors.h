// The errors msnav reports, to its own hosts (the command line, the viewer, the Python module) and to
// programs that use the C++ API: one small hierarchy whose kind decides how each host answers. Only the
// standard library here: the run session builds on it (session/HostError.h).
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>

namespace msnav {

// What went wrong. The first six are the kinds of Error; the last three are what the other
// exceptions a call can end with are reported as.
enum class ErrorKind {
    Usage,       // an argument or option the call cannot take (a malformed range, an unknown format)
    Run,         // a run that cannot be opened or read as a run
    Output,      // an output that cannot be written
    NotFound,    // what the call names does not exist (a run's file, a run or record a request names)
    Conflict,    // not possible yet or now (a library still being prepared)
    Failure,     // any other failure while doing the work (a text that names nothing)
    Computation, // the class library's CException
    OutOfMemory, // std::bad_alloc
    Unexpected,  // any other exception
};

// The exit status of the command line for a kind: 2 for usage, as for the argument parser's own
// complaints, 1 for everything else.
constexpr int ExitStatusOf(ErrorKind kind) {
    return kind == ErrorKind::Usage ? 2 : 1;
}

// The HTTP status the viewer answers a kind with.
constexpr int HttpStatusOf(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::Usage:
        return 400;
    case ErrorKind::NotFound:
        return 404;
    case ErrorKind::Conflict:
        return 409;
    case ErrorKind::Run:
    case ErrorKind::Output:
    case ErrorKind::Failure:
    case ErrorKind::Computation:
        return 422;
    case ErrorKind::OutOfMemory:
        return 507;
    case ErrorKind::Unexpected:
        break;
    }
    return 500;
}

// Where an error lies, where that is known: the option or parameter it is about ("--format"), the line
// of the file it was found on (1 for the first; 0 when not known).
struct ErrorPosition {
    std::string option;
    std::size_t line = 0;
};

// A failure while doing the work. The message is the whole text a user sees (without "msnav: ");
// the position repeats what it names for callers that want it apart.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message, ErrorKind kind = ErrorKind::Failure,
                   ErrorPosition position = {})
        : std::runtime_error(message), m_kind(kind), m_position(std::move(position)) {}

    ErrorKind Kind() const { return m_kind; }
    const ErrorPosition& Position() const { return m_position; }
    int ExitCode() const { return ExitStatusOf(m_kind); }
    // The viewer's answer; a request error that names its own status overrides it.
    virtual int HttpStatus() const { return HttpStatusOf(m_kind); }

private:
    ErrorKind m_kind;
    ErrorPosition m_position;
};

// An argument the command cannot take. Exit status 2.
class UsageError : public Error {
public:
    explicit UsageError(const std::string& message, std::string option = {})
        : Error(message, ErrorKind::Usage, {std::move(option), 0}) {}
};

// A run that cannot be opened or read.
class RunError : public Error {
public:
    explicit RunError(const std::string& message, ErrorPosition position = {})
        : Error(message, ErrorKind::Run, std::move(position)) {}
};

// An output that cannot be written.
class OutputError : public Error {
public:
    explicit OutputError(const std::string& message) : Error(message, ErrorKind::Output) {}
};

// What the call names does not exist.
class NotFoundError : public Error {
public:
    explicit NotFoundError(const std::string& message) : Error(message, ErrorKind::NotFound) {}
};

// What the call asks cannot be done in the present state.
class ConflictError : public Error {
public:
    explicit ConflictError(const std::string& message) : Error(message, ErrorKind::Conflict) {}
};

} // namespace msnav
