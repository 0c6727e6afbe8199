// CRawfile (opening and closing) and the reading side of CVirtualMS: every query is answered from the
// run data that the reader built at open; GetScan decodes the scan's peaks.
#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <thread>

#include "mapping/run_data.h"
#include "rawfile/rawfile.h"
#include "readahead/decoded_scan.h"
#include "readahead/scan_read_ahead.h"
#include "readers/reader_list.h"
#include "writing/write_data.h"

namespace msnav::rawfile {
// Removes the peaks whose m/z or intensity is not a finite number; the number removed.
std::size_t DropNonFinite(std::vector<DataPeak>& peaks) {
    const auto bad = [](const DataPeak& p) {
        return !std::isfinite(p.dMass) || !std::isfinite(p.dIntensity);
    };
    const auto first = std::find_if(peaks.begin(), peaks.end(), bad);
    if (first == peaks.end())
        return 0;
    const std::size_t before = peaks.size();
    peaks.erase(std::remove_if(first, peaks.end(), bad), peaks.end());
    return before - peaks.size();
}
} // namespace msnav::rawfile

CRawfile::CRawfile(const wchar_t* path, int mode) : CRawfile(path, mode, RawfileDefaultOptions()) {}

CRawfile::CRawfile(const wchar_t* path, int mode, const RawfileOptions& options)
    : m_options(options), m_nMode(mode) {
    m_strPath = path ? path : L"";
    if (mode == 1) {
        CString error;
        m_write = msnav::rawfile::OpenForWrite(m_strPath, error);
        if (!m_write) {
            m_nOpenError = 1;
            m_strOpenError = error.IsEmpty() ? CString(L"the file cannot be written") : error;
        }
        m_strWriteError = m_strOpenError;
        msnav::rawfile::NoteWriteResult(m_strWriteError);
        return;
    }
    if (mode != 0) {
        m_nOpenError = 1;
        m_strOpenError = L"unknown open mode";
        return;
    }
    CString error;
    std::shared_ptr<msnav::rawfile::RunData> run = msnav::rawfile::OpenRun(m_strPath, m_options, error);
    if (!run) {
        m_nOpenError = 1;
        m_strOpenError = error;
        return;
    }
    m_run = run;
    // A run without spectra opens, but has no mass-spectrometer stream.
    if (run->scans.empty())
        return;
    try {
        m_pStream.reset(new CVirtualMS());
        m_pStream->m_run = run;
        m_pStream->m_options = std::make_shared<const RawfileOptions>(m_options);
        m_pStream->m_runHeader.RunHeader() = run->header;
    } catch (const std::bad_alloc&) {
        m_pStream.reset();
        m_nOpenError = 1;
        m_strOpenError = L"out of memory";
    }
}

CRawfile::~CRawfile() = default;

std::vector<RunWarning> CRawfile::GetRunWarnings() const {
    return m_run ? m_run->warnings.List() : std::vector<RunWarning>{};
}

std::vector<RunWarning> CRawfile::GetRunWarningsFrom(std::size_t first) const {
    return m_run ? m_run->warnings.ListFrom(first) : std::vector<RunWarning>{};
}

std::size_t CRawfile::GetDroppedRunWarnings() const {
    return m_run ? m_run->warnings.Dropped() : 0;
}

CVirtualMS* CRawfile::GetVirtualMS() {
    return m_pStream.get();
}

CVirtualMS::CVirtualMS() = default;
CVirtualMS::~CVirtualMS() = default;

ScanIndexEntry CVirtualMS::GetScanIndex(int scan) const {
    const msnav::rawfile::ScanRecord* record = m_run ? m_run->Find(scan) : nullptr;
    return record ? record->entry : ScanIndexEntry{};
}

CScanEvent CVirtualMS::GetScanEvent(const ScanIndexEntry& entry) const {
    const msnav::rawfile::ScanRecord* record = m_run ? m_run->Find(entry.nScanNumber) : nullptr;
    if (record)
        return m_run->EventOf(*record);
    CScanEvent none;
    none.m_cMSOrder = 0;
    return none;
}

const char* CVirtualMS::ReaderName() const {
    return m_run ? m_run->reader : "";
}

std::vector<std::string> CVirtualMS::SoftwareNames() const {
    return m_run ? m_run->software : std::vector<std::string>();
}

std::string CVirtualMS::GetNativeId(int scan) const {
    std::string id;
    if (m_readAhead && m_readAhead->OfThisProcess() && m_readAhead->TakenId(scan, id))
        return id;
    const msnav::rawfile::ScanRecord* record = m_run ? m_run->Find(scan) : nullptr;
    return record && m_run->peaks ? m_run->peaks->NativeId(record->fileIndex) : std::string();
}

RawfileResolutionBasis CVirtualMS::GetResolutionBasis() const {
    return m_run ? m_run->resolutionBasis : RawfileResolutionBasis();
}

int CVirtualMS::GetNextScanIndex(int scan, const CFilter*) const {
    if (!m_run)
        return -1;
    // The next scan number, not the next position: the walk always ends, whatever numbers the run has.
    auto it =
        std::upper_bound(m_run->scans.begin(), m_run->scans.end(), scan,
                         [](int n, const msnav::rawfile::ScanRecord& r) { return n < r.entry.nScanNumber; });
    return it != m_run->scans.end() ? it->entry.nScanNumber : -1;
}

namespace {

// The stream's read-ahead when its workers are threads of this process; one started before a fork
// is let go in the child (its pointer keeps it, unused), and the next list starts workers anew.
msnav::rawfile::ScanReadAhead* LiveReadAhead(std::shared_ptr<msnav::rawfile::ScanReadAhead>& readAhead) {
    if (readAhead && !readAhead->OfThisProcess())
        readAhead.reset();
    return readAhead.get();
}

} // namespace

CRawScan* CVirtualMS::GetScan(int scan) const {
    auto* result = new CRawScan(this);
    const msnav::rawfile::ScanRecord* record = m_run ? m_run->Find(scan) : nullptr;
    if (!record)
        return result;
    try {
        msnav::rawfile::DecodedScan decoded;
        msnav::rawfile::ScanReadAhead* readAhead = LiveReadAhead(m_readAhead);
        if (!readAhead || !readAhead->Take(scan, decoded))
            decoded = msnav::rawfile::DecodeScan(*m_run, *record);
        msnav::rawfile::HandOver(*m_run, *record, std::move(decoded), *result);
    } catch (...) {
        delete result;
        throw;
    }
    return result;
}

namespace {

// Lists shorter than this are read on the calling thread: waking the workers would cost more.
constexpr std::size_t kFewestScansAhead = 16;
// Scans waiting a worker, and decoded bytes waiting in all, between the workers and the reader.
constexpr std::size_t kWindowPerWorker = 16;
constexpr std::size_t kWindowBytes = std::size_t(256) << 20;

// Worker threads for reading scans ahead: the run's reader threads less the reading one.
std::size_t ReadAheadWorkers(const RawfileOptions& options) {
    std::size_t threads = options.readerThreads > 0 ? (std::size_t)options.readerThreads
                                                    : (std::size_t)std::thread::hardware_concurrency();
    threads = std::min<std::size_t>(threads, kRawfileMaxReaderThreads);
    return threads > 1 ? threads - 1 : 0;
}

} // namespace

void CVirtualMS::ReadAhead(std::vector<int> scans, bool withNativeIds) const {
    if (!m_run || !m_run->peaks || !m_run->peaks->ConcurrentReads())
        return;
    if (scans.size() < kFewestScansAhead) {
        EndReadAhead();
        return;
    }
    if (!LiveReadAhead(m_readAhead)) {
        const std::size_t workers = ReadAheadWorkers(*m_options);
        if (workers == 0)
            return;
        try {
            // Started by the first list and kept for the stream's later ones.
            m_readAhead = msnav::rawfile::ScanReadAhead::Start(m_run, workers, workers * kWindowPerWorker,
                                                               kWindowBytes);
        } catch (...) {
            return; // no threads or no memory for them: the scans are read on this thread, as without a list
        }
    }
    m_readAhead->Name(std::move(scans), withNativeIds);
}

void CVirtualMS::EndReadAhead() const {
    if (msnav::rawfile::ScanReadAhead* readAhead = LiveReadAhead(m_readAhead))
        readAhead->Name({});
}

CScanReadAheadScope::CScanReadAheadScope(const CVirtualMS* pStream, std::vector<int> scans)
    : m_pStream(pStream) {
    if (m_pStream)
        m_pStream->ReadAhead(std::move(scans));
}

CScanReadAheadScope::~CScanReadAheadScope() {
    if (m_pStream)
        m_pStream->EndReadAhead();
}

const CGenericDataHeader& CVirtualMS::GetStatusLogHeader() const {
    static const CGenericDataHeader empty;
    return m_run ? m_run->statusLogHeader : empty;
}

CStatusLogRecord CVirtualMS::GetStatusLog(int record) const {
    if (!m_run || record < 0 || (std::size_t)record >= m_run->statusLog.size())
        return CStatusLogRecord{};
    return m_run->statusLog[(std::size_t)record];
}
