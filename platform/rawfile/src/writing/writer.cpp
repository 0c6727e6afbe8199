// Collecting the one scan of a new file: the files open for writing, and the write calls of their
// stream. Nothing reaches the disk before CRawfile::OnFinish(0) (writing/finish.cpp).
#include <filesystem>
#include <map>
#include <system_error>
#include <unistd.h>

#include "atomicfile/atomic_file.h"
#include "rawfile/rawfile.h"
#include "writing/write_data.h"

namespace {

// Files open for writing by path. A stream made later with the same path finds the file's data here;
// the file object owns it, so an entry lapses when the file object is gone.
std::map<std::wstring, std::weak_ptr<msnav::rawfile::WriteData>>& Registry() {
    static std::map<std::wstring, std::weak_ptr<msnav::rawfile::WriteData>> files;
    return files;
}

void DropLapsed() {
    auto& files = Registry();
    for (auto it = files.begin(); it != files.end();)
        it = it->second.expired() ? files.erase(it) : std::next(it);
}

} // namespace

namespace msnav::rawfile {

std::shared_ptr<WriteData> OpenForWrite(const CString& path, CString& error) {
    if (path.IsEmpty()) {
        error = L"no file name given";
        return nullptr;
    }
    const std::string why = atomicfile::WhyNotWritable(AfxPathFromCString(path));
    if (!why.empty()) {
        error = CString(("cannot write the file: " + why).c_str());
        return nullptr;
    }
    auto data = std::make_shared<WriteData>();
    data->path = path;
    DropLapsed();
    Registry()[path.str()] = data;
    return data;
}

std::shared_ptr<WriteData> FindWriteData(const CString& path) {
    DropLapsed();
    auto it = Registry().find(path ? path.str() : std::wstring());
    return it == Registry().end() ? nullptr : it->second.lock();
}

} // namespace msnav::rawfile

// The stream shares the file's data: destroying the stream before the file is finished loses nothing.
CVirtualMS::CVirtualMS(const wchar_t* path, int, int)
    : m_write(msnav::rawfile::FindWriteData(CString(path))) {}

bool CVirtualMS::WriteInstMassResolution(double resolution, int) {
    if (!m_write || m_write->written)
        return false;
    m_write->massResolution = resolution;
    m_write->hasMassResolution = true;
    m_runHeader.RunHeader().dMassResolution = resolution;
    return true;
}

bool CVirtualMS::WriteInstrumentModel(const CString& model) {
    if (!m_write || m_write->written)
        return false;
    m_write->instrumentModel = model.str();
    return true;
}

// The files written here hold one scan.
bool CVirtualMS::InitializeScanIndex(int scans, int) {
    if (!m_write || m_write->written || scans != 1)
        return false;
    m_write->declaredScans = scans;
    return true;
}

bool CVirtualMS::WriteInstData(const DataPeak* pPeaks, int count) {
    if (!m_write || m_write->written || count < 0 || (count > 0 && !pPeaks))
        return false;
    m_write->peaks.assign(pPeaks, pPeaks + count);
    return true;
}

bool CVirtualMS::WriteInstScanIndex(const ScanIndexEntry& entry, const CScanEvent& event) {
    if (!m_write || m_write->written)
        return false;
    m_write->entry = entry;
    m_write->event = event;
    m_write->hasScan = true;
    return true;
}

bool CVirtualMS::WriteScanFilter(const CString& filter) {
    if (!m_write || m_write->written)
        return false;
    m_write->filter = filter.str();
    return true;
}

bool CVirtualMS::WriteStatusLogHeader(const CGenericDataHeader* pHeader) {
    if (!m_write || m_write->written || !pHeader)
        return false;
    m_write->statusLogHeader = *pHeader;
    m_write->hasStatusLogHeader = true;
    m_write->hasStatusLog = false; // a record belongs to the header it was written with
    m_write->statusLog.clear();
    return true;
}

// The file holds one status-log record: a second call replaces the first.
bool CVirtualMS::WriteStatusLog(float time, const unsigned char* pRecord) {
    if (!m_write || m_write->written || !m_write->hasStatusLogHeader)
        return false;
    if (!pRecord && m_write->statusLogHeader.RecordSize() > 0)
        return false;
    m_write->statusLog = msnav::rawfile::DecodeStatusLogRecord(m_write->statusLogHeader, pRecord);
    m_write->statusLogTime = time;
    m_write->hasStatusLog = true;
    return true;
}
