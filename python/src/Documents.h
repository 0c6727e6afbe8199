// The JSON documents of a run that the module hands to Python: the tree and the processing filters.
#pragma once

#include <nlohmann/json.hpp>

#include "afx/treectrl.h"
#include "host/HostSession.h"

namespace msnav::python {

// The tree's items as nested objects: label, kind, image, data (the item data) and children.
nlohmann::json TreeDocument(const CTreeCtrl& tree);

// The processing filter texts, in the engine's order.
nlohmann::json FiltersDocument(host::HostSession& session);

} // namespace msnav::python
