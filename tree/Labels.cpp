#include "tree/Labels.h"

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

} // namespace msnav::labels
