// The calling thread's thread object, lent for the length of an engine call: the session's own
// (session/EngineThread.h), which the module and the C++ API share.
#pragma once

#include "session/EngineThread.h"

namespace msnav::python {

using session::ThreadScope;

} // namespace msnav::python
