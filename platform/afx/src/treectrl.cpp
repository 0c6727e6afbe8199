/*
 * Keeps a tree's items in one vector, linked by slot numbers, where slot 0 is the hidden root
 * above the top-level items and also means "none" in a link. Callers hold handles; Find turns one
 * back into a slot, and a stale or foreign handle ends in FALSE, null, zero or an empty text.
 * Texts lie in two shared pools, one byte or one wchar_t per character, and dead characters are
 * counted until CompactTexts squeezes them out. Inserts, deletes, text changes and sorts give the
 * tree a new change number; images, data and item state do not.
 */
#include "afx/treectrl.h"

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <vector>

#include "afx/exception.h"

namespace {

// Handles: bits 0 to 31 the slot, 32 to 55 the slot's generation, 56 to 62 the tree's tag; bit 63 is
// clear, so that no handle is null or equal to TVI_ROOT, TVI_FIRST, TVI_LAST or TVI_SORT.
constexpr std::uint64_t kGenerationMask = 0xFFFFFF;
constexpr std::uint32_t kTags = 127;
std::atomic<std::uint32_t> g_nextTag{0};
std::atomic<std::uint64_t> g_changes{0}; // shared by all trees, so that no two states share a number

} // namespace

// The first tree gets 0 % 127 + 1 = 1 and the 127th 126 % 127 + 1 = 127, so a tag fits in seven
// bits and is never 0.
CTreeCtrl::CTreeCtrl() : m_tag(g_nextTag.fetch_add(1) % kTags + 1) {
    Changed();
}

// fetch_add returns the value before the addition; adding 1 makes the number this call's own, and
// never 0 for the first tree.
void CTreeCtrl::Changed() {
    m_changeCount = g_changes.fetch_add(1) + 1;
}

// The qualified call names this class's version outright, as any derived part is already destroyed
// by now.
CTreeCtrl::~CTreeCtrl() {
    CTreeCtrl::DestroyWindow();
}

BOOL CTreeCtrl::Create(DWORD style, const RECT& rect, CWnd* pParentWnd, UINT id) {
    return CreateChild(style, rect, pParentWnd, id);
}

BOOL CTreeCtrl::DestroyWindow() {
    if (m_hWnd == nullptr)
        return FALSE;
    // Must come before the base call, while the window handle still exists.
    DeleteAllItems();
    return CWnd::DestroyWindow();
}

// Slot 0 becomes null, so an unset link can be passed straight through and callers see "no such
// item". Tag 1, generation 2, slot 5 gives 0x0100000200000005.
HTREEITEM CTreeCtrl::Handle(std::uint32_t slot) const {
    if (slot == 0)
        return nullptr;
    const std::uint64_t value =
        (std::uint64_t)m_tag << 56 | ((std::uint64_t)m_items[slot].generation & kGenerationMask) << 32 | slot;
    return reinterpret_cast<HTREEITEM>(static_cast<std::uintptr_t>(value));
}

// Returns 0 for any handle that does not name a live item of this tree, and also while there is no
// window. TVI_ROOT and its like have bit 63 set, so their top byte matches no tag and they must be
// handled before calling this.
std::uint32_t CTreeCtrl::Find(HTREEITEM hItem) const {
    if (m_hWnd == nullptr || hItem == nullptr)
        return 0;
    const auto value = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(hItem));
    const auto slot = static_cast<std::uint32_t>(value);
    if ((value >> 56) != m_tag || slot == 0 || slot >= m_items.size())
        return 0;
    const Item& item = m_items[slot];
    // A reused slot is live again but has a higher generation, so a handle to the deleted item
    // fails on the second test.
    return item.live && (item.generation & kGenerationMask) == ((value >> 32) & kGenerationMask) ? slot : 0;
}

// Slot 0 is a valid answer here, the root, so found has to tell it from an unknown handle.
std::uint32_t CTreeCtrl::ParentFor(HTREEITEM hParent, bool& found) const {
    found = true;
    if (hParent == nullptr || hParent == TVI_ROOT)
        return 0;
    const std::uint32_t slot = Find(hParent);
    found = slot != 0;
    return slot;
}

void CTreeCtrl::SetText(Item& item, const wchar_t* text) {
    // The old text is counted dead and its length zeroed at once, so a compaction further down
    // carries nothing over for this item.
    m_deadText += item.textLength;
    item.textLength = 0;
    // One pass finds both the length and the pool: a single character above U+00FF makes the whole
    // text wide. Null is stored as empty text.
    std::size_t length = 0;
    bool wide = false;
    if (text != nullptr)
        for (; text[length] != L'\0'; ++length)
            wide = wide || (std::uint32_t)text[length] > 0xFF;
    // Texts replaced or deleted are reclaimed once they are most of the pools (before the new text
    // goes in: the item may not count as live yet).
    const std::size_t held = m_texts.size() + m_wideTexts.size();
    const std::size_t pool = wide ? m_wideTexts.size() : m_texts.size();
    // With 10000 characters held, 5001 dead ones trigger this and 5000 do not. A pool about to
    // outgrow its 32-bit offsets is compacted whatever the dead count.
    if ((m_deadText > 4096 && m_deadText > held / 2) || pool + length > UINT32_MAX)
        CompactTexts();
    // The pool size is read again, as compaction may have made room.
    if ((wide ? m_wideTexts.size() : m_texts.size()) + length > UINT32_MAX)
        AfxThrowMemoryException();
    if (wide) {
        item.textOffset = (std::uint32_t)m_wideTexts.size();
        m_wideTexts.insert(m_wideTexts.end(), text, text + length);
    } else {
        item.textOffset = (std::uint32_t)m_texts.size();
        m_texts.resize(m_texts.size() + length);
        unsigned char* out = m_texts.data() + item.textOffset;
        for (std::size_t i = 0; i < length; ++i)
            out[i] = (unsigned char)text[i];
    }
    item.wide = wide;
    item.textLength = (std::uint32_t)length;
}

void CTreeCtrl::CompactTexts() {
    std::size_t narrowLive = 0, wideLive = 0;
    for (const Item& item : m_items)
        if (item.live)
            (item.wide ? wideLive : narrowLive) += item.textLength;
    std::vector<unsigned char> texts;
    std::vector<wchar_t> wideTexts;
    // Reserving the full live size first means the copies below need no further allocation. If
    // memory runs out, it happens here, before any offset has been altered.
    texts.reserve(narrowLive);
    wideTexts.reserve(wideLive);
    for (Item& item : m_items) {
        if (!item.live)
            continue;
        if (item.wide) {
            const std::uint32_t offset = (std::uint32_t)wideTexts.size();
            wideTexts.insert(wideTexts.end(), m_wideTexts.begin() + item.textOffset,
                             m_wideTexts.begin() + item.textOffset + item.textLength);
            item.textOffset = offset;
        } else {
            const std::uint32_t offset = (std::uint32_t)texts.size();
            texts.insert(texts.end(), m_texts.begin() + item.textOffset,
                         m_texts.begin() + item.textOffset + item.textLength);
            item.textOffset = offset;
        }
    }
    // The old pools now sit in the local vectors and are freed on return.
    m_texts.swap(texts);
    m_wideTexts.swap(wideTexts);
    m_deadText = 0;
}

// Returns null without a window or for an unknown parent, and throws when memory runs out. The
// slot and its text are prepared first and linked into the tree only afterwards, so a failed
// insert leaves the siblings' links untouched.
HTREEITEM CTreeCtrl::InsertItem(const wchar_t* text, int image, int selectedImage, HTREEITEM hParent,
                                HTREEITEM hInsertAfter) {
    if (m_hWnd == nullptr)
        return nullptr;
    bool found = false;
    const std::uint32_t parent = ParentFor(hParent, found);
    if (!found)
        return nullptr;
    std::uint32_t after = 0; // 0: insert first
    if (hInsertAfter == TVI_LAST || hInsertAfter == TVI_SORT || hInsertAfter == nullptr) {
        after = m_items[parent].lastChild;
    } else if (hInsertAfter != TVI_FIRST) {
        after = Find(hInsertAfter);
        // A sibling that is gone or belongs to another parent is not an error: the item goes last
        // instead.
        if (after == 0 || m_items[after].parent != parent)
            after = m_items[parent].lastChild;
    }
    std::uint32_t slot = 0;
    try {
        // The slot freed last is reused first and keeps the generation DeleteSubtree raised. A new
        // slot starts at m_firstGeneration, which DeleteAllItems sets above the ones used before.
        if (!m_free.empty()) {
            slot = m_free.back();
            m_free.pop_back();
        } else {
            if (m_items.size() >= UINT32_MAX)
                AfxThrowMemoryException();
            slot = (std::uint32_t)m_items.size();
            m_items.emplace_back();
            m_items[slot].generation = m_firstGeneration;
        }
        m_items[slot].textLength = 0;
        SetText(m_items[slot], text);
    } catch (const std::bad_alloc&) {
        if (slot != 0)
            m_free.push_back(slot);
        AfxThrowMemoryException();
    }
    // Taken only now, because emplace_back may move the vector and leave an earlier reference
    // dangling.
    Item& item = m_items[slot];
    item.live = true;
    item.image = image;
    item.selectedImage = selectedImage;
    item.data = 0;
    item.state = 0;
    item.firstChild = item.lastChild = 0;
    item.parent = parent;
    item.prev = after;
    // Inserting slot 3 after 1, where 2 follows, sets prev 1 and next 2; then 1's next and 2's
    // prev become 3. At either end the parent's firstChild or lastChild is updated instead, both
    // of them for an only child.
    item.next = after != 0 ? m_items[after].next : m_items[parent].firstChild;
    if (item.prev != 0)
        m_items[item.prev].next = slot;
    else
        m_items[parent].firstChild = slot;
    if (item.next != 0)
        m_items[item.next].prev = slot;
    else
        m_items[parent].lastChild = slot;
    ++m_count;
    Changed();
    return Handle(slot);
}

HTREEITEM CTreeCtrl::InsertItem(const wchar_t* text, HTREEITEM hParent, HTREEITEM hInsertAfter) {
    return InsertItem(text, 0, 0, hParent, hInsertAfter);
}

// Closes the gap between the neighbours, or moves the parent's firstChild or lastChild when the
// item stood at an end. The item's own children stay attached for DeleteSubtree to find.
void CTreeCtrl::Unlink(std::uint32_t slot) {
    Item& item = m_items[slot];
    Item& parent = m_items[item.parent];
    if (item.prev != 0)
        m_items[item.prev].next = item.next;
    else
        parent.firstChild = item.next;
    if (item.next != 0)
        m_items[item.next].prev = item.prev;
    else
        parent.lastChild = item.prev;
    item.prev = item.next = 0;
}

// Expects the top item to be unlinked already, since it repairs no sibling or parent links. Only
// children are followed, so the item's former siblings are not touched.
void CTreeCtrl::DeleteSubtree(std::uint32_t slot) {
    // Iterative, so that deep trees cannot exhaust the stack.
    std::vector<std::uint32_t> pending{slot};
    while (!pending.empty()) {
        const std::uint32_t current = pending.back();
        pending.pop_back();
        for (std::uint32_t child = m_items[current].firstChild; child != 0; child = m_items[child].next)
            pending.push_back(child);
        Item& item = m_items[current];
        item.live = false;
        // Invalidates the handles given out for this item, so they stay dead when the slot is used
        // again.
        ++item.generation;
        m_deadText += item.textLength;
        item.textLength = 0;
        --m_count;
        m_free.push_back(current);
    }
}

BOOL CTreeCtrl::DeleteItem(HTREEITEM hItem) {
    if (m_hWnd == nullptr)
        return FALSE;
    // TVI_ROOT stands for the whole tree. Null, by contrast, finds no item and gives FALSE.
    if (hItem == TVI_ROOT)
        return DeleteAllItems();
    const std::uint32_t slot = Find(hItem);
    if (slot == 0)
        return FALSE;
    Unlink(slot);
    DeleteSubtree(slot);
    Changed();
    return TRUE;
}

BOOL CTreeCtrl::DeleteAllItems() {
    // Slots made from now on start above every generation handed out, so no handle of this tree's
    // past names one of its future items.
    for (const Item& item : m_items)
        m_firstGeneration = std::max(m_firstGeneration, item.generation + 1);
    // Leaves one blank item, the root in slot 0, which the other methods expect to exist.
    m_items.assign(1, Item{});
    m_free.clear();
    m_texts.clear();
    m_wideTexts.clear();
    m_deadText = 0;
    m_count = 0;
    Changed();
    // The tree is emptied either way; FALSE only reports that there was no window.
    return m_hWnd != nullptr;
}

UINT CTreeCtrl::GetCount() const {
    return m_count;
}

// Copies the text by way of GetItemTextView, so an unknown item and an item without text both give
// an empty string.
CString CTreeCtrl::GetItemText(HTREEITEM hItem) const {
    const CTreeItemText text = GetItemTextView(hItem);
    CString copy;
    if (text.IsEmpty())
        return copy;
    text.CopyTo(copy.GetBuffer((int)text.GetLength()));
    copy.ReleaseBuffer((int)text.GetLength());
    return copy;
}

// The pointers used here lead straight into the pools. Inserting an item, changing a text or
// clearing the tree can move or free those characters, so a view must not be kept across such a
// call.
CTreeItemText CTreeCtrl::GetItemTextView(HTREEITEM hItem) const {
    const std::uint32_t slot = Find(hItem);
    if (slot == 0)
        return {};
    const Item& item = m_items[slot];
    if (item.wide)
        return std::wstring_view(m_wideTexts.data() + item.textOffset, item.textLength);
    return CTreeItemText(m_texts.data() + item.textOffset, item.textLength);
}

BOOL CTreeCtrl::SetItemText(HTREEITEM hItem, const wchar_t* text) {
    const std::uint32_t slot = Find(hItem);
    if (slot == 0)
        return FALSE;
    SetText(m_items[slot], text);
    Changed();
    return TRUE;
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM hItem, int& image, int& selectedImage) const {
    const std::uint32_t slot = Find(hItem);
    if (slot == 0)
        return FALSE;
    image = m_items[slot].image;
    selectedImage = m_items[slot].selectedImage;
    return TRUE;
}

BOOL CTreeCtrl::SetItemImage(HTREEITEM hItem, int image, int selectedImage) {
    const std::uint32_t slot = Find(hItem);
    if (slot == 0)
        return FALSE;
    m_items[slot].image = image;
    m_items[slot].selectedImage = selectedImage;
    return TRUE;
}

// A result of 0 may mean stored data of 0 or an unknown handle.
DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM hItem) const {
    const std::uint32_t slot = Find(hItem);
    return slot != 0 ? m_items[slot].data : 0;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM hItem, DWORD_PTR data) {
    const std::uint32_t slot = Find(hItem);
    if (slot == 0)
        return FALSE;
    m_items[slot].data = data;
    return TRUE;
}

UINT CTreeCtrl::GetItemState(HTREEITEM hItem, UINT stateMask) const {
    const std::uint32_t slot = Find(hItem);
    return slot != 0 ? (m_items[slot].state & stateMask) : 0;
}

BOOL CTreeCtrl::SetItemState(HTREEITEM hItem, UINT state, UINT stateMask) {
    const std::uint32_t slot = Find(hItem);
    if (slot == 0)
        return FALSE;
    // Bits outside the mask survive. State 0110 with mask 0011 and new bits 0101 gives 0100 | 0001
    // = 0101.
    m_items[slot].state = (m_items[slot].state & ~stateMask) | (state & stateMask);
    return TRUE;
}

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM hItem) const {
    const std::uint32_t slot = Find(hItem);
    return slot != 0 && m_items[slot].firstChild != 0 ? TRUE : FALSE;
}

HTREEITEM CTreeCtrl::GetRootItem() const {
    return m_hWnd != nullptr ? Handle(m_items[0].firstChild) : nullptr;
}

HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM hItem) const {
    // Find does not accept TVI_ROOT, so the root's first child is looked up separately.
    if (hItem == TVI_ROOT)
        return GetRootItem();
    const std::uint32_t slot = Find(hItem);
    return slot != 0 ? Handle(m_items[slot].firstChild) : nullptr;
}

HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM hItem) const {
    const std::uint32_t slot = Find(hItem);
    return slot != 0 ? Handle(m_items[slot].next) : nullptr;
}

HTREEITEM CTreeCtrl::GetPrevSiblingItem(HTREEITEM hItem) const {
    const std::uint32_t slot = Find(hItem);
    return slot != 0 ? Handle(m_items[slot].prev) : nullptr;
}

// A top-level item's parent is slot 0, which Handle turns into null.
HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM hItem) const {
    const std::uint32_t slot = Find(hItem);
    return slot != 0 ? Handle(m_items[slot].parent) : nullptr;
}

// TVGN_ROOT ignores hItem; a code not listed here gives null.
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

// Only changes the item's TVIS_EXPANDED bit, whether or not the item has children.
BOOL CTreeCtrl::Expand(HTREEITEM hItem, UINT code) {
    const std::uint32_t slot = Find(hItem);
    if (slot == 0)
        return FALSE;
    UINT& state = m_items[slot].state;
    // TVE_TOGGLE is both action bits together, so the mask drops other flags in code. If neither
    // bit is set, the default case refuses the call.
    switch (code & TVE_TOGGLE) {
    case TVE_EXPAND:
        state |= TVIS_EXPANDED;
        break;
    case TVE_COLLAPSE:
        state &= ~TVIS_EXPANDED;
        break;
    case TVE_TOGGLE:
        state ^= TVIS_EXPANDED;
        break;
    default:
        return FALSE;
    }
    return TRUE;
}

// Sorts the direct children of one parent by their item data. Only sibling links change, so each
// child keeps its subtree, its slot and its handles.
BOOL CTreeCtrl::SortChildrenCB(LPTVSORTCB pSort) {
    if (pSort == nullptr || pSort->lpfnCompare == nullptr)
        return FALSE;
    bool found = false;
    const std::uint32_t parent = ParentFor(pSort->hParent, found);
    if (!found || m_hWnd == nullptr)
        return FALSE;
    std::vector<std::uint32_t> children;
    for (std::uint32_t child = m_items[parent].firstChild; child != 0; child = m_items[child].next)
        children.push_back(child);
    // Nothing to reorder: the comparison is not called and the change number stays.
    if (children.size() < 2)
        return TRUE;
    // A merge sort written out rather than std::stable_sort: callers' comparisons need not be strict
    // weak orderings (one that calls 0 equal to everything is common), and the merge below stays
    // well defined and stable for any comparison, taking a right-hand item only when it is smaller.
    std::vector<std::uint32_t> buffer(children.size());
    // Runs of width 1, 2, 4 and so on are merged in pairs. For data 3, 1, 2 the first pass gives
    // 1, 3 and 2, the second merges 1, 3 with 2 into 1, 2, 3.
    for (size_t width = 1; width < children.size(); width *= 2) {
        for (size_t lo = 0; lo < children.size(); lo += 2 * width) {
            // Both bounds are clamped, so a last run without a partner has mid equal to hi and is
            // copied as it is.
            size_t mid = std::min(lo + width, children.size()),
                   hi = std::min(lo + 2 * width, children.size());
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                bool takeRight = pSort->lpfnCompare((LPARAM)m_items[children[j]].data,
                                                    (LPARAM)m_items[children[i]].data, pSort->lParam) < 0;
                buffer[k++] = takeRight ? children[j++] : children[i++];
            }
            while (i < mid)
                buffer[k++] = children[i++];
            while (j < hi)
                buffer[k++] = children[j++];
        }
        // children always holds the latest pass's result, also after the last one.
        children.swap(buffer);
    }
    // Rebuilds the sibling chain from the sorted slots. The first child gets prev 0 and becomes
    // firstChild; next is cleared first and filled in by the follower, so the last child keeps 0.
    std::uint32_t prev = 0;
    for (std::uint32_t child : children) {
        m_items[child].prev = prev;
        m_items[child].next = 0;
        if (prev != 0)
            m_items[prev].next = child;
        else
            m_items[parent].firstChild = child;
        prev = child;
    }
    m_items[parent].lastChild = prev;
    Changed();
    return TRUE;
}

// Any type other than TVSIL_STATE selects the normal list. The former list is returned and not
// destroyed here, and null removes the current one.
CImageList* CTreeCtrl::SetImageList(CImageList* pImageList, int imageListType) {
    CImageList*& slot = imageListType == TVSIL_STATE ? m_pStateImages : m_pNormalImages;
    CImageList* previous = slot;
    slot = pImageList;
    return previous;
}

CImageList* CTreeCtrl::GetImageList(int imageListType) const {
    return imageListType == TVSIL_STATE ? m_pStateImages : m_pNormalImages;
}
