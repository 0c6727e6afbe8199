// The tree icons: twelve 16 by 16 images from the library's bitmap resources.
#include "afx/actctx.h"
#include "afx/gdi.h"
#include "afx/imagelist.h"
#include "engine/MSnData.h"
#include "res/resources.h"

namespace {
constexpr int kIconSize = 16;
constexpr int kIconCount = 12;
// Image i comes from resource kFirstImageResource + i; resource 14601 (MS1) is never shown.
constexpr UINT kFirstImageResource = 14602;
constexpr COLORREF kMaskColour = RGB(255, 0, 255);
} // namespace

bool CMSnData::InitImageList() {
    if (m_pTree == nullptr)
        return false;
    if (m_pTree->GetCount() > 0)
        m_pTree->DeleteAllItems();
    // A list made once stays, with whatever images it got, and is not attached again.
    if (m_pImageList != nullptr)
        return true;

    m_pImageList = new CImageList;
    m_pImageList->Create(kIconSize, kIconSize, ILC_MASK, kIconCount, 0);

    // The image-list calls run in the library's own activation context. A failed activation is not
    // checked here: the calls made without the context fail, and the count below reports it.
    CActivationContext context(AfxGetModuleActCtx(&MsnavResources()));
    context.Activate();
    for (UINT id = kFirstImageResource; id < kFirstImageResource + kIconCount; ++id) {
        CBitmap bitmap;
        if (!bitmap.LoadBitmap(id))
            continue; // a missing bitmap leaves its image out; the count check reports it
        m_pImageList->Add(&bitmap, kMaskColour);
        bitmap.DeleteObject();
    }
    m_pTree->SetImageList(m_pImageList, TVSIL_NORMAL);
    const int count = m_pImageList->GetImageCount();
    context.Deactivate();
    return count >= kIconCount;
}
