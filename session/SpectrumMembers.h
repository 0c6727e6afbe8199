// The run's scans a computed spectrum was summed from (SpectrumMembers, session/MsnSpectrumReport.h),
// for every host: the commands, the viewer, the Python module and the library writers.
#pragma once

#include "session/MsnSpectrumReport.h"
#include "session/RunFile.h"

namespace msnav::session {

// The members of spectrum, a scan read from run or a sum of its scans, looked up in the run's scan
// index. A spectrum made from no scan has none and keeps its own data type.
SpectrumMembers MembersOf(const OpenRun& run, const CRawScan& spectrum);

} // namespace msnav::session
