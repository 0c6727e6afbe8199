// The tree by precursor mass filled pass by pass in a tree control, with provisional labels read back
// and fixed, as the engine once filled it: the reference that the engine's fill from worked-out data
// must match item for item and filter for filter.
#include "tests/tree/ReferenceFill.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cwchar>
#include <vector>

#include "afx/treewalk.h"
#include "tree/Labels.h"
#include "tree/MSnLevel.h"

namespace labels = msnav::labels;

namespace {

// The label texts carry at most nine masses, so this view holds MS orders 2 to 10. An experiment of a
// higher order is left out of it entirely (the view by experiment still shows it): labelling it with
// nine masses would give an MS11 group the label of a different, shorter chain, and a host that stored
// such a label would get back the wrong spectrum.
bool ShownByMass(const MSnExperimentInfo* experiment) {
    return experiment != nullptr && experiment->nMSOrder >= 2 &&
           experiment->nMSOrder <= labels::kMaxLabelOrder;
}

// A level record of order n for the experiment's chain: slots 0 to n - 2 from the experiment.
MSnLevelInfo* NewLevel(const MSnExperimentInfo* experiment, int order) {
    auto* level = new MSnLevelInfo;
    level->nMSOrder = order;
    for (int j = 0; j <= order - 2; ++j)
        level->dPrecursorMass[j] = experiment->dPrecursorMass[j];
    return level;
}

HTREEITEM InsertSpectrumItem(CTreeCtrl& tree, const wchar_t* label, HTREEITEM parent) {
    return tree.InsertItem(label, labels::kSpectrumImage, labels::kSpectrumImage, parent, TVI_LAST);
}

// Pass 1: one precursor item for every distinct chain prefix, nested by MS order.
void InsertPrecursorItems(CTreeCtrl& tree, const CMSnExperiment& experiments, CMSnLevel& levels) {
    const double tolerance = experiments.GetTolerance();
    for (int e = 0; e < experiments.GetSize(); ++e) {
        const MSnExperimentInfo* experiment = experiments.GetAt(e);
        if (!ShownByMass(experiment))
            continue;
        for (int i = 0; i <= experiment->nMSOrder - 2; ++i) {
            const int order = i + 2;
            MSnLevelInfo* level = NewLevel(experiment, order);
            if (levels.FindLevel(level, tolerance)) {
                delete level;
                continue;
            }
            const double mass = experiment->dPrecursorMass[i];
            HTREEITEM parent = i == 0 ? TVI_ROOT : levels.GetParentItem(level, order - 2, tolerance);
            CString label;
            label.Format(labels::kPrecursorFormat, order, mass);
            const int image = labels::PrecursorImage(order);
            HTREEITEM item = tree.InsertItem(label, image, image, parent, TVI_LAST);
            tree.SetItemData(item, (DWORD_PTR)(LPARAM)labels::PrecursorItemData(mass));
            level->hItem = item;
            levels.Add(level);
        }
    }
}

// Pass 2: every precursor item gets its provisional summary items after its precursor children.
void InsertProvisionalItems(CTreeCtrl& tree) {
    std::vector<HTREEITEM> precursors;
    msnav::WalkPreOrder(tree, [&](HTREEITEM item) {
        if (labels::StartsWith(tree.GetItemText(item), labels::kPrecursor))
            precursors.push_back(item);
        return true;
    });
    for (HTREEITEM item : precursors) {
        int order = 0;
        double mass = 0.0;
        if (std::swscanf(tree.GetItemText(item), labels::kPrecursorScan, &order, &mass) < 1)
            continue;
        CString label;
        if (order == 2) {
            InsertSpectrumItem(tree, labels::kTotalComposite, item);
        } else {
            label.Format(labels::kCompositeHeadFormat, order);
            InsertSpectrumItem(tree, label, item);
        }
        label.Format(labels::kAverageProvisionalFormat, order);
        InsertSpectrumItem(tree, label, item);
    }
}

// Pass 3: the scans of every experiment under the item of its own chain.
void InsertScanItems(CTreeCtrl& tree, const CMSnExperiment& experiments, const CMSnLevel& levels) {
    const double tolerance = experiments.GetTolerance();
    for (int e = 0; e < experiments.GetSize(); ++e) {
        const MSnExperimentInfo* experiment = experiments.GetAt(e);
        if (!ShownByMass(experiment))
            continue;
        MSnLevelInfo* level = NewLevel(experiment, experiment->nMSOrder);
        HTREEITEM parent = levels.GetLevelItem(level, tolerance);
        delete level;
        if (parent == nullptr)
            continue;
        const CMSnSpectra& spectra = experiment->Spectra;
        for (int s = 0; s < spectra.GetSize(); ++s) {
            CString label;
            label.Format(labels::kScanFormat, spectra.GetAt(s)->nScanNumber,
                         spectra.GetAt(s)->dRetentionTime);
            InsertSpectrumItem(tree, label, parent);
        }
    }
}

// Pass 4: reads the provisional labels group by group and gives every summary item its final label,
// or deletes it when its spectrum cannot be computed.
class LabelFixer {
public:
    LabelFixer(CTreeCtrl& tree, CStringArray& filters) : m_tree(tree), m_filters(filters) {}

    void Run() {
        HTREEITEM item = m_tree.GetRootItem();
        while (item != nullptr) {
            Read(item);
            // The next item is taken before a group closes: closing deletes items of the group, and
            // every precursor item below the top level is followed by its parent's summary items, so
            // the next item is never one of them.
            HTREEITEM next = msnav::NextInPreOrder(m_tree, item);
            if (!m_tree.ItemHasChildren(item) && m_tree.GetNextSiblingItem(item) == nullptr)
                CloseGroup();
            item = next;
        }
    }

private:
    void Read(HTREEITEM item) {
        const CString label = m_tree.GetItemText(item);
        if (labels::StartsWith(label, labels::kPrecursor)) {
            int order = 0;
            double mass = 0.0;
            if (std::swscanf(label, labels::kPrecursorScan, &order, &mass) == 2 && HoldsOrder(order)) {
                m_order = order;
                m_masses[order - 2] = mass;
            }
            m_composite = m_average = nullptr;
            if (m_order == 2) {
                m_total = nullptr;
                m_ms3Count = 0;
            } else if (m_order == 3) {
                ++m_ms3Count;
            }
        } else if (labels::StartsWith(label, labels::kTotalCompositeFixing)) {
            m_total = item;
            m_firstScan = nullptr;
        } else if (labels::StartsWith(label, labels::kCompositeFixing)) {
            ReadOrder(label, labels::kCompositeOrderScan);
            m_composite = item;
            m_firstScan = nullptr;
            m_scanCount = 0;
        } else if (labels::StartsWith(label, labels::kAverageFixing)) {
            ReadOrder(label, labels::kAverageOrderScan);
            m_average = item;
            m_firstScan = nullptr;
            m_lowestScan = INT_MAX;
            m_highestScan = INT_MIN;
            m_scanCount = 0;
        } else {
            if (m_scanCount == 0)
                m_firstScan = item;
            int scan = 0;
            double time = 0.0;
            if (std::swscanf(label, labels::kScanScan, &scan, &time) >= 1) {
                m_lowestScan = scan < m_lowestScan ? scan : m_lowestScan;
                m_highestScan = scan > m_highestScan ? scan : m_highestScan;
            }
            ++m_scanCount;
        }
    }

    // Closes the group of the parent of the item just read, which was its last child.
    void CloseGroup() {
        const CString masses = labels::MassList(m_masses, m_order - 1);
        CString compositeLabel;
        if (m_composite != nullptr && m_scanCount > 0) {
            compositeLabel.Format(labels::kCompositeHeadFormat, m_order);
            compositeLabel += masses;
            m_filters.Add(compositeLabel);
            m_tree.SetItemText(m_composite, compositeLabel);
        }
        // The extremes start from the first scan read, not from a sentinel scan number, so that groups
        // of scans numbered 1000000 and above get their true range.
        if (m_average != nullptr && m_scanCount > 1 && (long long)m_highestScan - m_lowestScan > 1 &&
            m_lowestScan != 0) {
            CString label;
            label.Format(labels::kAverageHeadFormat, m_order);
            label += masses;
            label.AppendFormat(labels::kScanRangeFormat, m_lowestScan, m_highestScan);
            m_filters.Add(label);
            m_tree.SetItemText(m_average, label);
        }
        if (m_total != nullptr) {
            if (m_ms3Count > 1) {
                CString label;
                label.Format(labels::kTotalCompositeFormat, m_masses[0]);
                m_filters.Add(label);
                m_tree.SetItemText(m_total, label);
            } else {
                m_tree.DeleteItem(m_total);
                m_total = nullptr;
            }
        }
        if (m_scanCount == 0) {
            DeleteIfSet(m_composite);
            DeleteIfSet(m_average);
        } else if (m_scanCount == 1) {
            DeleteIfSet(m_average);
            RelabelSingleScan(compositeLabel);
        }
        m_composite = m_average = nullptr;
    }

    // The one scan of a group becomes its single spectrum item.
    void RelabelSingleScan(const CString& compositeLabel) {
        if (m_firstScan == nullptr)
            return;
        int scan = 0;
        double time = 0.0;
        std::swscanf(m_tree.GetItemText(m_firstScan), labels::kScanScan, &scan, &time);
        CString label;
        if (m_composite != nullptr) {
            label = labels::kSingleWord;
            label += compositeLabel.Mid(labels::kCompositeWordLength);
            label.AppendFormat(labels::kSingleScanFormat, scan);
        } else {
            label.Format(labels::kSingleMS2Format, m_masses[0], scan);
        }
        m_tree.SetItemText(m_firstScan, label);
    }

    void DeleteIfSet(HTREEITEM& item) {
        if (item != nullptr)
            m_tree.DeleteItem(item);
        item = nullptr;
    }

    void ReadOrder(const CString& label, const wchar_t* format) {
        int order = 0;
        if (std::swscanf(label, format, &order) == 1 && HoldsOrder(order))
            m_order = order;
    }

    // Orders whose masses fit the nine that the state keeps; the labels of this view hold no others.
    static bool HoldsOrder(int order) { return order >= 2 && order <= labels::kMaxLabelOrder; }

    CTreeCtrl& m_tree;
    CStringArray& m_filters;
    int m_order = 0;
    double m_masses[labels::kMaxLabelMasses] = {};
    HTREEITEM m_total = nullptr;
    int m_ms3Count = 0;
    HTREEITEM m_composite = nullptr;
    HTREEITEM m_average = nullptr;
    HTREEITEM m_firstScan = nullptr;
    int m_scanCount = 0;
    int m_lowestScan = INT_MAX;
    int m_highestScan = INT_MIN;
};

// Pass 5: the scan items go; single spectrum items and every summary item stay.
void RemoveScanItems(CTreeCtrl& tree) {
    std::vector<HTREEITEM> scans;
    msnav::WalkPreOrder(tree, [&](HTREEITEM item) {
        const CString label = tree.GetItemText(item);
        for (const wchar_t* kept : {labels::kPrecursor, labels::kTotalComposite, labels::kComposite,
                                    labels::kAverage, labels::kSingle})
            if (labels::StartsWith(label, kept))
                return true;
        scans.push_back(item);
        return true;
    });
    for (HTREEITEM item : scans)
        tree.DeleteItem(item);
}

} // namespace

namespace {

// The mass a precursor item's label shows, as "%lf" reads it back; NaN for one that reads as none.
double LabelMass(const CTreeCtrl& tree, HTREEITEM item) {
    int order = 0;
    double mass = 0.0;
    if (std::swscanf(tree.GetItemText(item), labels::kPrecursorScan, &order, &mass) != 2)
        return std::nan("");
    return mass;
}

int RankCompare(LPARAM a, LPARAM b, LPARAM) {
    return a < b ? -1 : a > b ? 1 : 0;
}

// After pass 1: the precursor items of every list of siblings in the view's order, by the mass their
// labels show (a label that shows no number last), then by item data, then as they were made. The
// control sorts by item data, so each list's items carry their rank for the sort and get their own
// data back after it.
void OrderPrecursorItems(CTreeCtrl& tree) {
    std::vector<HTREEITEM> parents{TVI_ROOT};
    msnav::WalkPreOrder(tree, [&](HTREEITEM item) {
        if (tree.ItemHasChildren(item))
            parents.push_back(item);
        return true;
    });
    for (HTREEITEM parent : parents) {
        struct Child {
            HTREEITEM item;
            double mass;
            DWORD_PTR data;
        };
        std::vector<Child> children;
        for (HTREEITEM child = parent == TVI_ROOT ? tree.GetRootItem() : tree.GetChildItem(parent);
             child != nullptr; child = tree.GetNextSiblingItem(child))
            children.push_back({child, LabelMass(tree, child), tree.GetItemData(child)});
        std::vector<Child> ordered = children;
        std::stable_sort(ordered.begin(), ordered.end(), [](const Child& a, const Child& b) {
            if (std::isnan(a.mass) != std::isnan(b.mass))
                return !std::isnan(a.mass);
            if (!std::isnan(a.mass) && a.mass != b.mass)
                return a.mass < b.mass;
            return (int)(LPARAM)a.data < (int)(LPARAM)b.data;
        });
        for (std::size_t i = 0; i < ordered.size(); ++i)
            tree.SetItemData(ordered[i].item, (DWORD_PTR)(i + 1));
        TVSORTCB sort{parent, &RankCompare, 0};
        tree.SortChildrenCB(&sort);
        for (const Child& child : children)
            tree.SetItemData(child.item, child.data);
    }
}

} // namespace

void ReferenceFillByMass(CTreeCtrl& tree, const CMSnExperiment& experiments, CStringArray& filters,
                         bool includeScans) {
    filters.RemoveAll();
    if (experiments.GetSize() == 0)
        return;
    {
        CMSnLevel levels;
        InsertPrecursorItems(tree, experiments, levels);
        OrderPrecursorItems(tree);
        InsertProvisionalItems(tree);
        InsertScanItems(tree, experiments, levels);
    }
    LabelFixer(tree, filters).Run();
    if (!includeScans)
        RemoveScanItems(tree);
}

namespace {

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

CString Connector(int repeats) {
    CString connector;
    for (int i = 0; i < repeats; ++i)
        connector += L"|  ";
    connector += L"|__";
    return connector;
}

} // namespace

CString ReferenceSummaryLines(const CTreeCtrl& tree) {
    CString strOutput;
    int order = 2;
    int previousDepth = 0;
    msnav::WalkPreOrder(tree, [&](HTREEITEM item) {
        const int depth = Depth(tree, item);
        if (depth < previousDepth)
            order = order > INT_MIN + (previousDepth - depth) ? order - (previousDepth - depth) : INT_MIN;
        previousDepth = depth;
        const CString label = tree.GetItemText(item);
        if (labels::StartsWith(label, labels::kPrecursor)) {
            int parsedOrder = 0;
            double mass = 0.0;
            if (std::swscanf(label, labels::kPrecursorScan, &parsedOrder, &mass) >= 1)
                order = std::min(parsedOrder, 127);
            if (order > 2)
                strOutput += Connector(order - 3);
        } else if (IsSummary(label)) {
            strOutput += Connector(order > 2 ? order - 2 : 0);
        } else {
            return true;
        }
        strOutput += label;
        strOutput += L"\r\n";
        return true;
    });
    return strOutput;
}
