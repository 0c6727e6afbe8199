#include "session/SpectrumMembers.h"

#include <algorithm>

namespace msnav::session {
namespace {

// A scan's data type as its index entry gives it; an exported composite (neither code) says it in its
// scan event.
bool IsProfileMember(const CVirtualMS& stream, const ScanIndexEntry& entry) {
    if (entry.nDataType == kDataTypeProfile || entry.nDataType == kDataTypeCentroid)
        return entry.nDataType == kDataTypeProfile;
    return stream.GetScanEvent(entry).m_cDataType == 1;
}

} // namespace

SpectrumMembers MembersOf(const OpenRun& run, const CRawScan& spectrum) {
    SpectrumMembers members;
    members.scans = spectrum.GetSourceScans();
    if (members.scans.empty()) {
        members.profile = spectrum.IsProfile();
        return members;
    }
    const CVirtualMS& stream = *run.Stream();
    bool first = true;
    for (int number : members.scans) {
        const ScanIndexEntry entry = stream.GetScanIndex(number);
        // One member is the spectrum itself, which knows its own data type best.
        const bool profile =
            members.scans.size() == 1 ? spectrum.IsProfile() : IsProfileMember(stream, entry);
        ++(profile ? members.profileScans : members.centroidScans);
        members.firstTime = first ? entry.dStartTime : std::min(members.firstTime, entry.dStartTime);
        members.lastTime = first ? entry.dStartTime : std::max(members.lastTime, entry.dStartTime);
        first = false;
    }
    members.profile = members.centroidScans == 0;
    return members;
}

} // namespace msnav::session
