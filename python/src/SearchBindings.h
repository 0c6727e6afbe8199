// msnav.Library and Run.search: spectral-library search from Python.
#pragma once

#include <pybind11/pybind11.h>

#include "python/src/RunHandle.h"

namespace msnav::python {

void AddSearchBindings(pybind11::module_& m, pybind11::class_<RunHandle>& run);

} // namespace msnav::python
