#include "tree/Labels.h"

#include <cstdint>

namespace msnav::labels {

CString MassList(const double* masses, int count) {
    CString list;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            list += L',';
        list.AppendFormat(kMassFormat, masses[i]);
    }
    return list;
}

int PrecursorItemData(double mass) {
    // The test is written so that NaN fails it too.
    if (!(mass > (double)INT32_MIN - 1.0 && mass < (double)INT32_MAX + 1.0))
        return 0;
    return (int)mass;
}

} // namespace msnav::labels
