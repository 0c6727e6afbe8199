// CImageList: a list of small images with masks.
#pragma once

#include "afx/object.h"
#include "afx/types.h"

class CImageList : public CObject {
public:
    CImageList() = default;
    ~CImageList() override = default;
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;
};
