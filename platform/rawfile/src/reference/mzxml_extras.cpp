// A light pass over an mzXML file for the scan attributes the backend does not keep. Every tag ends at
// the next '>', so reading the file in pieces delimited by '>' puts each tag's attributes in one piece.
#include "reference/mzxml_extras.h"

#include <cstdlib>
#include <fstream>

namespace rawfile {
namespace {

std::string Unescape(const std::string& text) {
    static const std::pair<const char*, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool replaced = false;
        if (text[i] == '&')
            for (const auto& [entity, ch] : entities) {
                std::size_t n = std::char_traits<char>::length(entity);
                if (text.compare(i, n, entity) == 0) {
                    out += ch;
                    i += n - 1;
                    replaced = true;
                    break;
                }
            }
        if (!replaced)
            out += text[i];
    }
    return out;
}

// The value of attribute name in a tag's text, or empty.
bool Attribute(const std::string& tag, const char* name, std::string& value) {
    std::string key = std::string(" ") + name + "=";
    for (std::size_t at = tag.find(key); at != std::string::npos; at = tag.find(key, at + 1)) {
        std::size_t quote = at + key.size();
        if (quote >= tag.size() || (tag[quote] != '"' && tag[quote] != '\''))
            continue;
        std::size_t end = tag.find(tag[quote], quote + 1);
        if (end == std::string::npos)
            return false;
        value = Unescape(tag.substr(quote + 1, end - quote - 1));
        return true;
    }
    return false;
}

long Integer(const std::string& text) {
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && v >= 0 ? v : -1;
}

bool IsTag(const std::string& piece, std::size_t lt, const char* name) {
    std::size_t n = std::char_traits<char>::length(name);
    if (piece.compare(lt + 1, n, name) != 0)
        return false;
    char after = lt + 1 + n < piece.size() ? piece[lt + 1 + n] : '\0';
    return after == ' ' || after == '\t' || after == '\n' || after == '\r' || after == '/' || after == '\0';
}

} // namespace

std::unordered_map<long, MzXmlScanExtra> ReadMzXmlExtras(const std::string& path) {
    std::unordered_map<long, MzXmlScanExtra> extras;
    try {
        std::ifstream in(path, std::ios::binary);
        std::string piece;
        MzXmlScanExtra* current = nullptr;
        while (std::getline(in, piece, '>')) {
            std::size_t lt = piece.rfind('<');
            if (lt == std::string::npos)
                continue;
            if (IsTag(piece, lt, "scan")) {
                std::string tag(" "), num, filter;
                tag.append(piece, lt + 5);
                long number = Attribute(tag, "num", num) ? Integer(num) : -1;
                current = number >= 0 ? &extras[number] : nullptr;
                if (current && Attribute(tag, "filterLine", filter))
                    current->filterLine = filter;
            } else if (IsTag(piece, lt, "precursorMz") && current) {
                std::string tag(" "), num;
                tag.append(piece, lt + 12);
                current->precursorScanNums.push_back(Attribute(tag, "precursorScanNum", num) ? Integer(num)
                                                                                             : -1);
            }
        }
    } catch (...) {
        // what was read so far stands
    }
    return extras;
}

} // namespace rawfile
