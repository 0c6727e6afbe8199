// CTreeCtrl: an in-memory model of the tree-view control.
//
// Items live in a doubly linked sibling list under their parent, so insertion at either end,
// deletion and every navigation step take constant time. A handle stays valid until its item is
// deleted; handles of deleted or foreign items are refused. Without a window, insertions fail and
// look-ups find nothing, as with the real control.
//
// Items are slots of one array and their texts runs of a character pool, so a tree of a million
// items costs a few growing blocks rather than millions of small ones. A text whose characters all lie
// below 256 (every label the engine writes) is kept one byte a character, any other text four bytes a
// character in a pool of its own: the wide interface converts on the way in and out. A handle names its slot,
// the slot's generation (counted up whenever the slot is freed) and the tree, so that checking it takes a few
// comparisons.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "afx/string.h"
#include "afx/types.h"
#include "afx/window.h"

class CImageList;

#define TVI_ROOT ((HTREEITEM)(std::intptr_t)-0x10000)
#define TVI_FIRST ((HTREEITEM)(std::intptr_t)-0x0FFFF)
#define TVI_LAST ((HTREEITEM)(std::intptr_t)-0x0FFFE)
#define TVI_SORT ((HTREEITEM)(std::intptr_t)-0x0FFFD)

// Tree-view styles.
#define TVS_HASBUTTONS 0x0001u
#define TVS_HASLINES 0x0002u
#define TVS_LINESATROOT 0x0004u

// Expand codes, state bits, GetNextItem codes and image-list kinds.
#define TVE_COLLAPSE 0x0001u
#define TVE_EXPAND 0x0002u
#define TVE_TOGGLE 0x0003u
#define TVIS_SELECTED 0x0002u
#define TVIS_EXPANDED 0x0020u
#define TVGN_ROOT 0x0000u
#define TVGN_NEXT 0x0001u
#define TVGN_PREVIOUS 0x0002u
#define TVGN_PARENT 0x0003u
#define TVGN_CHILD 0x0004u
#define TVSIL_NORMAL 0
#define TVSIL_STATE 2

// An item's text where the tree keeps it, without a copy: one byte a character (the character codes
// 0 to 255) or the wide characters themselves. A wide text converts to one, so that texts of either
// kind compare and look alike. Valid until the tree next changes.
class CTreeItemText {
public:
    CTreeItemText() = default;
    CTreeItemText(std::wstring_view wide) : m_wide(wide.data()), m_length(wide.size()) {}
    CTreeItemText(const unsigned char* narrow, std::size_t length) : m_narrow(narrow), m_length(length) {}

    std::size_t GetLength() const { return m_length; }
    bool IsEmpty() const { return m_length == 0; }
    wchar_t operator[](std::size_t index) const {
        return m_narrow != nullptr ? (wchar_t)m_narrow[index] : m_wide[index];
    }
    // The bytes of a text kept one byte a character (each the character's code), or null.
    const unsigned char* Narrow() const { return m_narrow; }
    bool StartsWith(std::wstring_view prefix) const {
        if (prefix.size() > m_length)
            return false;
        for (std::size_t i = 0; i < prefix.size(); ++i)
            if ((*this)[i] != prefix[i])
                return false;
        return true;
    }
    std::wstring ToWide() const {
        std::wstring text(m_length, L'\0');
        CopyTo(text.data());
        return text;
    }
    // Writes the characters at out; returns the end of what it wrote.
    wchar_t* CopyTo(wchar_t* out) const {
        for (std::size_t i = 0; i < m_length; ++i)
            *out++ = (*this)[i];
        return out;
    }
    friend bool operator==(const CTreeItemText& a, const CTreeItemText& b) {
        if (a.m_length != b.m_length)
            return false;
        for (std::size_t i = 0; i < a.m_length; ++i)
            if (a[i] != b[i])
                return false;
        return true;
    }
    friend bool operator!=(const CTreeItemText& a, const CTreeItemText& b) { return !(a == b); }

private:
    const unsigned char* m_narrow = nullptr;
    const wchar_t* m_wide = nullptr;
    std::size_t m_length = 0;
};

typedef int (*PFNTVCOMPARE)(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);

struct TVSORTCB {
    HTREEITEM hParent;
    PFNTVCOMPARE lpfnCompare;
    LPARAM lParam;
};
typedef TVSORTCB* LPTVSORTCB;

class CTreeCtrl : public CWnd {
public:
    CTreeCtrl();
    ~CTreeCtrl() override;

    // Creates the control's window as a child of pParentWnd.
    BOOL Create(DWORD style, const RECT& rect, CWnd* pParentWnd, UINT id);
    BOOL DestroyWindow() override;

    HTREEITEM InsertItem(const wchar_t* text, int image, int selectedImage, HTREEITEM hParent = TVI_ROOT,
                         HTREEITEM hInsertAfter = TVI_LAST);
    HTREEITEM InsertItem(const wchar_t* text, HTREEITEM hParent = TVI_ROOT,
                         HTREEITEM hInsertAfter = TVI_LAST);
    BOOL DeleteItem(HTREEITEM hItem);
    BOOL DeleteAllItems();
    UINT GetCount() const;

    CString GetItemText(HTREEITEM hItem) const;
    // The item's text without a copy; empty for an unknown item. Valid until the tree next changes.
    CTreeItemText GetItemTextView(HTREEITEM hItem) const;
    BOOL SetItemText(HTREEITEM hItem, const wchar_t* text);
    BOOL GetItemImage(HTREEITEM hItem, int& image, int& selectedImage) const;
    BOOL SetItemImage(HTREEITEM hItem, int image, int selectedImage);
    DWORD_PTR GetItemData(HTREEITEM hItem) const;
    BOOL SetItemData(HTREEITEM hItem, DWORD_PTR data);
    UINT GetItemState(HTREEITEM hItem, UINT stateMask) const;
    BOOL SetItemState(HTREEITEM hItem, UINT state, UINT stateMask);

    BOOL ItemHasChildren(HTREEITEM hItem) const;
    HTREEITEM GetRootItem() const;
    HTREEITEM GetChildItem(HTREEITEM hItem) const;
    HTREEITEM GetNextSiblingItem(HTREEITEM hItem) const;
    HTREEITEM GetPrevSiblingItem(HTREEITEM hItem) const;
    HTREEITEM GetParentItem(HTREEITEM hItem) const;
    HTREEITEM GetNextItem(HTREEITEM hItem, UINT code) const;

    BOOL Expand(HTREEITEM hItem, UINT code);
    // Sorts the direct children of hParent (TVI_ROOT or null: the top level). Stable: items that
    // compare equal keep their order.
    BOOL SortChildrenCB(LPTVSORTCB pSort);

    // A number that changes whenever an item is inserted, deleted, renamed or moved, and that no other
    // tree's state shares: a caller can keep what it learnt of the texts and order of the items for as
    // long as the number stays the same.
    std::uint64_t GetChangeCount() const { return m_changeCount; }

    CImageList* SetImageList(CImageList* pImageList, int imageListType);
    CImageList* GetImageList(int imageListType) const;

private:
    struct Item {
        std::uint32_t parent = 0, firstChild = 0, lastChild = 0, prev = 0, next = 0; // 0: none (or the root)
        std::uint32_t generation = 0;
        std::uint32_t textOffset = 0, textLength = 0; // in m_texts, or in m_wideTexts when wide
        int image = 0;
        int selectedImage = 0;
        DWORD_PTR data = 0;
        UINT state = 0;
        bool live = false;
        bool wide = false; // a character of the text lies above 255
    };
    // The slot of a handle of this tree's live item, or 0; ParentFor also takes TVI_ROOT and null.
    std::uint32_t Find(HTREEITEM hItem) const;
    std::uint32_t ParentFor(HTREEITEM hParent, bool& found) const;
    HTREEITEM Handle(std::uint32_t slot) const;
    void SetText(Item& item, const wchar_t* text);
    void Unlink(std::uint32_t slot);
    void DeleteSubtree(std::uint32_t slot);
    void CompactTexts();

    std::vector<Item> m_items{1}; // slot 0 is the invisible root
    std::vector<std::uint32_t> m_free;
    std::vector<unsigned char> m_texts; // texts one byte a character
    std::vector<wchar_t> m_wideTexts;   // the other texts
    std::size_t m_deadText = 0;         // characters of the two pools that no item uses any more
    std::uint32_t m_count = 0;
    std::uint32_t m_firstGeneration = 1; // of slots made from now on: above every generation handed out
    std::uint32_t m_tag = 0;             // this tree's mark in its handles
    std::uint64_t m_changeCount = 0;
    void Changed();
    CImageList* m_pNormalImages = nullptr;
    CImageList* m_pStateImages = nullptr;
};
