// Scan lists: what CMSnData's selection calls fill for a host. Part of the library's public interface
// (with MSnData.h and MSnTypes.h); everything here is inline.
#pragma once

#include "afx/array.h"

// One scan of the raw file.
struct MSnSpectraInfo {
    double dRetentionTime; // start time in minutes
    int nScanNumber;
};

// An ordered scan list that owns its records. Everything is inline: hosts create, fill and delete
// these lists themselves, and the library exports nothing but CMSnData.
class CMSnSpectra : public CArray<MSnSpectraInfo*, MSnSpectraInfo*> {
public:
    ~CMSnSpectra() override {
        for (int i = 0; i < GetSize(); ++i)
            delete GetAt(i);
        RemoveAll();
    }
    // Takes ownership of the record, appending it at the end.
    void Append(MSnSpectraInfo* scan) { SetAtGrow(GetSize(), scan); }
    BOOL HasScan(const MSnSpectraInfo* scan) const {
        for (int i = 0; i < GetSize(); ++i) {
            const MSnSpectraInfo* held = GetAt(i);
            if (held->dRetentionTime == scan->dRetentionTime && held->nScanNumber == scan->nScanNumber)
                return TRUE;
        }
        return FALSE;
    }
};
