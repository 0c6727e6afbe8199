// A one-line progress indicator on a terminal: "msnav: reading NAME: 45% (4500 of 10000 spectra)",
// redrawn in place and cleared when the work is done.
#pragma once

#include <cstdio>
#include <string>

namespace msnav::host {

class ProgressDisplay {
public:
    // Runs of fewer spectra than this open too quickly for an indicator to help.
    static constexpr long kMinimumSpectra = 2000;

    ProgressDisplay(std::FILE* out, std::string name) : m_out(out), m_name(std::move(name)) {}
    ~ProgressDisplay() { Finish(); }
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;

    // Redraws the line when the whole percentage changed.
    void Update(long done, long total);
    // Clears the line if one was drawn.
    void Finish();

private:
    std::FILE* m_out;
    std::string m_name;
    int m_lastPercent = -1;
    bool m_shown = false;
};

// The line of a stage whose steps are not counted ("msnav: filling the tree of NAME..."): drawn when
// the stage starts and cleared when it ends, so that the user sees which stage a long run is in.
// A null stream shows nothing.
class StageDisplay {
public:
    StageDisplay(std::FILE* out, const std::string& text);
    ~StageDisplay();
    StageDisplay(const StageDisplay&) = delete;
    StageDisplay& operator=(const StageDisplay&) = delete;

private:
    std::FILE* m_out;
};

} // namespace msnav::host
