// The raw-file library: runs read from mzML (mzXML too), and one-scan files written as mzML.
//
// Reading: CRawfile(path, 0) opens a run; a missing, unreadable or malformed file sets the open-error
// indicator and never throws. GetVirtualMS() gives the mass-spectrometer stream (null without one).
// The scan index is built once at open from the spectrum headers; peaks are decoded when a scan is read.
//
// Writing: CRawfile(path, 1) and a CVirtualMS(FileName(), -1, 0) on it collect one scan, its index
// entry, event (with each stage's activation), filter text and status log in memory; OnFinish(0) writes
// an indexed mzML file to a temporary file beside the target and renames it into place. Every write call
// reports failure. What a file written here holds, its readers give back: read and written again, it is
// the same file.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "afx/array.h"
#include "afx/string.h"
#include "rawfile/records.h"
#include "rawfile/warnings.h"

class CVirtualMS;
class CRawfile;

// Where the mass resolution of a run's header comes from.
enum class RawfileResolutionSource {
    Stored,    // the run states it (runs this library wrote keep the tolerance they were made with)
    Analyzers, // the analyzers that measured the run's precursors
    Unnamed,   // the run names no analyzer of those scans: 0.5 m/z
};

// How the run header's mass resolution was told. The precursors of MSn scans are measured in the
// scans they are selected from (MS1 for the first stage, MSk for stage k), so the analyzers of the
// scans of MS order 1 to the run's highest order less one decide: 0.5 m/z when any of them is an ion
// trap or quadrupole, 0.02 m/z when all that name one are accurate-mass analyzers. A run without such
// scans (MS2 scans only) is told by the analyzers of its MSn scans.
struct RawfileResolutionBasis {
    RawfileResolutionSource source = RawfileResolutionSource::Unnamed;
    int lowestOrder = 0, highestOrder = 0; // MS orders of the scans counted; 0 when none were
    long accurateMassScans = 0;            // orbital traps, FT-ICR cells, time-of-flight
    long unitResolutionScans = 0;          // ion traps, quadrupoles
    long unnamedScans = 0;                 // scans whose analyzer the run does not tell
};

namespace msnav::rawfile {
struct RunData;      // what a reader produced for an open run (implementation only)
class ScanReadAhead; // scans decoded ahead on worker threads (implementation only)
struct ScanAccess;   // hands decoded peaks to a scan (implementation only)
struct WriteData;    // what the write calls collected (implementation only)
} // namespace msnav::rawfile

// A scan's filter text, as the instrument wrote it or written in the same shape.
class CFilter {
public:
    CFilter() = default;
    explicit CFilter(const CString& text) : m_text(text) {}
    // The arguments select parts and precision in the original library; every form gives the whole text.
    CString GetFilterString(int first, int last, int precision) const;

private:
    CString m_text;
};

// One stage of an MSn scan: its precursor mass and activation.
class CMSReaction {
public:
    double GetPrecursorMass() const { return m_dPrecursorMass; }
    void SetPrecursorMass(double mass) { m_dPrecursorMass = mass; }
    double GetEnergy() const { return m_dEnergy; }
    void SetEnergy(double energy) { m_dEnergy = energy; }
    // The precursor ion's charge state, 0 when the run does not give it.
    int GetCharge() const { return m_nCharge; }
    void SetCharge(int charge) { m_nCharge = charge; }

    double m_dPrecursorMass = 0.0;
    double m_dEnergy = 0.0;
    CString m_strActivation = L"cid"; // as in "445.12@cid35.00"; empty when not known
    // An energy that is not known is NaN (the writer then writes none).
    int m_nCharge = 0;
};

class CMassRange {
public:
    void Set(double low, double high) {
        m_dLow = low;
        m_dHigh = high;
    }
    double m_dLow = 0.0;
    double m_dHigh = 0.0;
};

// How a scan was acquired. Polarity, data type and MS order are single bytes of the event's record.
class CScanEvent {
public:
    signed char MSOrder() const { return m_cMSOrder; }
    int NumReactions() const { return (int)m_reactions.size(); }
    void NumReactions(int count);
    // Stage i, 0 <= i < NumReactions(); another index raises the invalid-argument exception.
    CMSReaction& Reaction(int i);
    const CMSReaction& Reaction(int i) const;
    int NumMassRanges() const { return (int)m_ranges.size(); }
    void NumMassRanges(int count);
    CMassRange& Range(int i);
    const CMassRange& Range(int i) const;

    signed char m_cMSOrder = 1;
    unsigned char m_cPolarity = 1; // 1 positive, 0 negative
    unsigned char m_cDataType = 0; // 1 profile, 0 centroid

private:
    std::vector<CMSReaction> m_reactions;
    std::vector<CMassRange> m_ranges;
};

// A spectrum: its peaks (ascending mass), its index entry (a computed scan may have none) and filter.
class CRawScan {
public:
    explicit CRawScan(const CVirtualMS* pStream);
    CRawScan(const CRawScan& other);
    virtual ~CRawScan();

    CRawScan& operator=(const CRawScan& other); // copies peaks, index entry and filter
    // Sums the other spectrum into this one; keeps this one's index entry and filter (taking the
    // other's when this one has none).
    CRawScan& operator+=(const CRawScan& other);
    CRawScan operator/(double divisor) const; // a copy with every intensity divided
    CRawScan& operator/=(double divisor);     // the same in place

    // Replaces the peaks. The scan takes ownership of the array, which must come from new[].
    void SetReadings(DataPeak* pPeaks, int count, int reserved);
    int GetNumPeaks() const { return m_nPeaks; }
    DataPeak* GetPeaks() { return m_pPeaks; }
    const DataPeak* GetPeaks() const { return m_pPeaks; }

    // Null when the scan has no index entry; changes through the pointer stay with the scan.
    ScanIndexEntry* GetScanIndexEntry() { return m_hasIndex ? &m_index : nullptr; }
    const ScanIndexEntry* GetScanIndexEntry() const { return m_hasIndex ? &m_index : nullptr; }
    void SetScanIndexEntry(const ScanIndexEntry& entry);

    // Mass resolution of the scan's analyzer in m/z (0.5 when the run gives none).
    double GetMassResolution() const { return m_dMassResolution; }
    void SetMassResolution(double resolution) { m_dMassResolution = resolution; }
    // Whether the scan's analyzer measures m/z to a few ppm: its filter text names an accurate-mass
    // analyzer ("FTMS", "TOFMS"), or, naming none, its mass resolution is 0.05 m/z or finer. The rule
    // that chooses the merge tolerance of a sum (scans/sum.cpp).
    bool IsAccurateMass() const;
    CFilter GetFilter(const void* reserved1, const void* reserved2) const;
    void SetFilterText(const CString& text) { m_strFilter = text; }
    bool IsProfile() const;
    // The scan numbers of the run's scans that make this spectrum, ascending and each once: a scan read
    // from a run is its own source, a sum holds the sources of both sides, a copy or quotient those of
    // the original. Empty for a spectrum made from no scan.
    std::vector<int> GetSourceScans() const;

private:
    friend struct msnav::rawfile::ScanAccess;
    void CopyFrom(const CRawScan& other);

    const CVirtualMS* m_pStream;
    DataPeak* m_pPeaks = nullptr;
    int m_nPeaks = 0;
    bool m_hasIndex = false;
    ScanIndexEntry m_index{};
    CString m_strFilter;
    double m_dMassResolution = 0.5;
    std::vector<int> m_sources; // set once a sum was taken; before, the index entry's scan number
    // The merge tolerance of the run the scan came from (the defaults for a scan of no run), kept by the
    // scan itself so that summing never reaches back to a run that may be closed by then.
    double m_dMergeAbsolute = 0.0;
    double m_dMergePpm = 0.0;
};

// What the scans a spectrum was made from agree on.
struct RawfileMemberFacts {
    // Stage i of the chain, first stage first: the precursor m/z with every digit the run gives, of the
    // first of the scans, by number, whose stage i is the chain's mass to its two decimals (the chain's
    // mass itself when none is); the charge, the activation and the energy where every scan that has
    // the stage gives the same (else 0, empty and NaN).
    std::vector<CMSReaction> stages;
    std::vector<int> scansWithStage; // how many of the scans have stage i
    int polarity = -1; // 1 positive, 0 negative where every scan has it; -1 when they differ or none is read
};
// The facts of the scans of stream numbered scans (any order, repeats allowed; numbers the run does not
// hold are passed over) for the chain of precursor masses, as a label or filter text gives them.
RawfileMemberFacts RawfileAgreedFacts(const CVirtualMS& stream, std::vector<int> scans,
                                      const std::vector<double>& chain);

// Which reader opens runs. Fast, the default, is this library's own mzML reader; mzXML runs, and any run
// it leaves aside (mzML 1.0, encodings other than UTF-8, a single-byte encoding such as ISO-8859-1 only
// when the run uses bytes beyond ASCII), go to Reference, ProteoWizard's reader, which
// can also be chosen for every run. Both give the same records.
enum class RawfileBackend { Fast, Reference };

// Progress of the walk that builds the scan index at open: called with spectra read and the total.
typedef void (*RawfileProgress)(long done, long total, void* context);

// What a run is opened with. A plain value that each CRawfile keeps a copy of: runs opened with
// different options, side by side or on different threads, do not see each other's.
struct RawfileOptions {
    RawfileBackend backend = RawfileBackend::Fast;
    // Centroid peaks closer than max(mergeAbsolute, mergePpm x m/z) are merged when scans of the run are
    // summed (+=). Zero (or anything not a positive number) for either value means the default of the
    // scan's analyzer: about 0.01 m/z or 10 ppm for high-resolution analyzers, 0.25 m/z for ion traps
    // and quadrupoles.
    double mergeAbsolute = 0.0;
    double mergePpm = 0.0;
    // Threads that parse the spectrum headers of a large run at open, and that decode the scans named
    // ahead (CVirtualMS::ReadAhead), the reading one included; 0 lets the reader choose (for the
    // headers one a processor, at most eight; for scans read ahead one a processor).
    int readerThreads = 0;
    // Called on the opening thread with spectra read and the total while the scan index is built, every
    // thousand spectra and at the end; empty for none.
    std::function<void(long done, long total)> progress;
    // Bytes that decoding the arrays of one scan of the run may take; 0 means the library's default
    // (kRawfileDefaultMemoryBudget). A scan whose declared arrays would need more reads as empty, with
    // a run warning that says so, instead of taking the machine's memory.
    std::size_t memoryBudget = 0;
};
// The default budget: far above what real spectra need (a scan of ten million peaks takes 0.8 GB).
inline constexpr std::size_t kRawfileDefaultMemoryBudget = std::size_t(2) << 30;

// The process-wide defaults: what CRawfile(path, mode) (the constructor the engine uses) opens with.
// Each setter changes one field of them; runs already open keep the options they were opened with.
RawfileOptions RawfileDefaultOptions();
void RawfileSetCentroidMergeTolerance(double absolute, double ppm);
void RawfileSetOpenProgress(RawfileProgress callback, void* context);
void RawfileSetBackend(RawfileBackend backend);
RawfileBackend RawfileGetBackend();
void RawfileSetMemoryBudget(std::size_t bytes);

// How many threads the fast reader parses a run's spectrum headers on by default, the calling one
// included: 1 reads on the calling thread alone, 0 (the default) lets the reader follow the processors.
// Counts above kRawfileMaxReaderThreads are taken as that many.
inline constexpr int kRawfileMaxReaderThreads = 64;
void RawfileSetReaderThreads(int threads);

// Why the last file that this thread finished writing could not be created or written, empty when it
// was written: for callers that reach the file only through calls reporting success or failure (an
// export, say). CRawfile::GetWriteError() gives the same for one file.
CString RawfileGetLastWriteError();

// One item of a status-log header.
class CGenericDataItem {
public:
    CString Label() const { return m_strLabel; }
    eGenericDataTypes DataType() const { return m_eType; }
    int StringLengthOrPrecision() const { return m_nLength; }

    CString m_strLabel;
    eGenericDataTypes m_eType = GDT_EMPTY;
    int m_nLength = 0;
};

// A status-log header: the items of every record, in order.
class CGenericDataHeader {
public:
    CGenericDataHeader() = default;
    CGenericDataHeader(const CGenericDataHeader& other) = default;
    CGenericDataHeader& operator=(const CGenericDataHeader& other) = default;

    int NumFields() const { return (int)m_items.size(); }
    void NumFields(int count);
    // Sets item index; an index outside 0 to NumFields() - 1 raises the invalid-argument exception.
    void ItemData(int index, const wchar_t* label, int type, int length, int reserved);
    CGenericDataItem& operator[](int index);
    const CGenericDataItem& operator[](int index) const;
    // Bytes of the packed values of one record (without its time); types outside 0 to 13 count 0.
    std::size_t RecordSize() const;

private:
    std::vector<CGenericDataItem> m_items;
};

// One status-log record: its time and the item values packed in header order.
struct CStatusLogRecord {
    bool bValid = false;
    float fTime = 0.0f;
    std::vector<unsigned char> values;
};

class CRunHeader {
public:
    runheader& RunHeader() { return m_header; }
    const runheader& RunHeader() const { return m_header; }

private:
    runheader m_header{};
};

class CVirtualData {
public:
    virtual ~CVirtualData() = default;
    CRunHeader& GetRunHeader() { return m_runHeader; }
    const CRunHeader& GetRunHeader() const { return m_runHeader; }

protected:
    CRunHeader m_runHeader;
};

// The mass-spectrometer stream of a run; or, made with a path of a file opened for writing, the
// stream that collects the one scan of a new file.
class CVirtualMS : public CVirtualData {
public:
    // Writing: the stream of the file being written at path (the CRawfile's FileName()).
    CVirtualMS(const wchar_t* path, int reserved1, int reserved2);
    ~CVirtualMS() override;
    CVirtualMS(const CVirtualMS&) = delete;
    CVirtualMS& operator=(const CVirtualMS&) = delete;

    // Reading. A scan number outside the run gives a zero entry, an event of order 0 and an empty scan.
    ScanIndexEntry GetScanIndex(int scan) const;
    CScanEvent GetScanEvent(const ScanIndexEntry& entry) const;
    virtual int GetNextScanIndex(int scan, const CFilter* pFilter) const; // -1 after the last
    virtual CRawScan* GetScan(int scan) const;                            // the caller deletes it
    // Names the scans about to be read through GetScan, in order (a scan read twice named twice), so
    // that worker threads decode them ahead of the reader, a bounded window of them at a time. GetScan
    // of the next named scan hands over what was decoded: the same scan, with the same run warnings
    // added at the same moment, as reading it on this thread. A scan not named, or read out of order,
    // is read as ever (a named scan further on within the window passes over the ones before it).
    // Threads follow the run's options (readerThreads); a run whose reader cannot decode on several
    // threads, a single thread, or a list too short to gain from threads reads on the calling thread.
    // A new list replaces the last, EndReadAhead drops it; the workers, started by the first list,
    // wait for the next one until the stream ends. With withNativeIds the workers read each scan's
    // native id as well, and GetNativeId of the scan handed over last gives it without a read of its
    // own (for a reader that reports every scan's id).
    void ReadAhead(std::vector<int> scans, bool withNativeIds = false) const;
    void EndReadAhead() const;
    const CGenericDataHeader& GetStatusLogHeader() const;
    // Which reader read the run: "fast" or "reference"; empty for a stream that is being written.
    const char* ReaderName() const;
    // The software the run names, "name version" each, in the run's order; empty when it names none.
    std::vector<std::string> SoftwareNames() const;
    // The id the run gives the spectrum of this scan number ("controllerType=0 controllerNumber=1
    // scan=7"); empty for a scan the run does not hold or whose id cannot be read.
    std::string GetNativeId(int scan) const;
    // How the run header's mass resolution was told (Unnamed for a stream being written).
    RawfileResolutionBasis GetResolutionBasis() const;
    CStatusLogRecord GetStatusLog(int record) const;

    // Writing; each reports false on failure (including a stream not opened for writing).
    bool WriteInstMassResolution(double resolution, int reserved);
    // The model of the instrument that measured what the file holds (the source run's).
    bool WriteInstrumentModel(const CString& model);
    bool InitializeScanIndex(int scans, int reserved);
    bool WriteInstData(const DataPeak* pPeaks, int count);
    bool WriteInstScanIndex(const ScanIndexEntry& entry, const CScanEvent& event);
    // The scan's filter text, which the file stores and gives back as the scan's filter when read.
    bool WriteScanFilter(const CString& filter);
    bool WriteStatusLogHeader(const CGenericDataHeader* pHeader);
    bool WriteStatusLog(float time, const unsigned char* pRecord);
    bool IsWriting() const { return m_write != nullptr; }
    // The options the run was opened with (the defaults of the time for a stream of a file written).
    const RawfileOptions& Options() const { return *m_options; }

protected:
    // A reading stream over the same run as another: the base of streams that stand in front of a run
    // to watch or change what its virtual calls give (tests record the order of scan reads this way).
    CVirtualMS(const CVirtualMS& over, int reserved) : m_run(over.m_run), m_options(over.m_options) {
        (void)reserved;
        m_runHeader = over.m_runHeader;
    }

private:
    friend class CRawfile;
    CVirtualMS(); // reading, made by CRawfile

    std::shared_ptr<msnav::rawfile::RunData> m_run;
    std::shared_ptr<msnav::rawfile::WriteData> m_write;
    std::shared_ptr<const RawfileOptions> m_options =
        std::make_shared<const RawfileOptions>(RawfileDefaultOptions());
    // Reading ahead is no part of the stream's value: a stream made over this one starts without.
    mutable std::shared_ptr<msnav::rawfile::ScanReadAhead> m_readAhead;
};

// Reads ahead on a stream for as long as it lives: the scans named are decoded ahead (see
// CVirtualMS::ReadAhead) until the scope ends. A null stream reads nothing ahead.
class CScanReadAheadScope {
public:
    CScanReadAheadScope(const CVirtualMS* pStream, std::vector<int> scans);
    ~CScanReadAheadScope();
    CScanReadAheadScope(const CScanReadAheadScope&) = delete;
    CScanReadAheadScope& operator=(const CScanReadAheadScope&) = delete;

private:
    const CVirtualMS* m_pStream;
};

class CBaseIO {
public:
    virtual ~CBaseIO() = default;
    const wchar_t* FileName() const { return m_strPath; }
    // OnFinish(1) prepares a file for writing; OnFinish(0) with the state words (1, 0) writes it.
    // Both report false on failure.
    virtual BOOL OnFinish(int mode) = 0;
    virtual BOOL ReMapViewOfFile() = 0;

    int m_nFinishState = 0; // the two state words around the finishing call
    int m_nFinishMode = 0;

protected:
    CString m_strPath;
};

class CRawfile : public CBaseIO {
public:
    // mode 0 opens an existing run for reading, mode 1 creates a file to write; with the process-wide
    // default options (RawfileDefaultOptions) or with the given ones.
    CRawfile(const wchar_t* path, int mode);
    CRawfile(const wchar_t* path, int mode, const RawfileOptions& options);
    ~CRawfile() override;
    CRawfile(const CRawfile&) = delete;
    CRawfile& operator=(const CRawfile&) = delete;

    int GetOpenError() const { return m_nOpenError; } // non-zero when opening failed
    CString GetOpenErrorText() const { return m_strOpenError; }
    // What could not be read as the run holds it so far: noticed at open, and for every scan read
    // since (a scan whose arrays cannot be decoded reads as empty and is listed here). Empty for a
    // file opened for writing or one that did not open.
    std::vector<RunWarning> GetRunWarnings() const;
    // Those from position first of the list on: the ones noticed since a reader took the first ones
    // (without a copy of the whole list at every scan read).
    std::vector<RunWarning> GetRunWarningsFrom(std::size_t first) const;
    // Warnings noticed beyond the ones listed (RunWarnings::kMaxKept).
    std::size_t GetDroppedRunWarnings() const;
    // Why this file, opened for writing, could not be created or written; empty when it was written.
    CString GetWriteError() const { return m_strWriteError; }
    const RawfileOptions& GetOptions() const { return m_options; }
    CVirtualMS* GetVirtualMS();
    // Puts another stream in place of the one made at open (one made over it, see CVirtualMS); the
    // file owns it from then on.
    void SetVirtualMS(std::unique_ptr<CVirtualMS> pStream) { m_pStream = std::move(pStream); }
    BOOL OnFinish(int mode) override;
    BOOL ReMapViewOfFile() override;

    int m_nOpenError = 0;

private:
    CString m_strOpenError;
    std::shared_ptr<msnav::rawfile::RunData> m_run; // kept here too: the stream may be replaced
    CString m_strWriteError;
    RawfileOptions m_options;
    std::unique_ptr<CVirtualMS> m_pStream;
    std::shared_ptr<msnav::rawfile::WriteData> m_write;
    int m_nMode;
};
