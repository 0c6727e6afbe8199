// Labels as people type them: blanks collapsed before matching, and the nearest labels when none
// matches.
#pragma once

#include <string>
#include <vector>

namespace msnav::session {

// text with leading and trailing blanks removed and every run of blanks (spaces, tabs, line breaks)
// inside it made one space. Labels are written with single spaces, so a label typed or pasted with
// other spacing still finds its item.
std::string CollapseBlanks(const std::string& text);

// Up to count of the candidates nearest to text by edit distance, ignoring case, nearest first; equally
// near ones keep the candidates' order. Duplicates are named once, and candidates that differ from text
// in more than half of their characters are not named.
// maxDistance, when not 0, names only candidates within that many edits.
std::vector<std::string> NearestTexts(const std::string& text, const std::vector<std::string>& candidates,
                                      std::size_t count = 3, std::size_t maxDistance = 0);

// " (did you mean 'a', 'b' or 'c'?)", or empty when there is nothing to suggest.
std::string DidYouMean(const std::vector<std::string>& suggestions);

} // namespace msnav::session
