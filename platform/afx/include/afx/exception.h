// Exceptions as the class library raises them: thrown by pointer, released with Delete().
#pragma once

#include "afx/object.h"
#include "afx/types.h"

class CException : public CObject {
public:
    // Frees an exception object that was thrown by pointer.
    void Delete() { delete this; }
    virtual BOOL GetErrorMessage(wchar_t* buffer, UINT max, UINT* help = nullptr) const;

protected:
    CException() = default;
};

class CInvalidArgException : public CException {
public:
    BOOL GetErrorMessage(wchar_t* buffer, UINT max, UINT* help = nullptr) const override;
};

class CMemoryException : public CException {
public:
    BOOL GetErrorMessage(wchar_t* buffer, UINT max, UINT* help = nullptr) const override;
};

[[noreturn]] void AfxThrowInvalidArgException();
[[noreturn]] void AfxThrowMemoryException();
