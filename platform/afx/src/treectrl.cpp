#include "afx/treectrl.h"

#include <algorithm>
#include <vector>

#include "afx/exception.h"

struct CTreeCtrl::Item {
    Item* parent = nullptr;
    Item* firstChild = nullptr;
    Item* lastChild = nullptr;
    Item* prev = nullptr;
    Item* next = nullptr;
    CString text;
    int image = 0;
    int selectedImage = 0;
    DWORD_PTR data = 0;
    UINT state = 0;
};

namespace {
inline HTREEITEM Handle(const void* item) {
    return reinterpret_cast<HTREEITEM>(const_cast<void*>(item));
}
} // namespace

CTreeCtrl::CTreeCtrl() : m_root(std::make_unique<Item>()) {}

CTreeCtrl::~CTreeCtrl() {
    CTreeCtrl::DestroyWindow();
}

BOOL CTreeCtrl::Create(DWORD style, const RECT& rect, CWnd* pParentWnd, UINT id) {
    return CreateChild(style, rect, pParentWnd, id);
}

BOOL CTreeCtrl::DestroyWindow() {
    if (m_hWnd == nullptr)
        return FALSE;
    DeleteAllItems();
    return CWnd::DestroyWindow();
}

CTreeCtrl::Item* CTreeCtrl::Find(HTREEITEM hItem) const {
    if (m_hWnd == nullptr || hItem == nullptr)
        return nullptr;
    auto* item = reinterpret_cast<Item*>(hItem);
    return m_live.count(item) ? item : nullptr;
}

CTreeCtrl::Item* CTreeCtrl::ParentFor(HTREEITEM hParent) const {
    if (hParent == nullptr || hParent == TVI_ROOT)
        return m_root.get();
    return Find(hParent);
}

HTREEITEM CTreeCtrl::InsertItem(const wchar_t* text, int image, int selectedImage, HTREEITEM hParent,
                                HTREEITEM hInsertAfter) {
    if (m_hWnd == nullptr)
        return nullptr;
    Item* parent = ParentFor(hParent);
    if (parent == nullptr)
        return nullptr;
    Item* after = nullptr; // null: insert first
    if (hInsertAfter == TVI_LAST || hInsertAfter == TVI_SORT || hInsertAfter == nullptr) {
        after = parent->lastChild;
    } else if (hInsertAfter != TVI_FIRST) {
        after = Find(hInsertAfter);
        if (after == nullptr || after->parent != parent)
            after = parent->lastChild;
    }
    Item* item = nullptr;
    try {
        item = new Item;
        m_live.insert(item);
    } catch (const std::bad_alloc&) {
        delete item;
        AfxThrowMemoryException();
    }
    item->text = text;
    item->image = image;
    item->selectedImage = selectedImage;
    item->parent = parent;
    item->prev = after;
    item->next = after ? after->next : parent->firstChild;
    if (item->prev)
        item->prev->next = item;
    else
        parent->firstChild = item;
    if (item->next)
        item->next->prev = item;
    else
        parent->lastChild = item;
    return Handle(item);
}

HTREEITEM CTreeCtrl::InsertItem(const wchar_t* text, HTREEITEM hParent, HTREEITEM hInsertAfter) {
    return InsertItem(text, 0, 0, hParent, hInsertAfter);
}

void CTreeCtrl::Unlink(Item* item) {
    Item* parent = item->parent;
    if (item->prev)
        item->prev->next = item->next;
    else
        parent->firstChild = item->next;
    if (item->next)
        item->next->prev = item->prev;
    else
        parent->lastChild = item->prev;
    item->prev = item->next = nullptr;
}

void CTreeCtrl::DeleteSubtree(Item* item) {
    // Iterative, so that deep trees cannot exhaust the stack.
    std::vector<Item*> pending{item};
    while (!pending.empty()) {
        Item* current = pending.back();
        pending.pop_back();
        for (Item* child = current->firstChild; child; child = child->next)
            pending.push_back(child);
        m_live.erase(current);
        delete current;
    }
}

BOOL CTreeCtrl::DeleteItem(HTREEITEM hItem) {
    if (m_hWnd == nullptr)
        return FALSE;
    if (hItem == TVI_ROOT)
        return DeleteAllItems();
    Item* item = Find(hItem);
    if (item == nullptr)
        return FALSE;
    Unlink(item);
    DeleteSubtree(item);
    return TRUE;
}

BOOL CTreeCtrl::DeleteAllItems() {
    for (Item* child = m_root->firstChild; child;) {
        Item* next = child->next;
        DeleteSubtree(child);
        child = next;
    }
    m_root->firstChild = m_root->lastChild = nullptr;
    return m_hWnd != nullptr;
}

UINT CTreeCtrl::GetCount() const {
    return (UINT)m_live.size();
}

CString CTreeCtrl::GetItemText(HTREEITEM hItem) const {
    Item* item = Find(hItem);
    return item ? item->text : CString();
}

BOOL CTreeCtrl::SetItemText(HTREEITEM hItem, const wchar_t* text) {
    Item* item = Find(hItem);
    if (item == nullptr)
        return FALSE;
    item->text = text;
    return TRUE;
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM hItem, int& image, int& selectedImage) const {
    Item* item = Find(hItem);
    if (item == nullptr)
        return FALSE;
    image = item->image;
    selectedImage = item->selectedImage;
    return TRUE;
}

BOOL CTreeCtrl::SetItemImage(HTREEITEM hItem, int image, int selectedImage) {
    Item* item = Find(hItem);
    if (item == nullptr)
        return FALSE;
    item->image = image;
    item->selectedImage = selectedImage;
    return TRUE;
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM hItem) const {
    Item* item = Find(hItem);
    return item ? item->data : 0;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM hItem, DWORD_PTR data) {
    Item* item = Find(hItem);
    if (item == nullptr)
        return FALSE;
    item->data = data;
    return TRUE;
}

UINT CTreeCtrl::GetItemState(HTREEITEM hItem, UINT stateMask) const {
    Item* item = Find(hItem);
    return item ? (item->state & stateMask) : 0;
}

BOOL CTreeCtrl::SetItemState(HTREEITEM hItem, UINT state, UINT stateMask) {
    Item* item = Find(hItem);
    if (item == nullptr)
        return FALSE;
    item->state = (item->state & ~stateMask) | (state & stateMask);
    return TRUE;
}

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM hItem) const {
    Item* item = Find(hItem);
    return item && item->firstChild ? TRUE : FALSE;
}

HTREEITEM CTreeCtrl::GetRootItem() const {
    return m_hWnd != nullptr && m_root->firstChild ? Handle(m_root->firstChild) : nullptr;
}

HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM hItem) const {
    Item* item = hItem == TVI_ROOT && m_hWnd ? m_root.get() : Find(hItem);
    return item && item->firstChild ? Handle(item->firstChild) : nullptr;
}

HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM hItem) const {
    Item* item = Find(hItem);
    return item && item->next ? Handle(item->next) : nullptr;
}

HTREEITEM CTreeCtrl::GetPrevSiblingItem(HTREEITEM hItem) const {
    Item* item = Find(hItem);
    return item && item->prev ? Handle(item->prev) : nullptr;
}

HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM hItem) const {
    Item* item = Find(hItem);
    return item && item->parent != m_root.get() ? Handle(item->parent) : nullptr;
}

HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM hItem, UINT code) const {
    switch (code) {
    case TVGN_ROOT:
        return GetRootItem();
    case TVGN_NEXT:
        return GetNextSiblingItem(hItem);
    case TVGN_PREVIOUS:
        return GetPrevSiblingItem(hItem);
    case TVGN_PARENT:
        return GetParentItem(hItem);
    case TVGN_CHILD:
        return GetChildItem(hItem);
    default:
        return nullptr;
    }
}

BOOL CTreeCtrl::Expand(HTREEITEM hItem, UINT code) {
    Item* item = Find(hItem);
    if (item == nullptr)
        return FALSE;
    switch (code & TVE_TOGGLE) {
    case TVE_EXPAND:
        item->state |= TVIS_EXPANDED;
        break;
    case TVE_COLLAPSE:
        item->state &= ~TVIS_EXPANDED;
        break;
    case TVE_TOGGLE:
        item->state ^= TVIS_EXPANDED;
        break;
    default:
        return FALSE;
    }
    return TRUE;
}

BOOL CTreeCtrl::SortChildrenCB(LPTVSORTCB pSort) {
    if (pSort == nullptr || pSort->lpfnCompare == nullptr)
        return FALSE;
    Item* parent = ParentFor(pSort->hParent);
    if (parent == nullptr || m_hWnd == nullptr)
        return FALSE;
    std::vector<Item*> children;
    for (Item* child = parent->firstChild; child; child = child->next)
        children.push_back(child);
    // A merge sort written out rather than std::stable_sort: callers' comparisons need not be strict
    // weak orderings (one that calls 0 equal to everything is common), and the merge below stays
    // well defined and stable for any comparison, taking a right-hand item only when it is smaller.
    std::vector<Item*> buffer(children.size());
    for (size_t width = 1; width < children.size(); width *= 2) {
        for (size_t lo = 0; lo < children.size(); lo += 2 * width) {
            size_t mid = std::min(lo + width, children.size()),
                   hi = std::min(lo + 2 * width, children.size());
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                bool takeRight = pSort->lpfnCompare((LPARAM)children[j]->data, (LPARAM)children[i]->data,
                                                    pSort->lParam) < 0;
                buffer[k++] = takeRight ? children[j++] : children[i++];
            }
            while (i < mid)
                buffer[k++] = children[i++];
            while (j < hi)
                buffer[k++] = children[j++];
        }
        children.swap(buffer);
    }
    Item* prev = nullptr;
    for (Item* child : children) {
        child->prev = prev;
        child->next = nullptr;
        if (prev)
            prev->next = child;
        else
            parent->firstChild = child;
        prev = child;
    }
    parent->lastChild = prev;
    return TRUE;
}

CImageList* CTreeCtrl::SetImageList(CImageList* pImageList, int imageListType) {
    CImageList*& slot = imageListType == TVSIL_STATE ? m_pStateImages : m_pNormalImages;
    CImageList* previous = slot;
    slot = pImageList;
    return previous;
}

CImageList* CTreeCtrl::GetImageList(int imageListType) const {
    return imageListType == TVSIL_STATE ? m_pStateImages : m_pNormalImages;
}
