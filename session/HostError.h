// Errors the command line reports: one line on standard error and a non-zero exit status.
#pragma once

#include <cstring>
#include <stdexcept>
#include <string>

namespace msnav::session {

// A failure while doing the work (a run that cannot be read, an output that cannot be written, a
// text that names nothing). Exit status 1.
class HostError : public std::runtime_error {
public:
    explicit HostError(const std::string& message) : std::runtime_error(message) {}
    virtual int ExitCode() const { return 1; }
};

// An argument the command cannot take (a malformed range, an unknown format). Exit status 2, as for
// the argument parser's own complaints.
class UsageError : public HostError {
public:
    explicit UsageError(const std::string& message) : HostError(message) {}
    int ExitCode() const override { return 2; }
};

// 'text' in single quotes, as every message names files and arguments.
inline std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

// The text of errno, for messages.
inline std::string ErrnoText(int error) {
    return std::strerror(error);
}

} // namespace msnav::session
