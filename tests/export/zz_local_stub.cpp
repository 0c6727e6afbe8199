// LOCAL ONLY - never commit
#include "rawfile/rawfile.h"
// Leaves the open error nonzero, and GetVirtualMS returns null to match: no run can be opened
// through these definitions, and a caller has to check the error before it uses the stream.
CRawfile::CRawfile(const wchar_t* p, int m) : m_nMode(m) {
    m_strPath = p;
    m_nOpenError = 1;
}
CRawfile::~CRawfile() {}
CVirtualMS::CVirtualMS(const wchar_t*, int, int) {}
CVirtualMS::~CVirtualMS() {}
CVirtualMS* CRawfile::GetVirtualMS() {
    return nullptr;
}
static CGenericDataHeader h;
const CGenericDataHeader& CVirtualMS::GetStatusLogHeader() const {
    return h;
}
CStatusLogRecord CVirtualMS::GetStatusLog(int) const {
    return {};
}
int CVirtualMS::GetNextScanIndex(int, const CFilter*) const {
    return -1;
}
CRawScan* CVirtualMS::GetScan(int) const {
    return nullptr;
}
