// The controlled vocabulary of mzML: term names and the instrument model hierarchy. Status-log labels
// carry the vocabulary's name of a term (the reference backend gives the same), not whatever name the
// file wrote beside the accession. The fast reader asks through this header; the tables are those of
// the reference library, reached only in reference/vocabulary_terms.cpp, so that both readers name a
// term alike.
#pragma once

#include <string>
#include <string_view>

namespace msnav::rawfile {

// The vocabulary's name of the term, or fileName when the vocabulary does not know the accession.
std::string CvTermName(std::string_view accession, const std::string& fileName);

enum class ModelTerm { None, Parent, Model };
// Whether the term is "instrument model" itself (Parent, its value names the model) or one of its
// descendants (Model, its name is the model).
ModelTerm InstrumentModelTerm(std::string_view accession);

} // namespace msnav::rawfile
