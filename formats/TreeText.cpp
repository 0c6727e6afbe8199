/*
 * Turns control text and whole trees into UTF-8 with line feeds, a tree as one line per item,
 * indented by depth.
 */
#include "formats/TreeText.h"

#include "afx/treewalk.h"

namespace msnav::formats {

std::string ToUnixText(const CString& text) {
    std::string utf8 = text.ToUtf8();
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // Only a carriage return directly before a line feed is dropped; a lone one stays.
        if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')
            continue;
        out += utf8[i];
    }
    return out;
}

std::string ListTreeItems(const CTreeCtrl& tree) {
    std::string out;
    msnav::WalkPreOrder(tree, [&](HTREEITEM item) {
        // Depth is found by climbing to the root: a root item gets no indent, its grandchild four
        // blanks.
        int depth = 0;
        for (HTREEITEM parent = tree.GetParentItem(item); parent != nullptr;
             parent = tree.GetParentItem(parent))
            ++depth;
        out.append(2 * (std::size_t)depth, ' ');
        out += tree.GetItemText(item).ToUtf8();
        out += '\n';
        return true;
    });
    return out;
}

} // namespace msnav::formats
