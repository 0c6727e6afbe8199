// Finishing a file opened for writing: the mzML goes through the atomic-file writer (a new file beside
// the target, flushed and renamed into place), so that a failed export leaves no partial file and an
// existing file at the target as it was.
#include "atomicfile/atomic_file.h"
#include "rawfile/rawfile.h"
#include "writing/write_data.h"

namespace msnav::rawfile {

namespace {
// Per thread: a file written on one thread does not overwrite the reason another thread's failed.
thread_local CString t_lastWriteError;
} // namespace

void NoteWriteResult(const CString& error) {
    t_lastWriteError = error;
}

} // namespace msnav::rawfile

CString RawfileGetLastWriteError() {
    return msnav::rawfile::t_lastWriteError;
}

// OnFinish(1) prepares the file: it succeeds for a file opened for writing that is not written yet.
// OnFinish(0) with the state words (1, 0) writes it; other state words or modes do nothing and report
// false. A file written once stays written: finishing it again reports success without writing.
// A file without its scan (no WriteInstScanIndex) is not written, since a run without spectra cannot be
// read back.
BOOL CRawfile::OnFinish(int mode) {
    if (!m_write)
        return FALSE;
    if (mode == 1)
        return m_write->written ? FALSE : TRUE;
    if (mode != 0 || m_nFinishState != 1 || m_nFinishMode != 0)
        return FALSE;
    if (m_write->written)
        return TRUE;
    if (!m_write->hasScan) {
        m_strWriteError = L"the file holds no scan";
        msnav::rawfile::NoteWriteResult(m_strWriteError);
        return FALSE;
    }
    std::string error;
    if (!atomicfile::WriteFile(AfxPathFromCString(m_write->path), msnav::rawfile::MzmlDocument(*m_write),
                               error)) {
        m_strOpenError = CString(error.c_str());
        m_strWriteError = m_strOpenError;
        msnav::rawfile::NoteWriteResult(m_strWriteError);
        return FALSE;
    }
    m_write->written = true;
    m_strWriteError = CString();
    msnav::rawfile::NoteWriteResult(m_strWriteError);
    return TRUE;
}

// There is no mapped view: the collected data stay in memory until the file is finished. A file opened
// for writing (and not yet written) or a run opened for reading without error is always "mapped".
BOOL CRawfile::ReMapViewOfFile() {
    if (m_write)
        return m_write->written ? FALSE : TRUE;
    return m_nMode == 0 && m_nOpenError == 0 ? TRUE : FALSE;
}
