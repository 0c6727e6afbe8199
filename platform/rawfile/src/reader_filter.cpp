// Filter strings (read and written) and scan numbers of native ids.
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "reader_spectrum.h"

namespace rawfile {

namespace {
// Splits filter strings into words to pick out the precursor stages and the MS order, writes such
// strings from values, and takes the scan number out of a native id. FilterStages and FilterOrder
// both walk the words through ForEachToken, where a callback that returns true ends the walk: the
// first usable "ms" word settles the order, while stages are gathered from the whole string in
// reading order. WriteFilter puts out the same mass@activation words. No state is kept between
// calls, and input without a usable value gives an empty list, 0 or -1 rather than an error.
bool StartsNumber(const std::string& token) {
    return !token.empty() && (std::isdigit((unsigned char)token[0]) || token[0] == '.');
}

// Calls onToken with each blank-separated word of text until it returns true: what reading words
// with >> from a string stream gives, without a stream for every scan of a large run.
template <typename OnToken> void ForEachToken(const std::string& text, OnToken&& onToken) {
    std::string token;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && std::isspace((unsigned char)text[at]))
            ++at;
        std::size_t start = at;
        while (at < text.size() && !std::isspace((unsigned char)text[at]))
            ++at;
        if (at == start)
            break;
        token.assign(text, start, at - start);
        if (onToken(token))
            break;
    }
}
} // namespace

std::vector<Stage> FilterStages(const std::string& filter) {
    std::vector<Stage> stages;
    ForEachToken(filter, [&](const std::string& token) {
        std::size_t at = token.find('@');
        // The test of the first character turns away words such as "inf@cid35" or "-5@cid35",
        // which strtod alone would accept as numbers.
        if (at == std::string::npos || at == 0 || !StartsNumber(token))
            return false;
        char* end = nullptr;
        std::string massText = token.substr(0, at);
        double mass = std::strtod(massText.c_str(), &end);
        // The whole text before the "@" must be the number, so "445.1x@cid35" is passed over.
        if (end != massText.c_str() + massText.size() || !Known(mass))
            return false;
        Stage stage;
        stage.mass = mass;
        // "cid35.00"; a supplemental activation after a further "@" is not a stage of its own.
        std::string rest = token.substr(at + 1);
        std::size_t next = rest.find('@');
        if (next != std::string::npos)
            rest = rest.substr(0, next);
        std::size_t digits = 0;
        while (digits < rest.size() && std::isalpha((unsigned char)rest[digits]))
            ++digits;
        if (digits > 0)
            stage.activation = rest.substr(0, digits);
        double energy = std::strtod(rest.c_str() + digits, &end);
        stage.energy = Known(energy) ? energy : 0.0;
        stages.push_back(stage);
        return false;
    });
    return stages;
}

int FilterOrder(const std::string& filter) {
    int found = 0;
    ForEachToken(filter, [&](const std::string& token) {
        if (token == "ms") {
            found = 1;
            return true;
        }
        if (token.size() > 2 && token.compare(0, 2, "ms") == 0) {
            char* end = nullptr;
            long order = std::strtol(token.c_str() + 2, &end, 10);
            // "ms2" gives 2, while "ms0", "ms100" and "ms2x" are passed over and the search goes
            // on; 0 is left when no word fits.
            if (*end == '\0' && order > 0 && order < 100) {
                found = (int)order;
                return true;
            }
        }
        return false;
    });
    return found;
}

std::string WriteFilter(bool negative, bool profile, int msOrder, const std::vector<Stage>& chain, double low,
                        double high) {
    std::string text = negative ? "-" : "+";
    text += profile ? " p" : " c";
    text += " NSI Full ms";
    // Order 1 is written as plain "ms", which FilterOrder reads back as 1.
    if (msOrder > 1)
        text += std::to_string(msOrder);
    char buf[96];
    for (const Stage& stage : chain) {
        std::snprintf(buf, sizeof buf, " %.2f@%s%.2f", stage.mass, stage.activation.c_str(), stage.energy);
        text += buf;
    }
    if (Known(low) && Known(high)) {
        std::snprintf(buf, sizeof buf, " [%.2f-%.2f]", low, high);
        text += buf;
    }
    return text;
}

long ScanNumberFromId(const std::string& id) {
    for (std::size_t pos = id.find("scan="); pos != std::string::npos; pos = id.find("scan=", pos + 1)) {
        // The key counts only at the start of the id or after a space, so "prescan=7" does not
        // match but a later " scan=42" still does.
        if (pos > 0 && id[pos - 1] != ' ')
            continue;
        const char* digits = id.c_str() + pos + 5;
        // strtol would skip blanks and take a sign, so a digit must follow the "=" directly.
        if (!std::isdigit((unsigned char)*digits))
            continue;
        char* end = nullptr;
        long n = std::strtol(digits, &end, 10);
        if ((*end == '\0' || *end == ' ') && n >= 0 && n <= 0x7fffffffL)
            return n;
    }
    return -1;
}

} // namespace rawfile
