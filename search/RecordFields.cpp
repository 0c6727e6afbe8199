/*
 * Turns the text of library records into values: numbers, charges, ion modes, peaks, precursor
 * chains and clean UTF-8. The functions hold no state and report bad text through their results
 * instead of throwing errors of their own. Most build on Trim and Number, and Number accepts a
 * token only as a whole, so the callers decide where a token ends. Text that is handed back for
 * display or put in an error message passes through Utf8Text.
 */
#include "search/RecordFields.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace msnav::search::fields {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// The cast matters: std::tolower is undefined for a negative char, which a Latin-1 or UTF-8 byte
// can be.
char Lower(char c) {
    return (char)std::tolower((unsigned char)c);
}

} // namespace

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Folds the spellings of a key into one, so "Num Peaks", "num_peaks" and "NUM-PEAKS" all give
// "numpeaks". Anything compared with the result must be lower case, without blanks, '_' or '-'.
std::string KeyOf(std::string_view key) {
    std::string out;
    for (char c : key)
        if (!IsBlank(c) && c != '_' && c != '-')
            out += Lower(c);
    return out;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (Lower(text[i]) != Lower(prefix[i]))
            return false;
    return true;
}

std::optional<double> Number(std::string_view text) {
    text = Trim(text);
    // std::from_chars takes a leading '-' but not a '+'.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number such as 1e999 comes back as infinity rather than as no number, so a caller must
    // test std::isfinite; from_chars also reads "nan" and "inf".
    if (result.ec == std::errc::result_out_of_range)
        return std::numeric_limits<double>::infinity();
    // Leftover characters make the whole token fail: "1+" is not read as 1.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<double> LeadingNumber(std::string_view text) {
    text = Trim(text);
    std::size_t end = 0;
    while (end < text.size() && !IsBlank(text[end]) && text[end] != ',' && text[end] != ';')
        ++end;
    return Number(text.substr(0, end));
}

// Reads lists such as "[445.12, 301.5]" or "445.12;301.5". One token that is not a number empties
// the whole result, so a caller never gets a chain with a stage left out.
std::vector<double> NumberList(std::string_view text) {
    std::vector<double> out;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && (IsBlank(text[at]) || text[at] == ',' || text[at] == ';' ||
                                    text[at] == '[' || text[at] == ']' || text[at] == '(' || text[at] == ')'))
            ++at;
        std::size_t end = at;
        while (end < text.size() && !IsBlank(text[end]) && text[end] != ',' && text[end] != ';' &&
               text[end] != ']' && text[end] != ')')
            ++end;
        if (end > at) {
            if (std::optional<double> value = Number(text.substr(at, end - at)))
                out.push_back(*value);
            else
                return {};
        }
        at = end;
    }
    return out;
}

// Accepts the sign on either side: "2+" gives 2, "-2" and "2-" give -2, and a bare "2" counts as
// positive. Text after the number and its sign is ignored, and 0 means that no charge was found.
int Charge(std::string_view text) {
    text = Trim(text);
    int sign = 1;
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        sign = text[at] == '-' ? -1 : 1;
        ++at;
    }
    int value = 0;
    std::size_t digits = 0;
    // The limit of four digits keeps value far from overflowing.
    while (at < text.size() && std::isdigit((unsigned char)text[at]) && digits < 4) {
        value = value * 10 + (text[at] - '0');
        ++at;
        ++digits;
    }
    if (digits == 0)
        return 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        sign = text[at] == '-' ? -1 : 1;
    return sign * value;
}

// Reads the charge behind the last ']': "[M+2H]2+" leaves the tail "2+" and gives 2, while
// "[M-H]-" leaves only a sign and gives -1. Without a bracket or a final sign the result is 0,
// unknown.
int ChargeOfAdduct(std::string_view adduct) {
    adduct = Trim(adduct);
    const std::size_t close = adduct.rfind(']');
    if (close == std::string_view::npos || close + 1 >= adduct.size())
        return 0;
    std::string_view tail = adduct.substr(close + 1);
    const int sign = tail.back() == '-' ? -1 : tail.back() == '+' ? 1 : 0;
    if (sign == 0)
        return 0;
    tail.remove_suffix(1);
    if (tail.empty())
        return sign;
    const int n = Charge(tail);
    return n > 0 ? sign * n : 0;
}

std::string IonMode(std::string_view text) {
    const std::string key = KeyOf(text);
    if (key == "p" || key == "+" || key == "positive" || key == "pos" || key == "positiveion")
        return "positive";
    if (key == "n" || key == "negative" || key == "neg" || key == "negativeion")
        return "negative";
    return Utf8Text(Trim(text));
}

// A quick look at the first characters, not a check of the line. A negative number passes too, so
// that PeakLine can refuse it with a reason.
bool LooksLikePeakLine(std::string_view line) {
    line = Trim(line);
    if (line.empty())
        return false;
    std::size_t at = 0;
    if (line[at] == '-' || line[at] == '+')
        ++at;
    if (at < line.size() && line[at] == '.')
        ++at;
    if (at < line.size() && std::isdigit((unsigned char)line[at]))
        return true;
    // "nan 10", "inf 3": not numbers a library should hold, but peak lines all the same.
    return StartsWithNoCase(line, "nan") || StartsWithNoCase(line, "inf") || StartsWithNoCase(line, "-inf");
}

// Appends the line's peaks to peaks, or returns false with the reason in why. Peaks read before
// the bad one stay appended, so after a failure the caller must discard what was added. A line
// without tokens succeeds and adds nothing.
bool PeakLine(std::string_view line, std::vector<Peak>& peaks, std::string& why) {
    // The common line, "mz intensity" with one blank or tab between, read without splitting.
    const std::size_t blank = line.find_first_of(" \t");
    if (blank != std::string_view::npos &&
        line.find_first_of(" \t,:;\"", blank + 1) == std::string_view::npos &&
        line.find_first_of(",:;\"") == std::string_view::npos) {
        const std::optional<double> mz = Number(line.substr(0, blank));
        const std::optional<double> intensity = Number(line.substr(blank + 1));
        if (mz && intensity && std::isfinite(*mz) && *mz > 0.0 && *mz <= kMaxMz &&
            std::isfinite(*intensity) && *intensity >= 0.0) {
            peaks.push_back({*mz, *intensity});
            return true;
        }
        // Anything else is read, and reported, as any other line.
    }
    // Groups separated by ';' (MSP's "mz int; mz int"); inside, tokens split by blanks, tabs, ',' or ':'.
    std::vector<std::string_view> tokens;
    std::vector<std::size_t> groupEnds;
    std::size_t at = 0;
    bool quoted = false;
    std::size_t start = std::string_view::npos;
    // Closes the token that began at start, if one is open, so several separators in a row make no
    // empty tokens.
    auto flush = [&](std::size_t end) {
        if (start != std::string_view::npos) {
            tokens.push_back(line.substr(start, end - start));
            start = std::string_view::npos;
        }
    };
    for (; at < line.size(); ++at) {
        const char c = line[at];
        // Quoted text is dropped whole, separators included, so an annotation with blanks or ';'
        // in it cannot split into tokens.
        if (quoted) {
            if (c == '"')
                quoted = false;
            continue;
        }
        if (c == '"') {
            flush(at);
            quoted = true;
        } else if (c == ';') {
            flush(at);
            // Each entry is the token count at the end of a group: "100 5; 200 10" gives 2 and 4.
            // A trailing ';' repeats the last count, and the loop below passes over that empty
            // group.
            groupEnds.push_back(tokens.size());
        } else if (IsBlank(c) || c == ',' || c == ':') {
            flush(at);
        } else if (start == std::string_view::npos) {
            start = at;
        }
    }
    flush(line.size());
    groupEnds.push_back(tokens.size());

    std::size_t begin = 0;
    for (std::size_t end : groupEnds) {
        const std::size_t n = end - begin;
        if (n == 0) {
            begin = end;
            continue;
        }
        // Numbers in pairs: one peak a pair. A third column of one peak (an ion charge "1+" or an
        // annotation) is left out; a line of more that are not pairs is not read.
        std::vector<double> numbers;
        for (std::size_t i = begin; i < end; ++i) {
            std::optional<double> value = Number(tokens[i]);
            if (!value) {
                // "100 20 1+" stops here with its two numbers kept. In "100 20 200 x" the bad
                // token is the fourth, so the line is refused.
                if (numbers.size() == 2 && n == 3 && i == begin + 2)
                    break;
                why = "'" + Utf8Text(tokens[i]) + "' is not a number";
                return false;
            }
            numbers.push_back(*value);
        }
        // The same third column when it happens to be a number: "100 20 1" is the peak 100 with
        // intensity 20.
        if (numbers.size() == 3 && n == 3)
            numbers.pop_back();
        if (numbers.size() % 2 != 0) {
            why = "a peak m/z without its intensity";
            return false;
        }
        for (std::size_t i = 0; i < numbers.size(); i += 2) {
            const double mz = numbers[i];
            const double intensity = numbers[i + 1];
            if (!std::isfinite(mz) || mz <= 0.0) {
                // Each number came from the token at the same place in its group, so begin + i
                // finds the text as written.
                why = "the peak m/z " + Utf8Text(tokens[begin + i]) + " is not a positive number";
                return false;
            }
            if (mz > kMaxMz) {
                why = "the peak m/z " + Utf8Text(tokens[begin + i]) + " is beyond any mass spectrum";
                return false;
            }
            if (!std::isfinite(intensity) || intensity < 0.0) {
                why =
                    "the peak intensity " + Utf8Text(tokens[begin + i + 1]) + " is not a number of 0 or more";
                return false;
            }
            peaks.push_back({mz, intensity});
        }
        begin = end;
    }
    return true;
}

// Keeps well-formed UTF-8 as it is, reads any other high byte as Latin-1, and turns control
// characters into blanks, so the result is valid UTF-8 on one line.
std::string Utf8Text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = (unsigned char)text[i];
        if (c < 0x80) {
            out += (c < 0x20 || c == 0x7f) ? ' ' : (char)c;
            ++i;
            continue;
        }
        std::size_t length = (c & 0xe0) == 0xc0 ? 2 : (c & 0xf0) == 0xe0 ? 3 : (c & 0xf8) == 0xf0 ? 4 : 0;
        // Lead bytes below 0xc2 could only start overlong forms, and those above 0xf4 lie past the
        // end of Unicode.
        bool valid = length > 0 && i + length <= text.size() && c >= 0xc2 && c <= 0xf4;
        for (std::size_t k = 1; valid && k < length; ++k)
            valid = ((unsigned char)text[i + k] & 0xc0) == 0x80;
        if (valid && length == 3) {
            const unsigned char d = (unsigned char)text[i + 1];
            // Refuses overlong three-byte forms (0xe0) and the surrogates (0xed).
            valid = !(c == 0xe0 && d < 0xa0) && !(c == 0xed && d >= 0xa0);
        }
        if (valid && length == 4) {
            const unsigned char d = (unsigned char)text[i + 1];
            // Refuses overlong four-byte forms (0xf0) and code points above U+10FFFF (0xf4).
            valid = !(c == 0xf0 && d < 0x90) && !(c == 0xf4 && d >= 0x90);
        }
        if (valid) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            // Latin-1: the byte is its own code point.
            out += (char)(0xc0 | (c >> 6));
            out += (char)(0x80 | (c & 0x3f));
            ++i;
        }
    }
    return out;
}

// Gets the MS level and precursor chain from a spectrum's label. When it returns false, msLevel
// and chain are left as they were.
bool ChainOfLabel(std::string_view name, int& msLevel, std::vector<double>& chain) {
    // "Total composite spectrum for 445.12": everything under one MS2 precursor.
    constexpr std::string_view total = "Total composite spectrum for ";
    if (StartsWithNoCase(name, total)) {
        std::string_view rest = name.substr(total.size());
        const std::optional<double> mz = LeadingNumber(rest.substr(0, rest.find(' ')));
        if (!mz || !std::isfinite(*mz))
            return false;
        msLevel = 2;
        chain = {*mz};
        return true;
    }
    for (std::string_view kind : {"Total composite spectrum MS", "Composite spectrum MS",
                                  "Average spectrum MS", "Single spectrum MS"}) {
        if (!StartsWithNoCase(name, kind))
            continue;
        std::string_view rest = name.substr(kind.size());
        int level = 0;
        std::size_t at = 0;
        // The bound on level stops a long run of digits from overflowing the int.
        while (at < rest.size() && std::isdigit((unsigned char)rest[at]) && level < 1000)
            level = level * 10 + (rest[at++] - '0');
        if (at == 0 || at >= rest.size() || rest[at] != ' ' || level < 2)
            return false;
        rest.remove_prefix(at + 1);
        std::size_t end = rest.find(' ');
        std::vector<double> masses = NumberList(rest.substr(0, end));
        // A total composite names its MS2 precursor alone; the others one precursor per stage.
        const bool total = kind.front() == 'T';
        // "Average spectrum MS3 445.12,301.5" has level 3 and needs two masses, one for each stage
        // before the last. With one mass it is refused, unless the label is a total composite.
        if (masses.empty() || (!total && (int)masses.size() != level - 1))
            return false;
        msLevel = level;
        chain = masses;
        return true;
    }
    return false;
}

} // namespace msnav::search::fields
