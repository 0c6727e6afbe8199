// The error a request gets back: an HTTP status of the 4xx family and a message for the page.
#pragma once

#include <string>

#include "session/HostError.h"

namespace msnav::view {

using namespace session;

class ApiError : public HostError {
public:
    ApiError(int status, const std::string& message) : HostError(message), m_status(status) {}
    int Status() const { return m_status; }

private:
    int m_status;
};

} // namespace msnav::view
