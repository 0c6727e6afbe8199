/*
 * Stores an array of strings as small entries (offset, length, width) that point into two shared
 * character pools, one byte per character for texts up to U+00FF and wchar_t for the rest. Store
 * appends a text and returns its entry, which the caller then places in the array. Replaced and
 * removed texts stay in the pools as dead characters, counted in m_dead, until Forget finds enough
 * of them and calls Compact. Failures to grow surface as the MFC memory exception.
 */
#include <algorithm>
#include <new>
#include <stdexcept>

#include "afx/array.h"

namespace {

// One character above U+00FF sends the whole text to the wide pool: "é" (U+00E9) stays narrow, "€"
// (U+20AC) does not. The unsigned cast makes a negative wchar_t count as wide.
bool NeedsWide(std::wstring_view text) {
    return std::any_of(text.begin(), text.end(), [](wchar_t ch) { return (std::uint32_t)ch > 0xFF; });
}

// Runs a step that may allocate and turns the standard library's exceptions into the one MFC
// callers catch.
template <class Grow> void Growing(Grow&& grow) {
    try {
        grow();
    } catch (const std::bad_alloc&) {
        AfxThrowMemoryException();
    } catch (const std::length_error&) {
        AfxThrowMemoryException();
    }
}

} // namespace

CStringArray::Entry CStringArray::Store(std::wstring_view text) {
    Entry entry;
    entry.wide = NeedsWide(text) ? 1 : 0;
    const std::size_t pool = entry.wide ? m_wide.size() : m_narrow.size();
    // Offsets are 32 bits wide, and GetAt passes the length on as an int; a text beyond either
    // limit is refused before anything changes.
    if (text.size() > INT32_MAX || pool + text.size() > UINT32_MAX)
        AfxThrowMemoryException();
    entry.length = (std::uint32_t)text.size();
    Growing([&] {
        if (entry.wide) {
            entry.offset = (std::uint32_t)m_wide.size();
            m_wide.insert(m_wide.end(), text.begin(), text.end());
        } else {
            entry.offset = (std::uint32_t)m_narrow.size();
            m_narrow.resize(m_narrow.size() + text.size());
            std::transform(text.begin(), text.end(), m_narrow.begin() + (std::ptrdiff_t)entry.offset,
                           [](wchar_t ch) { return (unsigned char)ch; });
        }
    });
    return entry;
}

// The entry must already be out of m_entries, because Compact copies whatever the array still
// names. With 10000 characters held, 5000 dead ones are left alone and 5001 trigger it; up to 4096
// are tolerated at any size.
void CStringArray::Forget(const Entry& entry) {
    m_dead += entry.length;
    if (m_dead > 4096 && m_dead > (m_narrow.size() + m_wide.size()) / 2)
        Compact();
}

void CStringArray::Compact() {
    // The new offsets are kept apart until every text is copied, so that running out of memory on the
    // way leaves the array as it was.
    std::vector<unsigned char> narrow;
    std::vector<wchar_t> wide;
    std::vector<std::uint32_t> offsets;
    Growing([&] {
        offsets.reserve(m_entries.size());
        // Entries that share one text, as InsertAt makes them, each get their own copy here: three
        // entries on 5 characters take 15 afterwards.
        for (const Entry& entry : m_entries) {
            if (entry.wide) {
                offsets.push_back((std::uint32_t)wide.size());
                wide.insert(wide.end(), m_wide.begin() + (std::ptrdiff_t)entry.offset,
                            m_wide.begin() + (std::ptrdiff_t)(entry.offset + entry.length));
            } else {
                offsets.push_back((std::uint32_t)narrow.size());
                narrow.insert(narrow.end(), m_narrow.begin() + (std::ptrdiff_t)entry.offset,
                              m_narrow.begin() + (std::ptrdiff_t)(entry.offset + entry.length));
            }
        }
    });
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        m_entries[i].offset = offsets[i];
    m_narrow.swap(narrow);
    m_wide.swap(wide);
    m_dead = 0;
}

void CStringArray::SetSize(int newSize, int growBy) {
    (void)growBy;
    if (newSize < 0)
        AfxThrowInvalidArgException();
    while ((int)m_entries.size() > newSize) {
        // A copy, since pop_back destroys the element before Forget reads its length.
        const Entry last = m_entries.back();
        m_entries.pop_back();
        Forget(last);
    }
    Growing([&] { m_entries.resize((size_t)newSize); }); // new elements are empty
}

void CStringArray::RemoveAll() {
    m_entries.clear();
    m_entries.shrink_to_fit();
    m_narrow.clear();
    m_narrow.shrink_to_fit();
    m_wide.clear();
    m_wide.shrink_to_fit();
    m_dead = 0;
}

// Compacts first, so that the shrinking below also gives up the room of dead texts.
void CStringArray::FreeExtra() {
    if (m_dead > 0)
        Compact();
    m_entries.shrink_to_fit();
    m_narrow.shrink_to_fit();
    m_wide.shrink_to_fit();
}

CString CStringArray::GetAt(int index) const {
    const Entry& entry = m_entries[Checked(index)];
    CString text;
    if (entry.length == 0)
        return text;
    // The pool is unsigned, so a narrow 0xE9 widens to U+00E9 and not to a negative value.
    wchar_t* out = text.GetBuffer((int)entry.length);
    if (entry.wide)
        std::copy_n(m_wide.begin() + (std::ptrdiff_t)entry.offset, entry.length, out);
    else
        std::copy_n(m_narrow.begin() + (std::ptrdiff_t)entry.offset, entry.length, out);
    // The explicit length keeps texts with embedded NULs whole; a negative one would cut at the
    // first NUL.
    text.ReleaseBuffer((int)entry.length);
    return text;
}

void CStringArray::SetAt(int index, std::wstring_view text) {
    const size_t at = Checked(index);
    // The new text is stored before the old entry is given up, so a failed Store leaves the
    // element unchanged. Forget comes last because it may move all offsets.
    const Entry stored = Store(text);
    const Entry old = m_entries[at];
    m_entries[at] = stored;
    Forget(old);
}

void CStringArray::SetAtGrow(int index, std::wstring_view text) {
    if (index < 0)
        AfxThrowInvalidArgException();
    // Elements in the gap are empty: setting index 5 in an array of 2 makes it 6 long, with 2 to 4
    // empty.
    if ((size_t)index >= m_entries.size())
        Growing([&] { m_entries.resize((size_t)index + 1); });
    SetAt(index, text);
}

int CStringArray::Add(std::wstring_view text) {
    const Entry stored = Store(text);
    Growing([&] { m_entries.push_back(stored); });
    return (int)m_entries.size() - 1;
}

void CStringArray::RemoveAt(int index, int count) {
    // Added as size_t, two large ints cannot overflow and slip past the check.
    if (index < 0 || count < 0 || (size_t)index + (size_t)count > m_entries.size())
        AfxThrowInvalidArgException();
    std::size_t removed = 0;
    for (int i = index; i < index + count; ++i)
        removed += m_entries[(size_t)i].length;
    m_entries.erase(m_entries.begin() + index, m_entries.begin() + index + count);
    m_dead += removed;
    // The lengths are already counted, so an empty entry only runs the threshold test: at most one
    // Compact for the whole range.
    Forget(Entry{});
}

void CStringArray::InsertAt(int index, std::wstring_view text, int count) {
    if (index < 0 || count < 0)
        AfxThrowInvalidArgException();
    // An index past the end pads with empty elements, even when count is 0.
    if ((size_t)index > m_entries.size())
        Growing([&] { m_entries.resize((size_t)index); });
    if (count == 0)
        return;
    const Entry stored = Store(text); // the copies share one text
    Growing([&] { m_entries.insert(m_entries.begin() + index, (size_t)count, stored); });
}

void CStringArray::Copy(const CStringArray& source) {
    if (this == &source)
        return;
    Growing([&] {
        m_entries = source.m_entries;
        m_narrow = source.m_narrow;
        m_wide = source.m_wide;
    });
    // The pools were copied with their dead characters, so the count goes with them.
    m_dead = source.m_dead;
}

int CStringArray::Append(const CStringArray& source) {
    const int first = GetSize();
    // Fixed before the loop, or appending an array to itself would never end. GetAt returns a
    // separate CString, so Add may grow the pools while reading it. Two elements appended to
    // themselves give four, and 2 is returned.
    const std::size_t count = source.m_entries.size(); // source may be this array
    Growing([&] { m_entries.reserve(m_entries.size() + count); });
    for (std::size_t i = 0; i < count; ++i)
        Add(source.GetAt((int)i));
    return first;
}
