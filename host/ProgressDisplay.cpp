/*
 * Keeps one status line on a stream by rewriting it in place: Update redraws a counted line,
 * Finish wipes it, and StageDisplay ties an uncounted line to an object's lifetime.
 */
#include "host/ProgressDisplay.h"

#include <algorithm>

namespace msnav::host {

void ProgressDisplay::Update(long done, long total) {
    // This also keeps total above zero for the division below.
    if (total < kMinimumSpectra || done < 0)
        return;
    done = std::min(done, total);
    // The division truncates, so 4500 and 4599 of 10000 both give 45 and the second draws nothing.
    int percent = (int)(done * 100 / total);
    if (percent == m_lastPercent)
        return;
    m_lastPercent = percent;
    m_shown = true;
    // "\r" returns to the line's start and "\033[K" clears what a longer earlier line left.
    std::fprintf(m_out, "\rmsnav: reading %s: %3d%% (%ld of %ld spectra)\033[K", m_name.c_str(), percent,
                 done, total);
    std::fflush(m_out);
}

void ProgressDisplay::Finish() {
    if (!m_shown)
        return;
    m_shown = false;
    std::fputs("\r\033[K", m_out);
    std::fflush(m_out);
}

StageDisplay::StageDisplay(std::FILE* out, const std::string& text) : m_out(out) {
    if (m_out == nullptr)
        return;
    std::fprintf(m_out, "\rmsnav: %s...\033[K", text.c_str());
    std::fflush(m_out);
}

StageDisplay::~StageDisplay() {
    if (m_out == nullptr)
        return;
    std::fputs("\r\033[K", m_out);
    std::fflush(m_out);
}

} // namespace msnav::host
