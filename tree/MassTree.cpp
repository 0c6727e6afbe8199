#include "tree/MassTree.h"

#include <climits>
#include <cwchar>

#include "tree/Labels.h"
#include "tree/MSnLevel.h"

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

// A level record of order n for the experiment's chain: slots 0 to n - 2 from the experiment.
MSnLevelInfo* NewLevel(const MSnExperimentInfo* experiment, int order) {
    auto* level = new MSnLevelInfo;
    level->nMSOrder = order;
    for (int j = 0; j <= order - 2; ++j)
        level->dPrecursorMass[j] = experiment->dPrecursorMass[j];
    return level;
}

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

// kCompositeHeadFormat: "Composite spectrum MS%d ".
CString CompositeHead(int order) {
    CString head(L"Composite spectrum MS");
    labels::AppendNumber(head, order);
    head += L' ';
    return head;
}

// Level records carry the node index, one up, in place of an item handle.
HTREEITEM NodeHandle(std::uint32_t node) {
    return reinterpret_cast<HTREEITEM>(static_cast<std::uintptr_t>(node) + 1);
}
std::uint32_t NodeOf(HTREEITEM handle) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handle) - 1);
}

} // namespace

MassTree::MassTree(const CMSnExperiment& experiments) {
    Build(experiments);
    FixLabels();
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
    CMSnLevel levels;
    {
        for (int e = 0; e < count; ++e) {
            const MSnExperimentInfo* experiment = experiments.GetAt(e);
            if (!ShownByMass(experiment))
                continue;
            for (int i = 0; i <= experiment->nMSOrder - 2; ++i) {
                const int order = i + 2;
                MSnLevelInfo* level = NewLevel(experiment, order);
                if (HTREEITEM found = levels.GetLevelItem(level, tolerance)) {
                    delete level;
                    own[(std::size_t)e] = NodeOf(found);
                    continue;
                }
                const double mass = experiment->dPrecursorMass[i];
                const auto index = static_cast<std::uint32_t>(m_nodes.size());
                Node& node = m_nodes.emplace_back();
                node.label = labels::PrecursorLabel(order, mass);
                node.readBack = labels::ReadBackMass(mass);
                node.order = order;
                node.itemData = labels::PrecursorItemData(mass);
                HTREEITEM parent = i == 0 ? nullptr : levels.GetParentItem(level, order - 2, tolerance);
                if (parent == nullptr) {
                    m_tops.push_back(index);
                } else {
                    Node& above = m_nodes[NodeOf(parent)];
                    if (above.lastChild == kNone)
                        above.firstChild = index;
                    else
                        m_nodes[above.lastChild].next = index;
                    above.lastChild = index;
                }
                level->hItem = NodeHandle(index);
                levels.Add(level);
                own[(std::size_t)e] = index;
                if (i == experiment->nMSOrder - 2 && !MatchesItself(experiment, order, tolerance)) {
                    own[(std::size_t)e] = kNone;
                    lookUp.push_back(e);
                }
            }
        }
    }
    for (int e : lookUp) {
        MSnLevelInfo* level = NewLevel(experiments.GetAt(e), experiments.GetAt(e)->nMSOrder);
        if (HTREEITEM found = levels.GetLevelItem(level, tolerance))
            own[(std::size_t)e] = NodeOf(found);
        delete level;
    }
    // The scans of every node, in the order of the experiments and of their scan lists.
    for (int e = 0; e < count; ++e)
        if (own[(std::size_t)e] != kNone)
            m_nodes[own[(std::size_t)e]].scanCount += (std::uint32_t)experiments.GetAt(e)->Spectra.GetSize();
    std::uint32_t offset = 0;
    for (Node& node : m_nodes) {
        node.firstScan = offset;
        offset += node.scanCount;
        node.scanCount = 0;
    }
    m_scans.resize(offset);
    for (int e = 0; e < count; ++e) {
        if (own[(std::size_t)e] == kNone)
            continue;
        Node& node = m_nodes[own[(std::size_t)e]];
        const CMSnSpectra& spectra = experiments.GetAt(e)->Spectra;
        for (int s = 0; s < spectra.GetSize(); ++s)
            m_scans[node.firstScan + node.scanCount++] = {spectra.GetAt(s)->nScanNumber,
                                                          spectra.GetAt(s)->dRetentionTime};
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

void MassTree::FixLabels() {
    // Item states: a summary item is provisional until it is labelled or deleted.
    enum class State : std::uint8_t { Provisional, Labelled, Deleted };
    struct Items {
        State summary = State::Provisional;
        State average = State::Provisional;
    };
    std::vector<Items> items(m_nodes.size());
    Fixer f;

    auto close = [&]() {
        const CString masses = labels::MassList(f.masses, f.order - 1);
        CString compositeLabel;
        if (f.composite != kNone && f.scanCount > 0) {
            compositeLabel = CompositeHead(f.order);
            compositeLabel += masses;
            m_filters.push_back(compositeLabel);
            m_nodes[f.composite].summary = compositeLabel;
            items[f.composite].summary = State::Labelled;
        }
        if (f.average != kNone && f.scanCount > 1 && (long long)f.highestScan - f.lowestScan > 1 &&
            f.lowestScan != 0) {
            CString label(L"Average spectrum MS"); // kAverageHeadFormat, then kScanRangeFormat
            labels::AppendNumber(label, f.order);
            label += L' ';
            label += masses;
            label += L" (";
            labels::AppendNumber(label, f.lowestScan);
            label += L'-';
            labels::AppendNumber(label, f.highestScan);
            label += L')';
            m_filters.push_back(label);
            m_nodes[f.average].average = label;
            items[f.average].average = State::Labelled;
        }
        if (f.total != kNone) {
            if (f.ms3Count > 1) {
                CString label(L"Total composite spectrum for "); // kTotalCompositeFormat
                labels::AppendMass(label, f.masses[0]);
                m_filters.push_back(label);
                m_nodes[f.total].summary = label;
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
                CString label;
                if (f.composite != kNone) {
                    label = labels::kSingleWord;
                    label += compositeLabel.Mid(labels::kCompositeWordLength);
                    label += L" ("; // kSingleScanFormat
                    labels::AppendNumber(label, f.firstScanNumber);
                    label += L')';
                } else {
                    label = L"Single spectrum MS2 "; // kSingleMS2Format
                    labels::AppendMass(label, f.masses[0]);
                    label += L" (";
                    labels::AppendNumber(label, f.firstScanNumber);
                    label += L')';
                }
                m_nodes[f.firstScanNode].single = label;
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
                    f.masses[node.order - 2] = node.readBack;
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
            for (std::uint32_t k = 0; k < node.scanCount; ++k) {
                const int scan = m_scans[node.firstScan + k].number;
                if (f.scanCount == 0) {
                    f.firstScanNode = index;
                    f.firstScanNumber = scan;
                }
                f.lowestScan = scan < f.lowestScan ? scan : f.lowestScan;
                f.highestScan = scan > f.highestScan ? scan : f.highestScan;
                ++f.scanCount;
            }
            close();
            stack.pop_back();
        }
    }

    // Deleted items carry no label; provisional ones keep theirs.
    for (std::size_t i = 0; i < m_nodes.size(); ++i) {
        Node& node = m_nodes[i];
        if (items[i].summary == State::Provisional) {
            if (node.order == 2)
                node.summary = labels::kTotalComposite;
            else
                node.summary = CompositeHead(node.order);
        } else if (items[i].summary == State::Deleted) {
            node.summary.Empty();
        }
        if (items[i].average == State::Provisional) {
            node.average = L"Average spectrum MS"; // kAverageProvisionalFormat
            labels::AppendNumber(node.average, node.order);
            node.average += L" (x-x)";
        } else if (items[i].average == State::Deleted)
            node.average.Empty();
    }
}

void MassTree::Insert(CTreeCtrl& tree, bool bIncludeScans) const {
    struct Frame {
        std::uint32_t node;
        HTREEITEM item;
        std::uint32_t child;
    };
    std::vector<Frame> stack;
    for (std::uint32_t top : m_tops) {
        stack.push_back({top, nullptr, kNone});
        HTREEITEM parent = TVI_ROOT;
        while (!stack.empty()) {
            Frame& frame = stack.back();
            const Node& node = m_nodes[frame.node];
            if (frame.item == nullptr) {
                parent = stack.size() > 1 ? stack[stack.size() - 2].item : TVI_ROOT;
                const int image = labels::PrecursorImage(node.order);
                frame.item = tree.InsertItem(node.label, image, image, parent, TVI_LAST);
                if (frame.item == nullptr)
                    return; // the control takes nothing more (no window)
                tree.SetItemData(frame.item, (DWORD_PTR)(LPARAM)node.itemData);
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
            if (!node.summary.IsEmpty())
                tree.InsertItem(node.summary, image, image, item, TVI_LAST);
            if (!node.average.IsEmpty())
                tree.InsertItem(node.average, image, image, item, TVI_LAST);
            for (std::uint32_t k = 0; k < node.scanCount; ++k) {
                if (k == 0 && !node.single.IsEmpty()) {
                    tree.InsertItem(node.single, image, image, item, TVI_LAST);
                    continue;
                }
                if (!bIncludeScans)
                    continue;
                const Scan& scan = m_scans[node.firstScan + k];
                tree.InsertItem(labels::ScanLabel(scan.number, scan.time), image, image, item, TVI_LAST);
            }
            stack.pop_back();
        }
    }
}

} // namespace msnav
