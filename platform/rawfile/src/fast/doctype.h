// Runs that declare XML entities of their own are refused by both readers (reference/entities.h): this
// reader does not expand them, so a value written as "&mz;" would read as no number at all.
#pragma once

#include <string>

#include "fast/mapped_file.h"

namespace msnav::rawfile::fast {

// True when the document type before the root element has an internal subset that declares an entity;
// name is then the first one's name.
bool DeclaresEntities(const MappedFile& file, std::string& name);

} // namespace msnav::rawfile::fast
