// Destruction: the engine owns its experiment list and its image list.
#include "afx/imagelist.h"
#include "engine/MSnData.h"
#include "engine/MSnExperiment.h"

CMSnData::~CMSnData() {
    delete m_pExperiments;
    delete m_pImageList;
}
