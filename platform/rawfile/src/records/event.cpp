// Scan events: the stages and mass ranges of how a scan was acquired.
#include "afx/exception.h"
#include "rawfile/rawfile.h"

namespace {
template <typename T> T& Checked(std::vector<T>& items, int i) {
    if (i < 0 || i >= (int)items.size())
        AfxThrowInvalidArgException();
    return items[(size_t)i];
}
} // namespace

// A negative count is a caller error, raised like an index out of range.
void CScanEvent::NumReactions(int count) {
    if (count < 0)
        AfxThrowInvalidArgException();
    m_reactions.resize((size_t)count);
}

CMSReaction& CScanEvent::Reaction(int i) {
    return Checked(m_reactions, i);
}
const CMSReaction& CScanEvent::Reaction(int i) const {
    return Checked(const_cast<std::vector<CMSReaction>&>(m_reactions), i);
}

void CScanEvent::NumMassRanges(int count) {
    if (count < 0)
        AfxThrowInvalidArgException();
    m_ranges.resize((size_t)count);
}

CMassRange& CScanEvent::Range(int i) {
    return Checked(m_ranges, i);
}
const CMassRange& CScanEvent::Range(int i) const {
    return Checked(const_cast<std::vector<CMassRange>&>(m_ranges), i);
}
