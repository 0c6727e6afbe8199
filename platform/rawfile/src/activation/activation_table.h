// The dissociation methods that runs name, one table for the readers and the writer: each method's short
// name (as filter texts write it, "445.12@hcd30.00") and the PSI-MS term that stands for it in mzML.
// A reader asks which method an activation element names; the writer asks which term to write for a
// name, so that a file written here reads back with the same methods.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace msnav::rawfile {

struct ActivationTerm {
    std::string_view accession;
    std::string_view name;
};

struct ActivationMethod {
    std::string_view name; // lower case, as in filter texts
    ActivationTerm term;   // what the writer writes
    // Further terms read as this method: newer or narrower terms of the same thing.
    ActivationTerm alsoRead[2];
};

// The user parameter that carries a method the table does not know, so that it still reads back.
inline constexpr std::string_view kOtherActivationParam = "dissociation method";

// The method named by the terms of an activation element, asked term by term through hasTerm (an
// accession). Methods are tried in table order, combined and electron-based methods before collisional
// ones, since a supplemental activation names a collisional term beside the main one. Empty when the
// element names none of them.
std::string_view ActivationFromTerms(const std::function<bool(std::string_view accession)>& hasTerm);

// The method of an activation element: its term, else the user parameter of a method the table does not
// know (other), else collision-induced dissociation, which an element without a method term means.
std::string ActivationName(const std::function<bool(std::string_view accession)>& hasTerm,
                           std::string_view other);

// The table's entry for a short name (compared without regard to case), or null.
const ActivationMethod* FindActivation(std::string_view name);

} // namespace msnav::rawfile
