// The tree as indented text: a date line, an empty line, then one line per precursor and summary
// item, with bar-and-underscore connectors that show the nesting.
#include "tree/TreeOutput.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <optional>
#include <string>
#include <string_view>

#include "afx/source_date.h"
#include "afx/treewalk.h"
#include "engine/MSnData.h"
#include "tree/Labels.h"
#include "tree/TreeCaches.h"

namespace msnav {
namespace {

// The moment of the date line: the clock a test set, else SOURCE_DATE_EPOCH (in UTC, so that the
// same sources give the same text everywhere), else now in local time.
bool DateNow(SummaryClock clock, std::tm& date) {
    if (clock == nullptr) {
        if (std::optional<std::time_t> fixed = msnav::SourceDateEpoch())
            return gmtime_r(&*fixed, &date) != nullptr;
    }
    const std::time_t now = clock != nullptr ? clock() : std::time(nullptr);
    return localtime_r(&now, &date) != nullptr;
}

// The local date, as the run-time library's current locale names weekdays and months; empty when
// it cannot be formatted.
CString DateLine(SummaryClock clock) {
    constexpr size_t kDateCapacity = 128;
    std::tm local{};
    wchar_t date[kDateCapacity];
    if (!DateNow(clock, local) || std::wcsftime(date, kDateCapacity, L"%A, %B %d, %Y", &local) == 0)
        return CString();
    return CString(date);
}

bool IsSummary(const CTreeItemText& label) {
    using namespace labels;
    return label.StartsWith(kTotalCompositeShort) || label.StartsWith(kComposite) ||
           label.StartsWith(kAverage) || label.StartsWith(kSingle);
}

// The highest MS order a scan event can carry (a signed byte). Labels of higher orders come from no
// fill; their connectors are drawn as for this order, so that a stray label cannot make a line of
// billions of characters.
constexpr int kMaxConnectorOrder = 127;

// The order of a precursor label as "MS%d precursor %lf" reads it; false when no order converts.
bool ReadOrder(const CTreeItemText& label, int& order) {
    std::size_t at = 2; // after "MS"
    while (at < label.GetLength() && std::iswspace(label[at]))
        ++at;
    const std::size_t sign = at;
    if (at < label.GetLength() && (label[at] == L'+' || label[at] == L'-'))
        ++at;
    std::size_t digits = 0;
    long long value = 0;
    while (at + digits < label.GetLength() && label[at + digits] >= L'0' && label[at + digits] <= L'9' &&
           digits < 10)
        value = value * 10 + (label[at + digits++] - L'0');
    if (digits == 0)
        return false;
    if (digits >= 10 || value > INT_MAX) {
        // Numbers that a plain int cannot hold: read as the run-time library reads them.
        const std::wstring text = label.ToWide();
        double mass = 0.0;
        return std::swscanf(text.c_str(), labels::kPrecursorScan, &order, &mass) >= 1;
    }
    order = label[sign] == L'-' ? (int)-value : (int)value;
    return true;
}

// Appends the text as CString::ToUtf8 converts it: a lone surrogate becomes U+FFFD.
void AppendUtf8Text(std::string& out, const CTreeItemText& text) {
    if (const unsigned char* narrow = text.Narrow()) {
        // Character codes below 256, each one byte or, from 128 on, two.
        std::size_t from = 0;
        for (std::size_t i = 0; i < text.GetLength(); ++i) {
            if (narrow[i] < 0x80)
                continue;
            out.append(reinterpret_cast<const char*>(narrow) + from, i - from);
            AfxAppendUtf8(out, (char32_t)narrow[i]);
            from = i + 1;
        }
        out.append(reinterpret_cast<const char*>(narrow) + from, text.GetLength() - from);
        return;
    }
    for (std::size_t i = 0; i < text.GetLength(); ++i) {
        const auto cp = (std::uint32_t)text[i];
        if (cp < 0x80)
            out += (char)cp;
        else
            AfxAppendUtf8(out, cp >= 0xD800 && cp <= 0xDFFF ? U'\uFFFD' : (char32_t)cp);
    }
}

// Drops every carriage return that a line feed follows, in place: the text of a line-feed system.
void DropCarriageReturns(std::string& text, std::size_t from) {
    std::size_t to = from;
    for (std::size_t i = from; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            text[to++] = text[i];
    text.resize(to);
}

// The summary: one line for every precursor and summary item, written in two passes over the tree,
// one to measure it and one to write it into the output's buffer.
class Summary {
public:
    explicit Summary(const CTreeCtrl& tree) : m_tree(tree) {}

    std::size_t Length() {
        std::size_t length = 0;
        Walk([&](int repeats, const CTreeItemText& label) {
            length += (repeats < 0 ? 0 : 3 * (std::size_t)repeats + 3) + label.GetLength() + 2;
        });
        return length;
    }
    void Write(wchar_t* out) {
        Walk([&](int repeats, const CTreeItemText& label) {
            for (int i = 0; i < repeats; ++i) {
                *out++ = L'|';
                *out++ = L' ';
                *out++ = L' ';
            }
            if (repeats >= 0) {
                *out++ = L'|';
                *out++ = L'_';
                *out++ = L'_';
            }
            out = label.CopyTo(out);
            *out++ = L'\r';
            *out++ = L'\n';
        });
    }

    // The lines as UTF-8, ended by carriage return and line feed as in Write.
    void AppendUtf8(std::string& out) {
        Walk([&](int repeats, const CTreeItemText& label) {
            for (int i = 0; i < repeats; ++i)
                out += "|  ";
            if (repeats >= 0)
                out += "|__";
            AppendUtf8Text(out, label);
            out += "\r\n";
        });
    }

private:
    // Calls line(repeats of "|  " before "|__", label) for every line (repeats -1: no connector), in
    // pre-order. The connector follows the MS order that the labels give, not the items' depth: the order is
    // set by every precursor item, and lowered by one for each level the walk climbs back up. In a tree
    // filled by mass the two agree. A precursor item of order 2 or below has no connector (repeats -1).
    template <class Line> void Walk(Line&& line) {
        int order = 2; // before any precursor item: the top level
        int depth = 0, previousDepth = 0;
        for (HTREEITEM item = m_tree.GetRootItem(); item != nullptr;) {
            // Saturating, so that an order read as the smallest int cannot overflow on the way back up.
            if (depth < previousDepth)
                order = order > INT_MIN + (previousDepth - depth) ? order - (previousDepth - depth) : INT_MIN;
            previousDepth = depth;
            const CTreeItemText label = m_tree.GetItemTextView(item);
            if (label.StartsWith(labels::kPrecursor)) {
                int parsed = 0;
                if (ReadOrder(label, parsed))
                    order = std::min(parsed, kMaxConnectorOrder);
                line(order > 2 ? order - 3 : -1, label);
            } else if (IsSummary(label)) {
                line(order > 2 ? order - 2 : 0, label);
            } // scan items and the view by experiment's precursor items give no line
            if (HTREEITEM child = m_tree.GetChildItem(item)) {
                item = child;
                ++depth;
                continue;
            }
            while (item != nullptr) {
                if (HTREEITEM next = m_tree.GetNextSiblingItem(item)) {
                    item = next;
                    break;
                }
                item = m_tree.GetParentItem(item);
                --depth;
            }
        }
    }

    const CTreeCtrl& m_tree;
};

} // namespace

} // namespace msnav

void CMSnData::CreateTreeOutput(CString& strOutput) {
    using namespace msnav;
    strOutput += DateLine(TreeCaches().summaryClock);
    strOutput += L"\r\n\r\n";
    if (m_pTree == nullptr)
        return;

    Summary summary(*m_pTree);
    const int start = strOutput.GetLength();
    const std::size_t length = summary.Length();
    if (length > (std::size_t)(INT_MAX - start))
        AfxThrowMemoryException();
    wchar_t* buffer = strOutput.GetBuffer(start + (int)length);
    summary.Write(buffer + start);
    strOutput.ReleaseBuffer(start + (int)length);
}

void CMSnData::CreateTreeOutputUtf8(std::string& strOutput) {
    using namespace msnav;
    const std::size_t start = strOutput.size();
    AppendUtf8Text(strOutput,
                   CTreeItemText(std::wstring_view(DateLine(TreeCaches().summaryClock).GetString())));
    strOutput += "\r\n\r\n";
    if (m_pTree != nullptr) {
        Summary summary(*m_pTree);
        strOutput.reserve(strOutput.size() + summary.Length()); // exact for ASCII labels
        summary.AppendUtf8(strOutput);
    }
    DropCarriageReturns(strOutput, start);
}
