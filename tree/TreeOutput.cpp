// The tree as indented text: a date line, an empty line, then one line per precursor and summary
// item, with bar-and-underscore connectors that show the nesting.
#include "tree/TreeOutput.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cwchar>

#include "afx/treewalk.h"
#include "engine/MSnData.h"
#include "tree/Labels.h"

namespace msnav {
namespace {

std::atomic<SummaryClock> g_clock{nullptr};

std::time_t Now() {
    SummaryClock clock = g_clock.load();
    return clock != nullptr ? clock() : std::time(nullptr);
}

// The local date, as the run-time library's current locale names weekdays and months; empty when
// it cannot be formatted.
CString DateLine() {
    constexpr size_t kDateCapacity = 128;
    const std::time_t now = Now();
    std::tm local{};
    wchar_t date[kDateCapacity];
    if (localtime_r(&now, &local) == nullptr ||
        std::wcsftime(date, kDateCapacity, L"%A, %B %d, %Y", &local) == 0)
        return CString();
    return CString(date);
}

int Depth(const CTreeCtrl& tree, HTREEITEM item) {
    int depth = 0;
    for (HTREEITEM parent = tree.GetParentItem(item); parent != nullptr; parent = tree.GetParentItem(parent))
        ++depth;
    return depth;
}

bool IsSummary(const CString& label) {
    using namespace labels;
    return StartsWith(label, kTotalCompositeShort) || StartsWith(label, kComposite) ||
           StartsWith(label, kAverage) || StartsWith(label, kSingle);
}

// The highest MS order a scan event can carry (a signed byte). Labels of higher orders come from no
// fill; their connectors are drawn as for this order, so that a stray label cannot make a line of
// billions of characters.
constexpr int kMaxConnectorOrder = 127;

// "|  " repeated, then "|__"; repeats below 0 count as none.
CString Connector(int repeats) {
    CString connector;
    for (int i = 0; i < repeats; ++i)
        connector += L"|  ";
    connector += L"|__";
    return connector;
}

} // namespace

void SetSummaryClock(SummaryClock clock) {
    g_clock.store(clock);
}

} // namespace msnav

void CMSnData::CreateTreeOutput(CString& strOutput) {
    using namespace msnav;
    strOutput += DateLine();
    strOutput += L"\r\n\r\n";
    if (m_pTree == nullptr)
        return;

    // The connector follows the MS order that the labels give, not the items' depth: the order is
    // set by every precursor item, and lowered by one for each level the walk climbs back up. In a
    // tree filled by mass the two agree.
    int order = 2; // before any precursor item: the top level
    int previousDepth = 0;
    WalkPreOrder(*m_pTree, [&](HTREEITEM item) {
        const int depth = Depth(*m_pTree, item);
        // Saturating, so that an order read as the smallest int cannot overflow on the way back up.
        if (depth < previousDepth)
            order = order > INT_MIN + (previousDepth - depth) ? order - (previousDepth - depth) : INT_MIN;
        previousDepth = depth;

        const CString label = m_pTree->GetItemText(item);
        if (labels::StartsWith(label, labels::kPrecursor)) {
            int parsedOrder = 0;
            double mass = 0.0;
            if (std::swscanf(label, labels::kPrecursorScan, &parsedOrder, &mass) >= 1)
                order = std::min(parsedOrder, kMaxConnectorOrder);
            if (order > 2)
                strOutput += Connector(order - 3);
        } else if (IsSummary(label)) {
            strOutput += Connector(order > 2 ? order - 2 : 0);
        } else {
            return true; // scan items and the view by experiment's precursor items give no line
        }
        strOutput += label;
        strOutput += L"\r\n";
        return true;
    });
}
