/*
 * Normalizes the blanks of a label and ranks known labels by how few edits separate them from a
 * given text. NearestTexts lowercases both sides, scores each distinct candidate with
 * EditDistance, drops the distant ones and returns the best in their original spelling. DidYouMean
 * turns such a list into a phrase to append to a message.
 */
#include "session/LabelMatch.h"

#include <algorithm>
#include <cctype>
#include <numeric>
#include <unordered_set>

#include "session/HostError.h"

namespace msnav::session {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string Lower(const std::string& text) {
    std::string out = text;
    // The cast keeps bytes above 127 from reaching tolower as negative values, which is undefined.
    for (char& c : out)
        c = (char)std::tolower((unsigned char)c);
    return out;
}

// Edit distance over bytes in which swapping two neighbours counts as one edit, as typing errors go
// (optimal string alignment: three rows).
std::size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
    std::iota(previous.begin(), previous.end(), std::size_t{0});
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t substitute = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitute});
            // The swap case: for "ab" and "ba" at i = j = 2 this takes before[0] + 1 = 1, where
            // substitutions alone would cost 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                current[j] = std::min(current[j], before[j - 2] + 1);
        }
        // Rotates the rows: before becomes row i - 1, previous row i, and current the oldest,
        // which the next pass overwrites.
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return previous[b.size()];
}

} // namespace

std::string CollapseBlanks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    bool pendingBlank = false;
    for (char c : text) {
        if (IsBlank(c)) {
            // Stays false while out is empty, which drops leading blanks; after a trailing run no
            // character follows, so its space is never written.
            pendingBlank = !out.empty();
            continue;
        }
        if (pendingBlank)
            out += ' ';
        pendingBlank = false;
        out += c;
    }
    return out;
}

std::vector<std::string> NearestTexts(const std::string& text, const std::vector<std::string>& candidates,
                                      std::size_t count, std::size_t maxDistance) {
    const std::string wanted = Lower(text);
    std::vector<std::pair<std::size_t, std::size_t>> ranked; // distance, candidate index
    std::unordered_set<std::string> seen;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        // Compares the text as written, so candidates that differ only in case both stay in.
        if (!seen.insert(candidates[i]).second)
            continue;
        // With two texts of 5 bytes, a distance of 2 passes the test below (4 <= 5) and 3 does not
        // (6 > 5).
        const std::size_t distance = EditDistance(wanted, Lower(candidates[i]));
        // A candidate that shares less than half of its text with the wanted one is no suggestion.
        if (2 * distance <= std::max(wanted.size(), candidates[i].size()) &&
            (maxDistance == 0 || distance <= maxDistance))
            ranked.emplace_back(distance, i);
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> nearest;
    for (std::size_t k = 0; k < ranked.size() && nearest.size() < count; ++k)
        nearest.push_back(candidates[ranked[k].second]);
    return nearest;
}

std::string DidYouMean(const std::vector<std::string>& suggestions) {
    if (suggestions.empty())
        return "";
    std::string text = " (did you mean ";
    for (std::size_t i = 0; i < suggestions.size(); ++i) {
        if (i > 0)
            text += i + 1 == suggestions.size() ? " or " : ", ";
        text += Quoted(suggestions[i]);
    }
    return text + "?)";
}

} // namespace msnav::session
