// Writing one-scan files. (Placeholder: every write call reports failure until the writer lands.)
#include "rawfile/rawfile.h"
#include "write_data.h"

namespace rawfile {
// Empty, since OpenForWrite creates none and no write call below reads or fills one.
struct WriteData {};

// Ignores the path and touches no file; each call gives null and the same error text.
std::shared_ptr<WriteData> OpenForWrite(const CString&, CString& error) {
    error = L"writing is not available";
    return nullptr;
}
} // namespace rawfile

bool CVirtualMS::WriteInstMassResolution(double, int) {
    return false;
}
bool CVirtualMS::InitializeScanIndex(int, int) {
    return false;
}
bool CVirtualMS::WriteInstData(const DataPeak*, int) {
    return false;
}
bool CVirtualMS::WriteInstScanIndex(const ScanIndexEntry&, const CScanEvent&) {
    return false;
}
bool CVirtualMS::WriteStatusLogHeader(const CGenericDataHeader*) {
    return false;
}
bool CVirtualMS::WriteStatusLog(float, const unsigned char*) {
    return false;
}
// FALSE for every mode, so a caller cannot get past the preparing step either.
BOOL CRawfile::OnFinish(int) {
    return FALSE;
}
BOOL CRawfile::ReMapViewOfFile() {
    return FALSE;
}
