/*
 * Supplies fixed message texts for the exception classes and throws exceptions allocated on the
 * heap, so a handler catches a pointer.
 */
#include "afx/exception.h"

#include <cwchar>

namespace {
BOOL CopyMessage(const wchar_t* text, wchar_t* buffer, UINT max) {
    if (buffer == nullptr || max == 0)
        return FALSE;
    // wcsncpy writes no terminator when it cuts the text, so the last slot is set separately: with
    // max 4, "Out of memory" becomes "Out".
    std::wcsncpy(buffer, text, max - 1);
    buffer[max - 1] = L'\0';
    return TRUE;
}
} // namespace

BOOL CException::GetErrorMessage(wchar_t* buffer, UINT max, UINT*) const {
    return CopyMessage(L"Unknown error", buffer, max);
}

BOOL CInvalidArgException::GetErrorMessage(wchar_t* buffer, UINT max, UINT*) const {
    return CopyMessage(L"Invalid argument", buffer, max);
}

BOOL CMemoryException::GetErrorMessage(wchar_t* buffer, UINT max, UINT*) const {
    return CopyMessage(L"Out of memory", buffer, max);
}

void AfxThrowInvalidArgException() {
    throw new CInvalidArgException;
}

void AfxThrowMemoryException() {
    throw new CMemoryException;
}
