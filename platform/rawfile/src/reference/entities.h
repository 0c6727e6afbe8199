// Runs that declare XML entities of their own. The reference reader's parser leaves an entity reference
// in text as it stands, so a precursor m/z written as "&mz;" would read as no number at all; such runs
// are refused instead (expanding them would open the way to entity bombs).
#pragma once

#include <string>

namespace msnav::rawfile {

// True when the document's internal subset declares an entity; name is then the first one. Reads the
// document only up to its root element.
bool DeclaresEntities(const std::string& path, std::string& name);

} // namespace msnav::rawfile
