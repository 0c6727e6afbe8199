#include "tree/MassTree.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "engine/MassIndex.h"
#include "tree/Labels.h"

namespace msnav {

namespace {

// The label texts carry at most nine masses, so this view holds MS orders 2 to 10. An experiment of a
// higher order is left out of it entirely (the view by experiment still shows it): labelling it with
// nine masses would give an MS11 group the label of a different, shorter chain, and a host that stored
// such a label would get back the wrong spectrum.
bool ShownByMass(const MSnExperimentInfo* experiment) {
    return experiment != nullptr && experiment->nMSOrder >= 2 &&
           experiment->nMSOrder <= labels::kMaxLabelOrder;
}

// Orders whose masses fit the nine that the label state keeps; the labels of this view hold no others.
bool HoldsOrder(int order) {
    return order >= 2 && order <= labels::kMaxLabelOrder;
}

constexpr std::uint32_t kNoNode = UINT32_MAX;

// The chain prefixes met so far, each with its node, answering as the level list (tree/MSnLevel.h)
// does: the first record in list order of the given order whose masses lie within the tolerance of
// the chain's at the compared positions. Its records hold their masses alone, in one array, rather
// than a heap block of twelve slots each: a large run has hundreds of thousands of them.
class LevelTable {
public:
    explicit LevelTable(double tolerance) : m_tolerance(tolerance) { m_index.Reset(tolerance); }

    // The node of the first level of the order that matches the masses at positions 0 to
    // positions - 1 (at most order - 1), or kNoNode.
    std::uint32_t Find(int order, const double* masses, int positions) const {
        auto qualifies = [&](int i) { return Qualifies(i, order, masses, positions); };
        int found = ChainIndex::kScanList;
        if (positions > 0 && std::isfinite(m_tolerance))
            found = m_index.FirstMatch(order, masses, positions, qualifies);
        if (found == ChainIndex::kScanList) {
            found = -1;
            for (int i = 0; i < (int)m_levels.size() && found < 0; ++i)
                if (qualifies(i))
                    found = i;
        }
        return found >= 0 ? m_levels[(std::size_t)found].node : kNoNode;
    }

    // Appends the level of the order whose masses are the chain's first order - 1.
    void Add(int order, const double* masses, std::uint32_t node) {
        const auto offset = static_cast<std::uint32_t>(m_masses.size());
        m_masses.insert(m_masses.end(), masses, masses + std::max(order - 1, 0));
        m_levels.push_back(Level{order, node, offset});
        m_index.Add(order, m_masses.data() + offset);
    }

private:
    struct Level {
        int order = 0;
        std::uint32_t node = kNoNode;
        std::uint32_t offset = 0; // of its masses in m_masses
    };

    bool Qualifies(int index, int order, const double* masses, int positions) const {
        const Level& held = m_levels[(std::size_t)index];
        if (held.order != order)
            return false;
        const double* heldMasses = m_masses.data() + held.offset;
        for (int j = 0; j < positions; ++j) {
            const double mass = masses[j];
            if (!(mass - m_tolerance <= heldMasses[j] && mass + m_tolerance >= heldMasses[j]))
                return false;
        }
        return true;
    }

    double m_tolerance;
    std::vector<Level> m_levels;
    std::vector<double> m_masses;
    ChainIndex m_index;
};

// Whether the chain of the given order lies within the tolerance of itself at every position, as
// the level rule compares it.
bool MatchesItself(const MSnExperimentInfo* experiment, int order, double tolerance) {
    for (int j = 0; j <= order - 2; ++j) {
        const double mass = experiment->dPrecursorMass[j];
        if (!(mass - tolerance <= mass && mass + tolerance >= mass))
            return false;
    }
    return true;
}

} // namespace

// Writes one label into the text pool, field by field as the label formats print them ("%d" and
// "%.2f"); labels are ASCII.
class MassTree::Writer {
public:
    explicit Writer(std::vector<char>& text) : m_text(text), m_start(text.size()) {}
    Writer& Put(const char* text) {
        m_text.insert(m_text.end(), text, text + std::strlen(text));
        return *this;
    }
    Writer& Number(int value) {
        char digits[16];
        const auto result = std::to_chars(digits, digits + sizeof digits, value);
        m_text.insert(m_text.end(), digits, result.ptr);
        return *this;
    }
    Writer& Mass(double value) {
        char digits[kMassChars];
        int length = 0;
        if (std::isfinite(value)) {
            const auto result =
                std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 2);
            length = result.ec == std::errc() ? (int)(result.ptr - digits) : 0;
        } else {
            length = std::snprintf(digits, sizeof digits, "%.2f", value); // "nan", "-inf", ...
        }
        m_text.insert(m_text.end(), digits, digits + std::max(length, 0));
        return *this;
    }
    // "m1,m2,...": the first count masses joined by commas.
    Writer& Masses(const double* masses, int count) {
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                Put(",");
            Mass(masses[i]);
        }
        return *this;
    }
    // A text written before, from position from on.
    Writer& Copy(Run run, std::uint32_t from) {
        for (std::uint32_t i = from; i < run.length; ++i)
            m_text.push_back(m_text[run.offset + i]);
        return *this;
    }
    Run Done() const { return {(std::uint32_t)m_start, (std::uint32_t)(m_text.size() - m_start)}; }

private:
    static constexpr int kMassChars = 320; // "%.2f" of any double
    std::vector<char>& m_text;
    std::size_t m_start;
};

MassTree::MassTree(const CMSnExperiment& experiments) {
    Build(experiments);
    // The mass that "%lf" reads back from each precursor label, which the order and the labels follow.
    std::vector<double> readBack(m_nodes.size());
    for (std::size_t i = 0; i < m_nodes.size(); ++i)
        readBack[i] = labels::ReadBackMass(m_nodes[i].mass);
    OrderSiblings(readBack);
    FixLabels(experiments, readBack);
}

template <class Visit>
void MassTree::EachScan(const CMSnExperiment& experiments, const Node& node, Visit&& visit) const {
    for (std::uint32_t k = 0; k < node.memberCount; ++k) {
        const CMSnSpectra& spectra = experiments.GetAt((int)m_members[node.firstMember + k])->Spectra;
        for (int s = 0; s < spectra.GetSize(); ++s)
            visit(*spectra.GetAt(s));
    }
}

namespace {

// Sibling precursor items stand in ascending order of the mass their label shows. The item data
// holds only the integer part, so sorting on it alone put "336.71" before "336.19" whenever 336.71
// came first in the run. Labels that show the same mass keep the order of their integer parts (a
// label of 500.00 can stand for 499.996 or for 500.004) and then the order they were made in: among
// items with equal labels the first in pre-order is the one a stored label finds, and that stays
// the first. The order never contradicts the integer order, so the control's sort by item data
// leaves it as it is. A mass whose label is not a number ("nan") goes last.
bool StandsBefore(double massA, int dataA, double massB, int dataB) {
    const bool numberA = !std::isnan(massA), numberB = !std::isnan(massB);
    if (numberA != numberB)
        return numberA;
    if (numberA && massA != massB)
        return massA < massB;
    return dataA < dataB;
}

} // namespace

void MassTree::OrderSiblings(const std::vector<double>& readBack) {
    auto order = [&](std::vector<std::uint32_t>& list) {
        std::stable_sort(list.begin(), list.end(), [&](std::uint32_t a, std::uint32_t b) {
            return StandsBefore(readBack[a], labels::PrecursorItemData(m_nodes[a].mass), readBack[b],
                                labels::PrecursorItemData(m_nodes[b].mass));
        });
    };
    order(m_tops);
    std::vector<std::uint32_t> children;
    for (Node& node : m_nodes) {
        children.clear();
        for (std::uint32_t child = node.firstChild; child != kNone; child = m_nodes[child].next)
            children.push_back(child);
        if (children.size() < 2)
            continue;
        order(children);
        node.firstChild = children.front();
        node.lastChild = children.back();
        for (std::size_t i = 0; i + 1 < children.size(); ++i)
            m_nodes[children[i]].next = children[i + 1];
        m_nodes[children.back()].next = kNone;
    }
}

void MassTree::Build(const CMSnExperiment& experiments) {
    const double tolerance = experiments.GetTolerance();
    const int count = experiments.GetSize();
    // The node of every experiment's own chain, where its scans go. The level that pass 1 finds for
    // the whole chain stays the first match for it, as the list only grows at its end; one that pass 1
    // makes is the first match too, unless the chain fails to match itself (a NaN mass, a negative
    // tolerance): such a chain is looked up again once every level is made, and may find none.
    std::vector<std::uint32_t> own((std::size_t)count, kNone);
    std::vector<int> lookUp;
    LevelTable levels(tolerance);
    for (int e = 0; e < count; ++e) {
        const MSnExperimentInfo* experiment = experiments.GetAt(e);
        if (!ShownByMass(experiment))
            continue;
        const double* masses = experiment->dPrecursorMass;
        for (int i = 0; i <= experiment->nMSOrder - 2; ++i) {
            const int order = i + 2;
            if (const std::uint32_t found = levels.Find(order, masses, order - 1); found != kNoNode) {
                own[(std::size_t)e] = found;
                continue;
            }
            const auto index = static_cast<std::uint32_t>(m_nodes.size());
            Node& node = m_nodes.emplace_back();
            node.mass = masses[i];
            node.order = order;
            const std::uint32_t parent = i == 0 ? kNoNode : levels.Find(order - 1, masses, order - 2);
            if (parent == kNoNode) {
                m_tops.push_back(index);
            } else {
                Node& above = m_nodes[parent];
                if (above.lastChild == kNone)
                    above.firstChild = index;
                else
                    m_nodes[above.lastChild].next = index;
                above.lastChild = index;
            }
            levels.Add(order, masses, index);
            own[(std::size_t)e] = index;
            if (i == experiment->nMSOrder - 2 && !MatchesItself(experiment, order, tolerance)) {
                own[(std::size_t)e] = kNone;
                lookUp.push_back(e);
            }
        }
    }
    for (int e : lookUp) {
        const MSnExperimentInfo* experiment = experiments.GetAt(e);
        if (const std::uint32_t found =
                levels.Find(experiment->nMSOrder, experiment->dPrecursorMass, experiment->nMSOrder - 1);
            found != kNoNode)
            own[(std::size_t)e] = found;
    }
    // The experiments of every node, in their order.
    for (int e = 0; e < count; ++e)
        if (own[(std::size_t)e] != kNone)
            ++m_nodes[own[(std::size_t)e]].memberCount;
    std::uint32_t offset = 0;
    for (Node& node : m_nodes) {
        node.firstMember = offset;
        offset += node.memberCount;
        node.memberCount = 0;
    }
    m_members.resize(offset);
    for (int e = 0; e < count; ++e) {
        if (own[(std::size_t)e] == kNone)
            continue;
        Node& node = m_nodes[own[(std::size_t)e]];
        m_members[node.firstMember + node.memberCount++] = (std::uint32_t)e;
    }
}

namespace {

// The state of the label-fixing walk: it reads the provisional tree in pre-order, item by item, and
// closes a group at the last child of its precursor item. The summary items it remembers are named by
// their node (each node has one total composite or composite item and one average item).
struct Fixer {
    int order = 0;
    double masses[labels::kMaxLabelMasses] = {};
    std::uint32_t total = UINT32_MAX;
    int ms3Count = 0;
    std::uint32_t composite = UINT32_MAX;
    std::uint32_t average = UINT32_MAX;
    std::uint32_t firstScanNode = UINT32_MAX; // the node whose first scan is the group's first scan
    int firstScanNumber = 0;
    int scanCount = 0;
    int lowestScan = INT_MAX;
    int highestScan = INT_MIN;
};

} // namespace

void MassTree::FixLabels(const CMSnExperiment& experiments, const std::vector<double>& readBack) {
    // Item states: a summary item is provisional until it is labelled or deleted.
    enum class State : std::uint8_t { Provisional, Labelled, Deleted };
    struct Items {
        State summary = State::Provisional;
        State average = State::Provisional;
    };
    std::vector<Items> items(m_nodes.size());
    Fixer f;

    auto close = [&]() {
        Run composite; // this group's composite label, when it gets one
        if (f.composite != kNone && f.scanCount > 0) {
            Writer label(m_text); // kCompositeHeadFormat, then the mass list
            label.Put("Composite spectrum MS").Number(f.order).Put(" ").Masses(f.masses, f.order - 1);
            composite = m_nodes[f.composite].summary = label.Done();
            m_filters.push_back(composite);
            items[f.composite].summary = State::Labelled;
        }
        if (f.average != kNone && f.scanCount > 1 && (long long)f.highestScan - f.lowestScan > 1 &&
            f.lowestScan != 0) {
            Writer label(m_text); // kAverageHeadFormat, the mass list, then kScanRangeFormat
            label.Put("Average spectrum MS").Number(f.order).Put(" ").Masses(f.masses, f.order - 1);
            label.Put(" (").Number(f.lowestScan).Put("-").Number(f.highestScan).Put(")");
            m_nodes[f.average].average = label.Done();
            m_filters.push_back(m_nodes[f.average].average);
            items[f.average].average = State::Labelled;
        }
        if (f.total != kNone) {
            if (f.ms3Count > 1) {
                Writer label(m_text); // kTotalCompositeFormat
                label.Put("Total composite spectrum for ").Mass(f.masses[0]);
                m_nodes[f.total].summary = label.Done();
                m_filters.push_back(m_nodes[f.total].summary);
                items[f.total].summary = State::Labelled;
            } else {
                items[f.total].summary = State::Deleted;
                f.total = kNone;
            }
        }
        if (f.scanCount == 0) {
            if (f.composite != kNone)
                items[f.composite].summary = State::Deleted;
            if (f.average != kNone)
                items[f.average].average = State::Deleted;
        } else if (f.scanCount == 1) {
            if (f.average != kNone)
                items[f.average].average = State::Deleted;
            if (f.firstScanNode != kNone) {
                Writer label(m_text);
                if (f.composite != kNone) {
                    // "Single" and the composite label from the blank after "Composite", then
                    // kSingleScanFormat.
                    label.Put("Single").Copy(composite, labels::kCompositeWordLength);
                    label.Put(" (").Number(f.firstScanNumber).Put(")");
                } else {
                    label.Put("Single spectrum MS2 ").Mass(f.masses[0]); // kSingleMS2Format
                    label.Put(" (").Number(f.firstScanNumber).Put(")");
                }
                m_nodes[f.firstScanNode].single = label.Done();
            }
        }
        f.composite = f.average = kNone;
    };

    // Pre-order over the nodes, with an explicit stack: a node's precursor children, then its two
    // summary items and its scans; its group closes after its last child.
    struct Frame {
        std::uint32_t node;
        std::uint32_t child;
        bool started;
    };
    std::vector<Frame> stack;
    stack.reserve(labels::kMaxLabelOrder);
    for (std::uint32_t top : m_tops) {
        stack.push_back({top, kNone, false});
        while (!stack.empty()) {
            Frame& frame = stack.back();
            const std::uint32_t index = frame.node;
            if (!frame.started) {
                frame.started = true;
                // The precursor item itself, read from its label as the walk over a tree reads it.
                const Node& node = m_nodes[index];
                // "MS%d precursor %lf" of the label gives its order and the mass read back from it.
                if (HoldsOrder(node.order)) {
                    f.order = node.order;
                    f.masses[node.order - 2] = readBack[index];
                }
                f.composite = f.average = kNone;
                if (f.order == 2) {
                    f.total = kNone;
                    f.ms3Count = 0;
                } else if (f.order == 3) {
                    ++f.ms3Count;
                }
                frame.child = node.firstChild;
            } else {
                frame.child = m_nodes[frame.child].next;
            }
            if (frame.child != kNone) {
                stack.push_back({frame.child, kNone, false});
                continue;
            }
            // The summary items: a total composite item for MS2, else a composite item, then the average.
            const Node& node = m_nodes[index];
            if (node.order == 2) {
                f.total = index;
                f.firstScanNode = kNone;
            } else {
                if (HoldsOrder(node.order))
                    f.order = node.order;
                f.composite = index;
                f.firstScanNode = kNone;
                f.scanCount = 0;
            }
            if (HoldsOrder(node.order))
                f.order = node.order;
            f.average = index;
            f.firstScanNode = kNone;
            f.lowestScan = INT_MAX;
            f.highestScan = INT_MIN;
            f.scanCount = 0;
            EachScan(experiments, node, [&](const MSnSpectraInfo& info) {
                const int scan = info.nScanNumber;
                if (f.scanCount == 0) {
                    f.firstScanNode = index;
                    f.firstScanNumber = scan;
                }
                f.lowestScan = scan < f.lowestScan ? scan : f.lowestScan;
                f.highestScan = scan > f.highestScan ? scan : f.highestScan;
                ++f.scanCount;
            });
            close();
            stack.pop_back();
        }
    }

    // Deleted items carry no label; provisional ones keep theirs.
    for (std::size_t i = 0; i < m_nodes.size(); ++i) {
        Node& node = m_nodes[i];
        if (items[i].summary == State::Provisional) {
            Writer label(m_text);
            if (node.order == 2)
                label.Put("Total composite spectrum for "); // kTotalComposite
            else
                label.Put("Composite spectrum MS").Number(node.order).Put(" "); // kCompositeHeadFormat
            node.summary = label.Done();
        } else if (items[i].summary == State::Deleted) {
            node.summary = Run{};
        }
        if (items[i].average == State::Provisional) {
            Writer label(m_text); // kAverageProvisionalFormat
            label.Put("Average spectrum MS").Number(node.order).Put(" (x-x)");
            node.average = label.Done();
        } else if (items[i].average == State::Deleted) {
            node.average = Run{};
        }
    }
}

const wchar_t* MassTree::Widen(Run run, std::wstring& buffer) const {
    buffer.assign(m_text.begin() + run.offset, m_text.begin() + run.offset + run.length);
    return buffer.c_str();
}

void MassTree::AppendFilters(CStringArray& filters) const {
    std::wstring text;
    for (Run run : m_filters)
        filters.Add(std::wstring_view(Widen(run, text), run.length));
}

void MassTree::Insert(CTreeCtrl& tree, const CMSnExperiment& experiments, bool bIncludeScans) const {
    struct Frame {
        std::uint32_t node;
        HTREEITEM item;
        std::uint32_t child;
    };
    std::vector<Frame> stack;
    std::wstring text;
    std::vector<char> scratch;
    // A label written into the scratch text (the precursor and scan formats), as wide characters.
    auto widened = [&]() {
        text.assign(scratch.begin(), scratch.end());
        return text.c_str();
    };
    for (std::uint32_t top : m_tops) {
        stack.push_back({top, nullptr, kNone});
        HTREEITEM parent = TVI_ROOT;
        while (!stack.empty()) {
            Frame& frame = stack.back();
            const Node& node = m_nodes[frame.node];
            if (frame.item == nullptr) {
                parent = stack.size() > 1 ? stack[stack.size() - 2].item : TVI_ROOT;
                const int image = labels::PrecursorImage(node.order);
                scratch.clear(); // kPrecursorFormat
                Writer(scratch).Put("MS").Number(node.order).Put(" precursor ").Mass(node.mass);
                frame.item = tree.InsertItem(widened(), image, image, parent, TVI_LAST);
                if (frame.item == nullptr)
                    return; // the control takes nothing more (no window)
                tree.SetItemData(frame.item, (DWORD_PTR)(LPARAM)labels::PrecursorItemData(node.mass));
                frame.child = node.firstChild;
            } else {
                frame.child = m_nodes[frame.child].next;
            }
            if (frame.child != kNone) {
                stack.push_back({frame.child, nullptr, kNone});
                continue;
            }
            HTREEITEM item = frame.item;
            const int image = labels::kSpectrumImage;
            if (!node.summary.Empty())
                tree.InsertItem(Widen(node.summary, text), image, image, item, TVI_LAST);
            if (!node.average.Empty())
                tree.InsertItem(Widen(node.average, text), image, image, item, TVI_LAST);
            bool first = true;
            EachScan(experiments, node, [&](const MSnSpectraInfo& scan) {
                if (first && !node.single.Empty()) {
                    tree.InsertItem(Widen(node.single, text), image, image, item, TVI_LAST);
                } else if (bIncludeScans) {
                    // kScanFormat, "%d at %.2f mins", written without a CString of its own for each of
                    // the many scans.
                    scratch.clear();
                    Writer(scratch)
                        .Number(scan.nScanNumber)
                        .Put(" at ")
                        .Mass(scan.dRetentionTime)
                        .Put(" mins");
                    tree.InsertItem(widened(), image, image, item, TVI_LAST);
                }
                first = false;
            });
            stack.pop_back();
        }
    }
}

} // namespace msnav
