// A light pass over an mzXML file for the scan attributes the backend does not keep. Every tag ends at
// the next '>', so reading the file in pieces delimited by '>' puts each tag's attributes in one piece.
#include "reference/mzxml_extras.h"

#include "reference/plain_view.h"

#include <cstdlib>
#include <fstream>
#include <limits>

namespace msnav::rawfile {
namespace {

// The UTF-8 of a code point.
void PutCodePoint(std::string& out, unsigned long c) {
    if (c < 0x80) {
        out += (char)c;
    } else if (c < 0x800) {
        out += (char)(0xc0 | (c >> 6));
        out += (char)(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += (char)(0xe0 | (c >> 12));
        out += (char)(0x80 | ((c >> 6) & 0x3f));
        out += (char)(0x80 | (c & 0x3f));
    } else {
        out += (char)(0xf0 | (c >> 18));
        out += (char)(0x80 | ((c >> 12) & 0x3f));
        out += (char)(0x80 | ((c >> 6) & 0x3f));
        out += (char)(0x80 | (c & 0x3f));
    }
}

// The text with the predefined entities and character references resolved; false when another
// reference remains (the well-formedness check has refused undeclared ones; declared ones refuse the run).
bool Unescape(const std::string& text, std::string& out) {
    static const std::pair<const char*, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        bool replaced = false;
        for (const auto& [entity, ch] : entities) {
            std::size_t n = std::char_traits<char>::length(entity);
            if (text.compare(i, n, entity) == 0) {
                out += ch;
                i += n - 1;
                replaced = true;
                break;
            }
        }
        if (!replaced && text.compare(i, 2, "&#") == 0) {
            bool hex = i + 2 < text.size() && text[i + 2] == 'x';
            const char* digits = text.c_str() + i + (hex ? 3 : 2);
            char* end = nullptr;
            unsigned long c = std::strtoul(digits, &end, hex ? 16 : 10);
            if (end != digits && *end == ';' && c > 0 && c <= 0x10ffff) {
                PutCodePoint(out, c);
                i = (std::size_t)(end - text.c_str());
                replaced = true;
            }
        }
        if (!replaced)
            return false;
    }
    return true;
}

std::string Unescape(const std::string& text) {
    std::string out;
    return Unescape(text, out) ? out : text;
}

double MzText(const std::string& raw) {
    std::string text;
    if (!Unescape(raw, text))
        return std::numeric_limits<double>::quiet_NaN();
    std::size_t first = text.find_first_not_of(" \t\r\n");
    std::size_t last = text.find_last_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::numeric_limits<double>::quiet_NaN();
    text = text.substr(first, last - first + 1);
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    return *end == '\0' ? v : std::numeric_limits<double>::quiet_NaN();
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
        // Comments read as blanks: a copy of a scan inside one is no scan.
        std::shared_ptr<std::istream> view = OpenPlainView(path, false);
        if (!view)
            return extras;
        std::istream& in = *view;
        std::string piece;
        MzXmlScanExtra* current = nullptr;
        bool inPrecursorMz = false; // the piece after a precursorMz start tag holds its text
        while (std::getline(in, piece, '>')) {
            if (inPrecursorMz) {
                inPrecursorMz = false;
                std::size_t end = piece.find('<');
                if (current && end != std::string::npos)
                    current->precursorMzs.back() = MzText(piece.substr(0, end));
            }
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
                current->precursorMzs.push_back(std::numeric_limits<double>::quiet_NaN());
                inPrecursorMz = piece.back() != '/';
            }
        }
    } catch (...) {
        // what was read so far stands
    }
    return extras;
}

} // namespace msnav::rawfile
