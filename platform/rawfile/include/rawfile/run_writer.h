// An indexed mzML run of many spectra written to a stream as they come (a run's spectra exported as
// one run): the head with the first spectrum, each spectrum as it is added, the offset index and the
// checksum at the end. Nothing but the offsets of the spectra is held, so that a run of any size is
// written in the memory of one spectrum. The spectra are written as the one-scan files are.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "afx/string.h"
#include "rawfile/rawfile.h"

class CMzmlRunWriter {
public:
    // count spectra will be added (the spectrum list says how many ahead of them); the run's instrument
    // model (empty: none) and its mass resolution (NaN: none).
    CMzmlRunWriter(std::FILE* out, std::size_t count, const CString& instrumentModel, double massResolution);
    CMzmlRunWriter(const CMzmlRunWriter&) = delete;
    CMzmlRunWriter& operator=(const CMzmlRunWriter&) = delete;

    // The next spectrum. Its id is "scan=N" with N its position from 1, whatever the entry's scan
    // number; title names it (MS:1000796), userParams are string parameters of the spectrum. False
    // when the write failed (Error() says why) or more spectra come than were announced.
    bool Add(const ScanIndexEntry& entry, const CScanEvent& event, const DataPeak* peaks, int count,
             const CString& filter, const CString& title,
             const std::vector<std::pair<CString, CString>>& userParams);
    // Add in two steps, for spectra composed on other threads: the text of the spectrum at position
    // (from 0, in the order of adding), made on any thread, then added at that position (the text of
    // the next position, which the caller keeps to). False as Add.
    static std::string SpectrumText(std::size_t position, const ScanIndexEntry& entry,
                                    const CScanEvent& event, const DataPeak* peaks, int count,
                                    const CString& filter, const CString& title,
                                    const std::vector<std::pair<CString, CString>>& userParams);
    bool AddText(const std::string& text);
    // How many spectra were added: the position of the next.
    std::size_t Added() const { return m_offsets.size(); }
    // The index and the checksum. False when a write failed or fewer spectra were added than announced.
    bool Finish();
    // The errno of the write that failed, 0 when none did.
    int Error() const { return m_error; }

private:
    bool Write(const std::string& bytes);
    // Writes the head with the first spectrum; false when the write failed.
    bool Start();

    std::FILE* m_out;
    std::size_t m_count;
    std::wstring m_instrumentModel;
    double m_massResolution;
    std::vector<std::pair<std::string, unsigned long long>> m_offsets; // id, byte offset
    unsigned long long m_written = 0;
    bool m_started = false;
    int m_error = 0;
    bool m_failed = false;
    // The checksum covers the file up to its own element, computed as the bytes go out.
    struct Digest;
    std::shared_ptr<Digest> m_digest;
};
