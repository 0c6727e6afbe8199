// JSON documents as Python values: objects become dicts, arrays lists, and numbers, texts, booleans
// and null their Python kin.
#pragma once

#include <nlohmann/json.hpp>
#include <pybind11/pybind11.h>

namespace msnav::python {

pybind11::object ToPython(const nlohmann::json& value);

} // namespace msnav::python
