/*
 * Builds a Python value from a JSON value by recursion: objects and arrays send their members
 * through ToPython again, and the other types end the descent. It creates Python objects
 * throughout, so the caller must hold the GIL.
 */
#include "python/src/Conversions.h"

namespace py = pybind11;

namespace msnav::python {

py::object ToPython(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::object: {
        py::dict dict;
        for (const auto& [key, member] : value.items())
            dict[py::str(key)] = ToPython(member);
        return dict;
    }
    case nlohmann::json::value_t::array: {
        // The list starts at full length with unfilled slots, so each index must be set before it
        // is returned.
        py::list list(value.size());
        std::size_t i = 0;
        for (const nlohmann::json& member : value)
            list[i++] = ToPython(member);
        return list;
    }
    case nlohmann::json::value_t::string: {
        // Documents name the run by its path, whose bytes need not be UTF-8: they come back as
        // os.fsdecode gives them (undecodable bytes as surrogates), as Run.path does.
        const std::string& text = value.get_ref<const std::string&>();
        PyObject* decoded = PyUnicode_DecodeUTF8(text.data(), (Py_ssize_t)text.size(), "surrogateescape");
        if (decoded == nullptr)
            throw py::error_already_set();
        // The decoder returns a new reference, which the str object takes over without counting it
        // again.
        return py::reinterpret_steal<py::str>(decoded);
    }
    case nlohmann::json::value_t::boolean:
        return py::bool_(value.get<bool>());
    case nlohmann::json::value_t::number_integer:
        return py::int_(value.get<std::int64_t>());
    // Kept apart from the signed case: 18446744073709551615 does not fit std::int64_t.
    case nlohmann::json::value_t::number_unsigned:
        return py::int_(value.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float:
        return py::float_(value.get<double>());
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::binary:
    case nlohmann::json::value_t::discarded:
        break;
    }
    return py::none();
}

} // namespace msnav::python
