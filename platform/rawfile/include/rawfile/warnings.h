// What a reader noticed about a run it opened anyway: a scan it left out, a scan it read only in part,
// several spectra with one scan number. The run keeps them in the order they were found; hosts print
// them, the library never does.
#pragma once

#include "afx/string.h"

struct RunWarning {
    int scanNumber = -1; // the scan concerned, -1 when the warning names none
    CString nativeId;    // its id in the run, empty when not known
    CString message;     // what happened, in a few words ("left out: ...")
};
