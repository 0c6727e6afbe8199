#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "afx/afx.h"

namespace {

struct TreeFixture : ::testing::Test {
    CFrameWnd frame;
    CTreeCtrl tree;
    void SetUp() override {
        ASSERT_TRUE(frame.Create(nullptr, L"main"));
        ASSERT_TRUE(tree.Create(TVS_HASLINES, CRect(0, 0, 1, 1), &frame, 14600));
    }
    // Labels in pre-order with their depth, e.g. "a" "-b".
    std::vector<std::wstring> Dump() {
        std::vector<std::wstring> out;
        Dump(tree.GetRootItem(), 0, out);
        return out;
    }
    void Dump(HTREEITEM item, int depth, std::vector<std::wstring>& out) {
        for (; item; item = tree.GetNextSiblingItem(item)) {
            out.push_back(std::wstring((size_t)depth, L'-') + tree.GetItemText(item).str());
            Dump(tree.GetChildItem(item), depth + 1, out);
        }
    }
};

int CompareData(LPARAM a, LPARAM b, LPARAM) {
    if (a == 0 || b == 0)
        return 0;
    return a < b ? -1 : a > b ? 1 : 0;
}

} // namespace

TEST(CTreeCtrlWindow, WithoutAWindowNothingIsInsertedOrFound) {
    CTreeCtrl tree;
    EXPECT_EQ(tree.InsertItem(L"x"), nullptr);
    CWnd orphan;
    EXPECT_FALSE(tree.Create(0, CRect(0, 0, 1, 1), nullptr, 1));
    EXPECT_FALSE(tree.Create(0, CRect(0, 0, 1, 1), &orphan, 1)); // a parent without a window
    EXPECT_EQ(tree.GetSafeHwnd(), nullptr);
    EXPECT_EQ(tree.GetRootItem(), nullptr);
}

TEST_F(TreeFixture, InsertsLastOrFirstAndNavigates) {
    HTREEITEM a = tree.InsertItem(L"a", 1, 1);
    HTREEITEM b = tree.InsertItem(L"b", 2, 2, a);
    tree.InsertItem(L"c", 3, 3, a);
    tree.InsertItem(L"z", 0, 0, TVI_ROOT, TVI_FIRST);
    EXPECT_EQ(Dump(), (std::vector<std::wstring>{L"z", L"a", L"-b", L"-c"}));
    EXPECT_EQ(tree.GetParentItem(b), a);
    EXPECT_EQ(tree.GetParentItem(a), nullptr);
    EXPECT_TRUE(tree.ItemHasChildren(a));
    EXPECT_FALSE(tree.ItemHasChildren(b));
    int image = -1, selected = -1;
    EXPECT_TRUE(tree.GetItemImage(b, image, selected));
    EXPECT_EQ(image, 2);
    EXPECT_EQ(tree.GetCount(), 4u);
}

TEST_F(TreeFixture, DeletingAnItemDeletesItsSubtreeAndInvalidatesHandles) {
    HTREEITEM a = tree.InsertItem(L"a");
    HTREEITEM b = tree.InsertItem(L"b", a);
    HTREEITEM c = tree.InsertItem(L"c", b);
    tree.InsertItem(L"d");
    EXPECT_TRUE(tree.DeleteItem(b));
    EXPECT_EQ(Dump(), (std::vector<std::wstring>{L"a", L"d"}));
    EXPECT_FALSE(tree.ItemHasChildren(a));
    EXPECT_EQ(tree.GetItemText(c), L"");
    EXPECT_FALSE(tree.SetItemText(c, L"gone"));
    EXPECT_FALSE(tree.DeleteItem(c));
    EXPECT_TRUE(tree.DeleteAllItems());
    EXPECT_EQ(tree.GetCount(), 0u);
}

TEST_F(TreeFixture, SortIsStableAndTreatsZeroAsEqual) {
    HTREEITEM parent = tree.InsertItem(L"p");
    const std::pair<const wchar_t*, int> children[] = {{L"300a", 300}, {L"250", 250}, {L"300b", 300},
                                                       {L"total", 0},  {L"avg", 0},   {L"scan", 0}};
    for (auto [label, data] : children)
        tree.SetItemData(tree.InsertItem(label, parent), (DWORD_PTR)data);
    TVSORTCB sort{parent, CompareData, 0};
    EXPECT_TRUE(tree.SortChildrenCB(&sort));
    EXPECT_EQ(Dump(),
              (std::vector<std::wstring>{L"p", L"-250", L"-300a", L"-300b", L"-total", L"-avg", L"-scan"}));
}

TEST_F(TreeFixture, ExpandStateBitAndDestroyingTheWindowEmptiesTheTree) {
    HTREEITEM a = tree.InsertItem(L"a");
    tree.InsertItem(L"b", a);
    EXPECT_EQ(tree.GetItemState(a, TVIS_EXPANDED), 0u);
    tree.Expand(a, TVE_EXPAND);
    EXPECT_EQ(tree.GetItemState(a, TVIS_EXPANDED), (UINT)TVIS_EXPANDED);
    tree.Expand(a, TVE_COLLAPSE);
    EXPECT_EQ(tree.GetItemState(a, TVIS_EXPANDED), 0u);
    frame.DestroyWindow(); // children go with their parent
    EXPECT_EQ(tree.GetSafeHwnd(), nullptr);
    EXPECT_EQ(tree.GetCount(), 0u);
}

TEST(AfxThread, TheApplicationObjectIsTheCurrentThread) {
    EXPECT_EQ(AfxGetThread(), nullptr);
    {
        CWinApp app(L"msnav");
        EXPECT_EQ(AfxGetThread(), &app);
        EXPECT_EQ(AfxGetApp(), &app);
    }
    EXPECT_EQ(AfxGetThread(), nullptr);
}

TEST(AfxModule, TheResourceChainFindsTheFirstModuleHoldingAResource) {
    static const unsigned char bytes[] = {1, 2, 3};
    static const AFX_RESOURCE table[] = {{14602, 2, bytes, sizeof bytes}};
    static const AFX_MODULE_RESOURCES module{"test", table, 1};
    AFX_EXTENSION_MODULE state;
    EXPECT_FALSE(AfxInitExtensionModule(state, nullptr));
    ASSERT_TRUE(AfxInitExtensionModule(state, &module));
    EXPECT_EQ(AfxFindResourceHandle(MAKEINTRESOURCE(14602), RT_BITMAP), nullptr); // not on the chain yet
    new CDynLinkLibrary(state);
    EXPECT_EQ(AfxFindResourceHandle(MAKEINTRESOURCE(14602), RT_BITMAP), &module);
    EXPECT_EQ(AfxFindResourceHandle(MAKEINTRESOURCE(14603), RT_BITMAP), nullptr);
    AfxTermExtensionModule(state);
    EXPECT_EQ(AfxFindResourceHandle(MAKEINTRESOURCE(14602), RT_BITMAP), nullptr);
}
