// Shared by the spectrum tests: a host with a main window and a tree, experiment lists built in code,
// and hand-built trees.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "afx/afx.h"
#include "afx/treewalk.h"
#include "tests/msnspectra/EngineAccess.h"
#include "tests/support/ExperimentBuilders.h"

namespace spectratest {

using msnavtest::Experiment;
using msnavtest::Scan;
using msnavtest::Texts;

inline std::vector<std::pair<int, double>> Scans(const CMSnSpectra& list) {
    std::vector<std::pair<int, double>> out;
    for (int i = 0; i < list.GetSize(); ++i)
        out.push_back({list.GetAt(i)->nScanNumber, list.GetAt(i)->dRetentionTime});
    return out;
}

// The first item in pre-order with the label, or null.
inline HTREEITEM Find(const CTreeCtrl& tree, const wchar_t* label) {
    HTREEITEM found = nullptr;
    msnav::WalkPreOrder(tree, [&](HTREEITEM item) {
        if (tree.GetItemText(item) == label)
            found = item;
        return found == nullptr;
    });
    return found;
}

// A host: the application object with its main window, the host's tree in it, and an engine on it.
struct HostFixture : ::testing::Test {
    CWinApp app;
    CFrameWnd frame;
    CTreeCtrl tree;
    CMSnData data{&tree};

    void SetUp() override {
        ASSERT_TRUE(frame.Create(nullptr, L"main"));
        app.m_pMainWnd = &frame;
        ASSERT_TRUE(tree.Create(TVS_HASLINES, CRect(0, 0, 1, 1), &frame, 1));
        data.SetAnalysisInfo(static_cast<CRawfile*>(nullptr), 0.5f, 0, 0.0, 0.0);
    }
    void TearDown() override { app.m_pMainWnd = nullptr; }

    void Add(MSnExperimentInfo* experiment) { MSnDataTestAccess::Experiments(data)->Add(experiment); }
    HTREEITEM Item(const wchar_t* label, HTREEITEM parent = TVI_ROOT) {
        return tree.InsertItem(label, 11, 11, parent, TVI_LAST);
    }
    void ShowScans(bool show) { MSnDataTestAccess::IncludeSingleScan(data) = show; }
};

} // namespace spectratest
