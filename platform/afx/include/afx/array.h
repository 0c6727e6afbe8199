// CArray and CStringArray: the class library's growable arrays. An index out of range raises the
// invalid-argument exception, as the class library does.
#pragma once

#include <vector>

#include "afx/exception.h"
#include "afx/object.h"
#include "afx/string.h"

// Keeps its elements in one vector, so growing can move them: pointers and references obtained
// earlier are then invalid. Growing also needs a TYPE that can be default-constructed.
template <class TYPE, class ARG_TYPE = const TYPE&> class CArray : public CObject {
public:
    CArray() = default;
    CArray(const CArray&) = delete;
    CArray& operator=(const CArray&) = delete;

    int GetSize() const { return (int)m_data.size(); }
    int GetCount() const { return (int)m_data.size(); }
    // Gives -1 for an empty array, so a loop running up to and including it does nothing.
    int GetUpperBound() const { return (int)m_data.size() - 1; }
    bool IsEmpty() const { return m_data.empty(); }

    // Shrinking drops the elements at the end; growing adds value-initialised ones. The growth
    // step has no effect.
    void SetSize(int newSize, int growBy = -1) {
        (void)growBy;
        if (newSize < 0)
            AfxThrowInvalidArgException();
        m_data.resize((size_t)newSize);
    }
    void RemoveAll() {
        // Clearing alone would keep the capacity; the next call asks for it to be released.
        m_data.clear();
        m_data.shrink_to_fit();
    }
    void FreeExtra() { m_data.shrink_to_fit(); }

    const TYPE& GetAt(int index) const { return m_data[Checked(index)]; }
    TYPE& ElementAt(int index) { return m_data[Checked(index)]; }
    void SetAt(int index, ARG_TYPE element) { m_data[Checked(index)] = element; }
    const TYPE& operator[](int index) const { return GetAt(index); }
    TYPE& operator[](int index) { return ElementAt(index); }
    const TYPE* GetData() const { return m_data.data(); }
    TYPE* GetData() { return m_data.data(); }

    // Writing past the end fills the gap with value-initialised elements: with size 2, index 5
    // gives size 6, and elements 2 to 4 are blank.
    void SetAtGrow(int index, ARG_TYPE element) {
        if (index < 0)
            AfxThrowInvalidArgException();
        if ((size_t)index >= m_data.size())
            Grow((size_t)index + 1);
        m_data[(size_t)index] = element;
    }
    int Add(ARG_TYPE element) {
        int index = GetSize();
        SetAtGrow(index, element);
        return index;
    }
    void RemoveAt(int index, int count = 1) {
        // The sum is formed in size_t because two large ints could overflow. A count of 0 at the
        // end index passes and removes nothing.
        if (index < 0 || count < 0 || (size_t)index + (size_t)count > m_data.size())
            AfxThrowInvalidArgException();
        m_data.erase(m_data.begin() + index, m_data.begin() + index + count);
    }
    void InsertAt(int index, ARG_TYPE element, int count = 1) {
        if (index < 0 || count < 0)
            AfxThrowInvalidArgException();
        // An index past the end first grows the array to that index, so the insertion lands
        // exactly at its end.
        if ((size_t)index > m_data.size())
            Grow((size_t)index);
        m_data.insert(m_data.begin() + index, (size_t)count, element);
    }
    void Copy(const CArray& source) {
        if (this != &source)
            m_data = source.m_data;
    }
    // Returns the index of the first appended element, which is the old size, even when the source
    // is empty.
    int Append(const CArray& source) {
        int first = GetSize();
        m_data.insert(m_data.end(), source.m_data.begin(), source.m_data.end());
        return first;
    }

private:
    // The vector's own operator[] checks nothing, so indexed access passes through here first.
    size_t Checked(int index) const {
        if (index < 0 || (size_t)index >= m_data.size())
            AfxThrowInvalidArgException();
        return (size_t)index;
    }
    void Grow(size_t size) {
        try {
            m_data.resize(size);
        } catch (const std::bad_alloc&) {
            // Turns the standard exception into the class library's, which is thrown by pointer
            // and released with Delete().
            AfxThrowMemoryException();
        }
    }

    std::vector<TYPE> m_data;
};

class CStringArray : public CArray<CString, const CString&> {
public:
    // The class library's Add takes a text as well as a CString.
    int Add(const wchar_t* text) { return CArray::Add(CString(text)); }
    // The overload above hides the base class's Add, so the CString form has to be declared again.
    int Add(const CString& text) { return CArray::Add(text); }
};
