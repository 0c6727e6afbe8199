// Destruction: the engine owns its experiment list and its image list (and the tree code's caches,
// which free themselves).
#include "afx/imagelist.h"
#include "engine/MSnData.h"
#include "engine/MSnExperiment.h"

CMSnData::~CMSnData() {
    delete m_pExperiments;
    delete m_pImageList;
}
