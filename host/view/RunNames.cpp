#include "host/view/RunNames.h"

#include <filesystem>
#include <map>

namespace msnav::view {

namespace fs = std::filesystem;

namespace {

// The last count parts of a path, joined with '/'.
std::string Tail(const std::vector<std::string>& parts, std::size_t count) {
    std::string text;
    for (std::size_t i = parts.size() - std::min(count, parts.size()); i < parts.size(); ++i)
        text += (text.empty() ? "" : "/") + parts[i];
    return text;
}

std::vector<std::string> PartsOf(const std::string& path) {
    std::error_code ec;
    fs::path full = fs::absolute(path, ec);
    if (ec)
        full = path;
    std::vector<std::string> parts;
    for (const fs::path& part : full.lexically_normal())
        if (!part.empty() && part != "/")
            parts.push_back(part.string());
    if (parts.empty())
        parts.push_back(path);
    return parts;
}

} // namespace

std::vector<std::string> RunLabels(const std::vector<std::string>& runPaths) {
    std::vector<std::vector<std::string>> parts;
    for (const std::string& path : runPaths)
        parts.push_back(PartsOf(path));
    std::vector<std::string> labels(runPaths.size());
    for (std::size_t i = 0; i < runPaths.size(); ++i) {
        // The fewest trailing parts that no other path of a different location ends in.
        std::size_t count = 1;
        for (std::size_t j = 0; j < runPaths.size(); ++j) {
            if (j == i || parts[j] == parts[i])
                continue;
            while (count < parts[i].size() && Tail(parts[i], count) == Tail(parts[j], count))
                ++count;
        }
        labels[i] = Tail(parts[i], count);
    }
    // One file named more than once: numbered in order.
    std::map<std::string, int> seen;
    for (std::string& label : labels)
        if (int n = ++seen[label]; n > 1)
            label += " (" + std::to_string(n) + ")";
    return labels;
}

} // namespace msnav::view
