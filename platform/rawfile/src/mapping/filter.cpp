// Filter strings (read and written) and scan numbers of native ids.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "mapping/spectrum_header.h"

namespace msnav::rawfile {

namespace {
// Rejects a leading sign or letter, so words such as "nan@" or "inf@", which strtod would accept,
// are not taken for a mass.
bool StartsNumber(std::string_view token) {
    return !token.empty() && (std::isdigit((unsigned char)token[0]) || token[0] == '.');
}
} // namespace

namespace {
// The blank-separated words of a text, without copying it.
template <typename F> void ForEachWord(const std::string& text, F&& f) {
    std::size_t i = 0, n = text.size();
    while (i < n) {
        while (i < n && std::isspace((unsigned char)text[i]))
            ++i;
        std::size_t start = i;
        while (i < n && !std::isspace((unsigned char)text[i]))
            ++i;
        // The callback returns false to end the walk early. The view it gets points into text, so
        // it must not outlive that string.
        if (i > start && !f(std::string_view(text).substr(start, i - start)))
            return;
    }
}
} // namespace

std::vector<Stage> FilterStages(const std::string& filter) {
    std::vector<Stage> stages;
    ForEachWord(filter, [&](std::string_view token) {
        std::size_t at = token.find('@');
        if (at == std::string_view::npos || at == 0 || !StartsNumber(token))
            return true;
        std::string massText(token.substr(0, at));
        char* end = nullptr;
        double mass = std::strtod(massText.c_str(), &end);
        // The whole text before "@" must be a number; "445.1x@cid35" is passed over.
        if (end != massText.c_str() + massText.size() || !Known(mass))
            return true;
        Stage stage;
        stage.mass = mass;
        const std::size_t point = massText.find('.');
        const int decimals = point == std::string::npos ? 0 : (int)(massText.size() - point - 1);
        // Half a unit of the last written decimal: "445.12" gives 0.005, "445" gives 0.5.
        // RefineFilterStages uses it as its tolerance.
        stage.rounding = 0.5 * std::pow(10.0, -std::min(decimals, 15));
        // "cid35.00"; a supplemental activation after a further "@" is not a stage of its own.
        std::string rest(token.substr(at + 1));
        std::size_t next = rest.find('@');
        if (next != std::string::npos)
            rest.resize(next);
        std::size_t letters = 0;
        while (letters < rest.size() && std::isalpha((unsigned char)rest[letters]))
            ++letters;
        if (letters > 0)
            stage.activation = rest.substr(0, letters);
        // Parsing starts after the letters; with no digits there, strtod returns 0, so "hcd" alone
        // has energy 0.
        double energy = std::strtod(rest.c_str() + letters, &end);
        stage.energy = Known(energy) ? energy : 0.0;
        stages.push_back(stage);
        return true;
    });
    return stages;
}

// Puts back digits the filter text rounded away: a stage at 445.12 with rounding 0.005 takes a
// precursor mass of 445.1234, which is 0.0034 off.
void RefineFilterStages(std::vector<Stage>& stages, const std::vector<PrecursorHeader>& precursors) {
    for (Stage& stage : stages) {
        if (stage.rounding <= 0.0)
            continue;
        // The filter's text rounds the mass; a hair more for the binary value of either number.
        const double within = stage.rounding * (1.0 + 1e-9) + 1e-12 * std::fabs(stage.mass);
        auto agrees = [&](double mass) { return Known(mass) && std::fabs(mass - stage.mass) <= within; };
        for (const PrecursorHeader& p : precursors) {
            const double mass = p.Mass();
            // An equal mass adds nothing, so the search goes on to later precursors. The first
            // that agrees but differs wins.
            if (agrees(mass) && mass != stage.mass) {
                stage.mass = mass;
                break;
            }
        }
    }
}

// Gives 1 for "ms", 3 for "ms3" and 0 when no word states an order; the first match ends the walk.
int FilterOrder(const std::string& filter) {
    int order = 0;
    ForEachWord(filter, [&](std::string_view token) {
        if (token == "ms") {
            order = 1;
            return false;
        }
        if (token.size() > 2 && token.substr(0, 2) == "ms") {
            std::string digits(token.substr(2));
            char* end = nullptr;
            long n = std::strtol(digits.c_str(), &end, 10);
            // Trailing characters or a number outside 1 to 99 leave the search running.
            if (*end == '\0' && n > 0 && n < 100) {
                order = (int)n;
                return false;
            }
        }
        return true;
    });
    return order;
}

// Values that aren't whole numbers from 1 up are ignored: 2, 2.5, 2 gives 2. Both "no level" and
// "conflicting levels" return 0, but only a conflict sets problem.
int MsLevelOf(const std::vector<double>& values, std::string& problem) {
    int level = 0;
    for (double v : values) {
        // Capping before the cast keeps a huge value within int.
        int here = Known(v) && v >= 1.0 && v == std::floor(v) ? (int)std::min(v, 1e6) : 0;
        if (here != 0 && level != 0 && here != level) {
            problem =
                "it gives two ms levels (" + std::to_string(level) + " and " + std::to_string(here) + ")";
            return 0;
        }
        if (here != 0)
            level = here;
    }
    return level;
}

// The header's own level wins over the filter text; with neither, the spectrum counts as order 1.
int MsOrderOf(const SpectrumHeader& spectrum) {
    if (spectrum.msLevel > 0)
        return spectrum.msLevel;
    return std::max(1, FilterOrder(spectrum.filter));
}

std::string WriteFilter(bool negative, bool profile, int msOrder, const std::vector<Stage>& chain, double low,
                        double high) {
    std::string text = negative ? "-" : "+";
    text += profile ? " p" : " c";
    text += " NSI Full ms";
    // Order 1 stays plain "ms", which FilterOrder reads back as 1.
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

// Returns -1 when no usable number is found, and RunBuilder::Add then numbers the spectrum by file
// position.
long ScanNumberFromId(const std::string& id) {
    for (std::size_t pos = id.find("scan="); pos != std::string::npos; pos = id.find("scan=", pos + 1)) {
        // The key must start the id or follow a blank, so "prescan=7" does not match.
        if (pos > 0 && id[pos - 1] != ' ')
            continue;
        const char* digits = id.c_str() + pos + 5;
        if (!std::isdigit((unsigned char)*digits))
            continue;
        char* end = nullptr;
        long n = std::strtol(digits, &end, 10);
        // The upper limit lets the caller cast the result to int.
        if ((*end == '\0' || *end == ' ') && n >= 0 && n <= 0x7fffffffL)
            return n;
    }
    return -1;
}

} // namespace msnav::rawfile
