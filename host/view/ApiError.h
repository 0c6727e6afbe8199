// The error a request gets back: an HTTP status of the 4xx or 5xx family and a message for the page.
#pragma once

#include <string>

#include "session/HostError.h"

namespace msnav::view {

using namespace session;

class ApiError : public HostError {
public:
    ApiError(int status, const std::string& message) : HostError(message, KindOf(status)), m_status(status) {}
    int Status() const { return m_status; }
    int HttpStatus() const override { return m_status; }

private:
    static ErrorKind KindOf(int status) {
        switch (status) {
        case 400:
            return ErrorKind::Usage;
        case 404:
            return ErrorKind::NotFound;
        case 409:
            return ErrorKind::Conflict;
        default:
            return ErrorKind::Failure;
        }
    }

    int m_status;
};

} // namespace msnav::view
