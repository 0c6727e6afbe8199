// Shared by the tree tests: access to the engine's private steps, experiment lists built in code, and
// a tree dump that shows labels, nesting, images and item data.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "afx/afx.h"
#include "afx/treewalk.h"
#include "engine/MSnData.h"
#include "tests/support/ExperimentBuilders.h"
#include "tree/TreeCaches.h"

struct MSnDataTestAccess {
    static CMSnExperiment* Experiments(CMSnData& d) { return d.m_pExperiments; }
    static CStringArray& Filters(CMSnData& d) { return d.m_ProcessingFilters; }
    static void FillTreeByMass(CMSnData& d, CTreeCtrl* tree, bool scans) { d.FillTreeByMass(tree, scans); }
    static CTreeCtrl* CreateTemporaryTreeControl(CMSnData& d, bool scans) {
        return d.CreateTemporaryTreeControl(scans);
    }
    static void GetExpandedBranches(CMSnData& d, CString& s) { d.GetExpandedBranches(s); }
    static void SetExpandedBranches(CMSnData& d, CString& s) { d.SetExpandedBranches(s); }
    static HTREEITEM Match(CMSnData& d, const wchar_t* text) {
        CString s(text);
        return d.MatchStringToTreeItem(&s);
    }
    static int& TreeMode(CMSnData& d) { return d.m_nTreeMode; }
    static void SetSummaryClock(CMSnData& d, msnav::SummaryClock clock) {
        d.TreeCaches().summaryClock = clock;
    }
};

namespace treetest {

using msnavtest::Experiment;
using msnavtest::Scan;
using msnavtest::Texts;

// Every item in pre-order as "<depth dashes><label> |image|data".
inline std::vector<std::string> Dump(const CTreeCtrl& tree) {
    std::vector<std::string> lines;
    msnav::WalkPreOrder(tree, [&](HTREEITEM item) {
        int depth = 0;
        for (HTREEITEM p = tree.GetParentItem(item); p != nullptr; p = tree.GetParentItem(p))
            ++depth;
        int image = -1, selected = -1;
        tree.GetItemImage(item, image, selected);
        std::string line = std::string((size_t)depth, '-') + tree.GetItemText(item).ToUtf8() + " |" +
                           std::to_string(image) + "|" + std::to_string((LPARAM)tree.GetItemData(item));
        if (selected != image)
            line += " selected " + std::to_string(selected);
        lines.push_back(line);
        return true;
    });
    return lines;
}

// The lines of a dump that are not scan items.
inline std::vector<std::string> WithoutScans(const std::vector<std::string>& lines) {
    std::vector<std::string> kept;
    for (const std::string& line : lines)
        if (line.find(" mins |") == std::string::npos)
            kept.push_back(line);
    return kept;
}

// A host's main window with its tree, and an engine holding an experiment list built in code.
struct TreeFixture : ::testing::Test {
    CFrameWnd frame;
    CTreeCtrl tree;
    CMSnData data{&tree};

    void SetUp() override {
        ASSERT_TRUE(frame.Create(nullptr, L"main"));
        ASSERT_TRUE(tree.Create(TVS_HASLINES, CRect(0, 0, 1, 1), &frame, 1));
        Analyse(0.5f);
    }
    void Analyse(float tolerance, int mode = 0) {
        data.SetAnalysisInfo(static_cast<CRawfile*>(nullptr), tolerance, mode, 0.0, 0.0);
    }
    void Add(MSnExperimentInfo* experiment) { MSnDataTestAccess::Experiments(data)->Add(experiment); }
    std::vector<std::string> Filters() { return Texts(MSnDataTestAccess::Filters(data)); }
    std::vector<std::string> Fill(bool scans = true) {
        tree.DeleteAllItems();
        MSnDataTestAccess::FillTreeByMass(data, &tree, scans);
        return Dump(tree);
    }
};

} // namespace treetest
