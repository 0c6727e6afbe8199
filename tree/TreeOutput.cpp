// The tree as indented text: a date line, an empty line, then one line per precursor and summary
// item, with bar-and-underscore connectors that show the nesting.
#include "tree/TreeOutput.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <optional>

#include "afx/treewalk.h"
#include "engine/MSnData.h"
#include "tree/Labels.h"

namespace msnav {
namespace {

std::atomic<SummaryClock> g_clock{nullptr};

// SOURCE_DATE_EPOCH, the reproducible-builds convention: whole seconds since 1970 as decimal digits,
// whose date is taken in UTC. Anything else in it is not such a time.
std::optional<std::time_t> SourceDateEpoch() {
    const char* text = std::getenv("SOURCE_DATE_EPOCH");
    if (text == nullptr || *text == '\0')
        return std::nullopt;
    long long seconds = 0;
    const char* end = text + std::strlen(text);
    auto [stop, error] = std::from_chars(text, end, seconds);
    if (error != std::errc() || stop != end || seconds < 0)
        return std::nullopt;
    return (std::time_t)seconds;
}

// The moment of the date line: the clock a test set, else SOURCE_DATE_EPOCH (in UTC, so that the
// same sources give the same text everywhere), else now in local time.
bool DateNow(std::tm& date) {
    SummaryClock clock = g_clock.load();
    if (clock == nullptr) {
        if (std::optional<std::time_t> fixed = SourceDateEpoch())
            return gmtime_r(&*fixed, &date) != nullptr;
    }
    const std::time_t now = clock != nullptr ? clock() : std::time(nullptr);
    return localtime_r(&now, &date) != nullptr;
}

// The local date, as the run-time library's current locale names weekdays and months; empty when
// it cannot be formatted.
CString DateLine() {
    constexpr size_t kDateCapacity = 128;
    std::tm local{};
    wchar_t date[kDateCapacity];
    if (!DateNow(local) || std::wcsftime(date, kDateCapacity, L"%A, %B %d, %Y", &local) == 0)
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
