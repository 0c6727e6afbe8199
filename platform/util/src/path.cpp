// Splitting a path at its last separator.
#include "util/path.h"

namespace {

bool IsSeparator(wchar_t ch) {
    return ch == L'/' || ch == L'\\';
}

int LastSeparator(const CString& strPath) {
    for (int i = strPath.GetLength() - 1; i >= 0; --i)
        if (IsSeparator(strPath[i]))
            return i;
    return -1;
}

} // namespace

void GetFileName(const CString& strPath, CString& strName) {
    strName = strPath.Mid(LastSeparator(strPath) + 1);
}

void GetPathName(const CString& strPath, CString& strDirectory) {
    int nLast = LastSeparator(strPath);
    if (nLast < 0) {
        strDirectory.Empty();
        return;
    }
    // Separators that run together before the file name are one; a root keeps its separator.
    int nEnd = nLast;
    while (nEnd > 0 && IsSeparator(strPath[nEnd - 1]))
        --nEnd;
    bool bDriveRoot = nEnd == 2 && strPath[1] == L':';
    if (nEnd == 0 || bDriveRoot)
        nEnd += 1;
    strDirectory = strPath.Left(nEnd);
}
