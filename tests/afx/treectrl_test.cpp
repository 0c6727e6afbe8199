/*
 * Drives the tree control through its public calls and checks the items, texts and handles that
 * come back; two further tests cover the current thread and the resource chain. The fixture gives
 * a test a frame window and an empty tree inside it, since a tree without a window takes no items.
 * Larger tests keep their own record of what the tree should hold and compare the two from time to
 * time. A handle whose item is gone must be refused for good, even when its place has been taken
 * by a new item.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <random>

#include <string>
#include <vector>

#include "afx/afx.h"

namespace {

// The frame is created first because the tree's Create needs a parent that has a window. As
// members, the tree is also destroyed before the frame.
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
    // Walks the siblings in a loop and goes one level down for the children, so an item comes
    // before its subtree. A null handle ends the loop, which also covers an empty tree and an item
    // without children.
    void Dump(HTREEITEM item, int depth, std::vector<std::wstring>& out) {
        for (; item; item = tree.GetNextSiblingItem(item)) {
            out.push_back(std::wstring((size_t)depth, L'-') + tree.GetItemText(item).str());
            Dump(tree.GetChildItem(item), depth + 1, out);
        }
    }
};

// Zero counts as equal to any value, so this is no true ordering: 250 and 300 both equal 0 yet
// differ from each other. What a sort makes of it depends on the order the items start in.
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
    // Both a missing parent and a parent object that has no window of its own make Create fail and
    // leave the tree without a handle.
    EXPECT_FALSE(tree.Create(0, CRect(0, 0, 1, 1), &orphan, 1)); // a parent without a window
    EXPECT_EQ(tree.GetSafeHwnd(), nullptr);
    EXPECT_EQ(tree.GetRootItem(), nullptr);
}

TEST_F(TreeFixture, InsertsLastOrFirstAndNavigates) {
    HTREEITEM a = tree.InsertItem(L"a", 1, 1);
    HTREEITEM b = tree.InsertItem(L"b", 2, 2, a);
    tree.InsertItem(L"c", 3, 3, a);
    // Placed before "a" although inserted last; the other inserts name no position and go to the
    // end of their parent's children.
    tree.InsertItem(L"z", 0, 0, TVI_ROOT, TVI_FIRST);
    EXPECT_EQ(Dump(), (std::vector<std::wstring>{L"z", L"a", L"-b", L"-c"}));
    EXPECT_EQ(tree.GetParentItem(b), a);
    // The parent of a top-level item is null and not TVI_ROOT, although TVI_ROOT is what an insert
    // takes.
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
    // "c" was never deleted by name; it went with its parent "b". Its old handle reads as an empty
    // text, and changes through it report failure instead of reaching another item.
    EXPECT_EQ(tree.GetItemText(c), L"");
    EXPECT_FALSE(tree.SetItemText(c, L"gone"));
    EXPECT_FALSE(tree.DeleteItem(c));
    EXPECT_TRUE(tree.DeleteAllItems());
    EXPECT_EQ(tree.GetCount(), 0u);
}

TEST_F(TreeFixture, SortIsStableAndTreatsZeroAsEqual) {
    HTREEITEM parent = tree.InsertItem(L"p");
    // The two items with 300 show that equal keys keep their order, and the three zeros at the end
    // must stay behind the numbers and in the order they were inserted.
    const std::pair<const wchar_t*, int> children[] = {{L"300a", 300}, {L"250", 250}, {L"300b", 300},
                                                       {L"total", 0},  {L"avg", 0},   {L"scan", 0}};
    for (auto [label, data] : children)
        tree.SetItemData(tree.InsertItem(label, parent), (DWORD_PTR)data);
    // Only the direct children of the given parent are sorted; the last field is handed to the
    // comparison, which ignores it.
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
    // The tree is never destroyed directly: its window goes with the frame's, and the items go
    // with the window.
    frame.DestroyWindow(); // children go with their parent
    EXPECT_EQ(tree.GetSafeHwnd(), nullptr);
    EXPECT_EQ(tree.GetCount(), 0u);
}

TEST(AfxThread, TheApplicationObjectIsTheCurrentThread) {
    EXPECT_EQ(AfxGetThread(), nullptr);
    {
        // Constructing the application object registers it as the current thread and its
        // destructor takes it back, so the scope leaves nothing set for other tests.
        CWinApp app(L"msnav");
        EXPECT_EQ(AfxGetThread(), &app);
        EXPECT_EQ(AfxGetApp(), &app);
    }
    EXPECT_EQ(AfxGetThread(), nullptr);
}

TEST(AfxModule, TheResourceChainFindsTheFirstModuleHoldingAResource) {
    // The table and the module keep pointers to this data, so it is static and outlives the time
    // on the chain.
    static const unsigned char bytes[] = {1, 2, 3};
    static const AFX_RESOURCE table[] = {{14602, 2, bytes, sizeof bytes}};
    static const AFX_MODULE_RESOURCES module{"test", table, 1};
    AFX_EXTENSION_MODULE state;
    EXPECT_FALSE(AfxInitExtensionModule(state, nullptr));
    ASSERT_TRUE(AfxInitExtensionModule(state, &module));
    EXPECT_EQ(AfxFindResourceHandle(MAKEINTRESOURCE(14602), RT_BITMAP), nullptr); // not on the chain yet
    // The constructor puts the object on the resource chain, which owns it until
    // AfxTermExtensionModule; it must not be deleted here.
    new CDynLinkLibrary(state);
    EXPECT_EQ(AfxFindResourceHandle(MAKEINTRESOURCE(14602), RT_BITMAP), &module);
    EXPECT_EQ(AfxFindResourceHandle(MAKEINTRESOURCE(14603), RT_BITMAP), nullptr);
    AfxTermExtensionModule(state);
    EXPECT_EQ(AfxFindResourceHandle(MAKEINTRESOURCE(14602), RT_BITMAP), nullptr);
}

// Random inserts, deletions and new texts against a plain record of what the tree should hold: every
// live item keeps its text, parent and place, every deleted one's handle is refused (also once its
// slot is used again), and texts survive the pool being compacted.
TEST_F(TreeFixture, HandlesAndTextsFollowARandomHistory) {
    std::mt19937 rng(3);
    struct Known {
        HTREEITEM parent;
        std::wstring text;
    };
    std::map<HTREEITEM, Known> live;
    std::vector<HTREEITEM> dead;
    // Holds handles of deleted items too. A pick may therefore be dead: an insert then falls back
    // to the root, and a rename or deletion is passed over.
    std::vector<HTREEITEM> handles;
    for (int step = 0; step < 20000; ++step) {
        const int action = (int)(rng() % 10);
        if (action < 5 || live.empty()) {
            HTREEITEM parent = TVI_ROOT;
            // Three times in four a known handle is tried as the parent, which gives deep subtrees
            // for the deletions below to take away.
            if (!handles.empty() && rng() % 4 != 0)
                parent = handles[rng() % handles.size()];
            if (parent != TVI_ROOT && !live.count(parent))
                parent = TVI_ROOT;
            // Up to 39 extra characters make the texts differ in length, so the gaps they leave in
            // the pool differ too.
            const std::wstring text = L"item " + std::to_wstring(step) + std::wstring(rng() % 40, L'x');
            HTREEITEM item = tree.InsertItem(text.c_str(), parent);
            ASSERT_NE(item, nullptr);
            // The root is recorded as null because that is what GetParentItem answers for a
            // top-level item.
            live[item] = {parent == TVI_ROOT ? nullptr : parent, text};
            handles.push_back(item);
        } else if (action < 7) {
            HTREEITEM item = handles[rng() % handles.size()];
            if (!live.count(item))
                continue;
            const std::wstring text = L"renamed " + std::to_wstring(step);
            ASSERT_TRUE(tree.SetItemText(item, text.c_str()));
            live[item].text = text;
        } else {
            HTREEITEM item = handles[rng() % handles.size()];
            if (!live.count(item))
                continue;
            // The item and everything below it go.
            std::vector<HTREEITEM> gone{item};
            // The list grows while it is walked: each item adds its children at the end, and these
            // are reached in turn until no descendant is left. It is walked by index because
            // push_back may move the elements and make iterators invalid.
            for (std::size_t i = 0; i < gone.size(); ++i)
                for (const auto& [handle, known] : live)
                    if (known.parent == gone[i])
                        gone.push_back(handle);
            ASSERT_TRUE(tree.DeleteItem(item));
            // Moved from the live items to the dead ones only after the tree has deleted them, so
            // that the check below expects a refusal from the whole subtree.
            for (HTREEITEM g : gone) {
                live.erase(g);
                dead.push_back(g);
            }
        }
        if (step % 1000 == 999) {
            ASSERT_EQ(tree.GetCount(), live.size());
            for (const auto& [handle, known] : live) {
                ASSERT_EQ(tree.GetItemText(handle).str(), known.text);
                ASSERT_EQ(tree.GetParentItem(handle), known.parent);
            }
            // Dead handles are never dropped from this list, so an early one is tried again long
            // after its place may have been reused.
            for (HTREEITEM handle : dead) {
                ASSERT_EQ(tree.GetItemText(handle), L"");
                ASSERT_FALSE(tree.SetItemData(handle, 1));
            }
        }
    }
}

TEST_F(TreeFixture, HandlesOfAnotherTreeOrOfAnEmptiedTreeAreRefused) {
    CTreeCtrl other;
    ASSERT_TRUE(other.Create(TVS_HASLINES, CRect(0, 0, 1, 1), &frame, 14601));
    HTREEITEM mine = tree.InsertItem(L"mine");
    HTREEITEM theirs = other.InsertItem(L"theirs");
    EXPECT_EQ(tree.GetItemText(theirs), L"");
    EXPECT_FALSE(tree.DeleteItem(theirs));
    // A handle from another tree is no valid parent either: the insert fails and does not fall
    // back to the root.
    EXPECT_EQ(tree.InsertItem(L"child", theirs), nullptr);
    EXPECT_EQ(other.GetItemText(mine), L"");
    EXPECT_TRUE(tree.DeleteAllItems());
    HTREEITEM again = tree.InsertItem(L"again"); // very likely the slot of "mine"
    // The new handle must differ from the old one even if the item sits in the same place, or the
    // old handle would quietly name the new item.
    EXPECT_NE(again, mine);
    EXPECT_EQ(tree.GetItemText(mine), L"");
    EXPECT_EQ(tree.GetItemText(again), L"again");
    // TVI_ROOT and TVI_LAST are markers for an insert and not items, so they have no text.
    EXPECT_EQ(tree.GetItemText(TVI_ROOT), L"");
    EXPECT_EQ(tree.GetItemText(TVI_LAST), L"");
}

// Texts whose characters all lie below 256 are kept one byte a character, others wide: either kind
// comes back as it went in, through renames from one kind to the other and the pools' compaction,
// and a view of one compares equal to the same text in wide characters.
TEST_F(TreeFixture, TextsOfEveryCharacterRangeComeBackAsTheyWent) {
    // The texts lie on both sides of the one-byte limit, with U+00FF as the last that fits and
    // U+0100 as the first that does not. The value 0x110000 needs a wchar_t of 32 bits.
    const std::wstring texts[] = {L"MS2 precursor 445.12",
                                  L"caf\u00e9 \u00ff",
                                  L"\u0100 just above",
                                  L"\u4e2d\u6587",
                                  std::wstring(1, (wchar_t)0xD800) + L" lone surrogate",
                                  std::wstring(1, (wchar_t)0x110000) + L" beyond Unicode",
                                  L""};
    const std::size_t kinds = std::size(texts);
    // Items that keep their first text, and items renamed again and again, each time to the next kind,
    // so that dead texts pile up and the pools are compacted under the kept ones.
    std::vector<HTREEITEM> kept, renamed;
    for (const std::wstring& text : texts) {
        kept.push_back(tree.InsertItem(text.c_str()));
        renamed.push_back(tree.InsertItem(text.c_str()));
    }
    // In each round an item takes the text one further along the list. With seven texts, item 1
    // gets text 1, then 2, and so on to 6, then 0. The last round is 399, a multiple of seven, so
    // each item ends with the kind it began with.
    for (std::size_t round = 0; round < 400; ++round)
        for (std::size_t i = 0; i < kinds; ++i)
            ASSERT_TRUE(tree.SetItemText(renamed[i], (texts[(i + round) % kinds] + L" ....").c_str()));
    for (std::size_t i = 0; i < kinds; ++i) {
        for (const auto& [item, expected] :
             {std::pair{kept[i], texts[i]}, std::pair{renamed[i], texts[(i + 399) % kinds] + L" ...."}}) {
            EXPECT_EQ(tree.GetItemText(item).str(), expected) << i;
            const CTreeItemText view = tree.GetItemTextView(item);
            EXPECT_EQ(view, CTreeItemText(expected)) << i;
            EXPECT_EQ(view.ToWide(), expected) << i;
            // The cast to an unsigned type keeps a negative wchar_t from counting as below 256. An
            // empty text has no wide character, so it too must be held in the narrow form.
            const bool byteEach = std::all_of(expected.begin(), expected.end(),
                                              [](wchar_t c) { return (std::uint32_t)c < 256; });
            EXPECT_EQ(view.Narrow() != nullptr, byteEach) << i;
        }
    }
    // The shorter text is the beginning of the kept one, so a comparison that stopped at the
    // shorter length would wrongly call them equal.
    EXPECT_NE(tree.GetItemTextView(kept[1]), CTreeItemText(std::wstring_view(L"caf\u00e9")));
}
