// The document type declaration, if any, comes before the root element: the search stops at the first
// start tag.
#include "fast/doctype.h"

#include <string_view>

namespace msnav::rawfile::fast {

bool DeclaresEntities(const MappedFile& file, std::string& name) {
    std::string_view text(file.Data(), file.Size());
    std::size_t at = 0;
    for (;;) {
        at = text.find('<', at);
        if (at == std::string_view::npos || at + 1 >= text.size())
            return false;
        std::string_view rest = text.substr(at);
        if (rest.starts_with("<?")) {
            at = text.find("?>", at);
        } else if (rest.starts_with("<!--")) {
            at = text.find("-->", at);
        } else if (rest.starts_with("<!DOCTYPE")) {
            break;
        } else {
            return false; // the root element: no document type
        }
        if (at == std::string_view::npos)
            return false;
        ++at;
    }
    // The internal subset, in brackets; entity declarations are found in it as they are written.
    std::size_t open = text.find_first_of("[>", at);
    if (open == std::string_view::npos || text[open] != '[')
        return false;
    std::size_t close = text.find("]", open);
    std::string_view subset = text.substr(open, close == std::string_view::npos ? text.npos : close - open);
    std::size_t entity = subset.find("<!ENTITY");
    if (entity == std::string_view::npos)
        return false;
    std::size_t p = entity + 8;
    while (p < subset.size() && (subset[p] == ' ' || subset[p] == '\t' || subset[p] == '\n' ||
                                 subset[p] == '\r' || subset[p] == '%'))
        ++p;
    std::size_t end = p;
    while (end < subset.size() && subset[end] != ' ' && subset[end] != '\t' && subset[end] != '\n' &&
           subset[end] != '\r' && subset[end] != '"' && subset[end] != '\'' && subset[end] != '>')
        ++end;
    name.assign(subset.substr(p, end - p));
    return true;
}

} // namespace msnav::rawfile::fast
