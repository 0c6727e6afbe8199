// The warning list of a run.
#include "rawfile/warnings.h"

// Keeps a run's warnings once per scan and message, up to kMaxKept, and counts those beyond. One
// mutex guards the list, the seen pairs and the count; readers get copies.
void RunWarnings::Add(int scanNumber, std::string nativeId, std::string message) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_seen.count({scanNumber, message}) != 0)
        return;
    // A warning turned away is not remembered, so its repeats count again.
    if (m_list.size() >= kMaxKept) {
        ++m_dropped;
        return;
    }
    // Done before the push, which moves message away.
    m_seen.emplace(scanNumber, message);
    m_list.push_back(RunWarning{scanNumber, std::move(nativeId), std::move(message)});
}

std::vector<RunWarning> RunWarnings::List() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_list;
}

std::vector<RunWarning> RunWarnings::ListFrom(std::size_t first) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (first >= m_list.size())
        return {};
    return std::vector<RunWarning>(m_list.begin() + (std::ptrdiff_t)first, m_list.end());
}

std::size_t RunWarnings::Dropped() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dropped;
}

bool RunWarnings::Empty() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_list.empty() && m_dropped == 0;
}
