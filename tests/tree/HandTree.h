// Trees built by hand with the label texts of tree filling, and an engine that exposes the text
// summary and the image list, for the icon, summary and printing tests.
#pragma once

#include <initializer_list>
#include <vector>

#include "TreeTestSupport.h"
#include "afx/afx.h"
#include "engine/MSnData.h"
#include "engine/MSnExperiment.h"
#include "tree/Labels.h"

namespace tree_test {

// 12:00 UTC on Monday, March 3, 2008: the same local date in every time zone within 11 hours.
inline std::time_t FixedTime() {
    return 1204545600;
}

// Engine with the protected members that a derived host class may reach.
struct SummaryEngine : CMSnData {
    using CMSnData::CMSnData;
    using CMSnData::CreateTreeOutput;
    using CMSnData::CreateTreeOutputUtf8;
    CImageList* ImageList() const { return m_pImageList; }
    void SetTreeMode(int mode) { m_nTreeMode = mode; }
    CMSnExperiment* Experiments() const { return m_pExperiments; }
};

class HandTree {
public:
    HandTree() {
        frame.Create(nullptr, L"main");
        tree.Create(TVS_HASLINES | TVS_HASBUTTONS, CRect(0, 0, 1, 1), &frame, 14600);
    }

    // A precursor item of the view by mass: "MS%d precursor %.2f", image n - 2, the mass as data.
    HTREEITEM Precursor(HTREEITEM parent, int order, double mass) {
        CString label;
        label.Format(msnav::labels::kPrecursorFormat, order, mass);
        HTREEITEM item = tree.InsertItem(label, msnav::labels::PrecursorImage(order),
                                         msnav::labels::PrecursorImage(order), parent);
        tree.SetItemData(item, (DWORD_PTR)(int)mass);
        return item;
    }
    HTREEITEM Item(HTREEITEM parent, const CString& label) {
        return tree.InsertItem(label, msnav::labels::kSpectrumImage, msnav::labels::kSpectrumImage, parent);
    }
    HTREEITEM Scan(HTREEITEM parent, int scan, double minutes) {
        CString label;
        label.Format(msnav::labels::kScanFormat, scan, minutes);
        return Item(parent, label);
    }
    // Scan items first to last, at half a minute per scan number.
    void Scans(HTREEITEM parent, int first, int last) {
        for (int scan = first; scan <= last; ++scan)
            Scan(parent, scan, scan * 0.5);
    }

    static CString Composite(std::initializer_list<double> chain) {
        CString label;
        label.Format(msnav::labels::kCompositeHeadFormat, (int)chain.size() + 1);
        return label + msnav::labels::MassList(std::vector<double>(chain).data(), (int)chain.size());
    }
    static CString Average(std::initializer_list<double> chain, int first, int last) {
        CString label, range;
        label.Format(msnav::labels::kAverageHeadFormat, (int)chain.size() + 1);
        range.Format(msnav::labels::kScanRangeFormat, first, last);
        return label + msnav::labels::MassList(std::vector<double>(chain).data(), (int)chain.size()) + range;
    }
    static CString Single(std::initializer_list<double> chain, int scan) {
        CString order, number;
        order.Format(L"MS%d ", (int)chain.size() + 1);
        number.Format(msnav::labels::kSingleScanFormat, scan);
        return CString(msnav::labels::kSingle) + order +
               msnav::labels::MassList(std::vector<double>(chain).data(), (int)chain.size()) + number;
    }
    static CString TotalComposite(double mass) {
        CString label;
        label.Format(msnav::labels::kTotalCompositeFormat, mass);
        return label;
    }

    // The example of the summary: one MS2 precursor with two MS3 children, scans included or not.
    void BuildExample(bool withScans) {
        HTREEITEM ms2 = Precursor(TVI_ROOT, 2, 445.12);
        HTREEITEM first = Precursor(ms2, 3, 250.05);
        Item(first, Composite({445.12, 250.05}));
        Item(first, Average({445.12, 250.05}, 5, 9));
        if (withScans)
            Scans(first, 5, 9);
        HTREEITEM second = Precursor(ms2, 3, 300.10);
        Item(second, Composite({445.12, 300.10}));
        Item(second, Single({445.12, 300.10}, 12));
        Item(ms2, TotalComposite(445.12));
        Item(ms2, Average({445.12}, 3, 10));
        if (withScans)
            Scans(ms2, 3, 10);
    }

    CFrameWnd frame;
    CTreeCtrl tree;
};

// The example's text after its date line and empty line.
inline const wchar_t kExampleLines[] = L"MS2 precursor 445.12\r\n"
                                       L"|__MS3 precursor 250.05\r\n"
                                       L"|  |__Composite spectrum MS3 445.12,250.05\r\n"
                                       L"|  |__Average spectrum MS3 445.12,250.05 (5-9)\r\n"
                                       L"|__MS3 precursor 300.10\r\n"
                                       L"|  |__Composite spectrum MS3 445.12,300.10\r\n"
                                       L"|  |__Single spectrum MS3 445.12,300.10 (12)\r\n"
                                       L"|__Total composite spectrum for 445.12\r\n"
                                       L"|__Average spectrum MS2 445.12 (3-10)\r\n";

// Sets the engine's summary clock to the fixed time.
struct FixedClock {
    explicit FixedClock(CMSnData& engine) { MSnDataTestAccess::SetSummaryClock(engine, &FixedTime); }
};

} // namespace tree_test
