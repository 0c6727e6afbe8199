// Writing a run of many spectra as a stream (rawfile/run_writer.h).
#include "rawfile/run_writer.h"

#include <cerrno>

#include "rawfile/mzml_encoding.h"
#include "writing/write_data.h"

// Streams an indexed mzML run to a FILE without holding it in memory. The first accepted Add
// writes the head, each Add then writes one spectrum and notes its offset, and Finish writes the
// index and checksum. Everything goes through Write, which keeps the digest and the byte count in
// step with the output. The caller adds exactly the promised number of spectra, then calls Finish.
struct CMzmlRunWriter::Digest {
    msnav::rawfile::Sha1 sha1;
};

CMzmlRunWriter::CMzmlRunWriter(std::FILE* out, std::size_t count, const CString& instrumentModel,
                               double massResolution)
    : m_out(out), m_count(count), m_instrumentModel(instrumentModel.str()), m_massResolution(massResolution),
      m_digest(std::make_shared<Digest>()) {
    m_offsets.reserve(count);
}

// A failure sticks: later calls write nothing, because the output may end in the middle of an
// element. A short write counts as a failure too.
bool CMzmlRunWriter::Write(const std::string& bytes) {
    if (m_failed)
        return false;
    if (m_out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), m_out) != bytes.size()) {
        m_error = m_out == nullptr ? EBADF : errno;
        m_failed = true;
        return false;
    }
    m_digest->sha1.Update(bytes.data(), bytes.size());
    m_written += bytes.size();
    return true;
}

bool CMzmlRunWriter::Add(const ScanIndexEntry& entry, const CScanEvent& event, const DataPeak* peaks,
                         int count, const CString& filter, const CString& title,
                         const std::vector<std::pair<CString, CString>>& userParams) {
    // Refusing an argument does not set m_failed, so the run can go on with a valid call. Null
    // peaks are accepted when count is 0.
    if (m_failed || m_offsets.size() >= m_count || count < 0 || (count > 0 && peaks == nullptr))
        return false;
    if (!m_started) {
        m_started = true;
        const char* ns = "http://psi.hupo.org/ms/mzml";
        std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
        head += std::string("<indexedmzML xmlns=\"") + ns + "\">\n";
        head += std::string("<mzML xmlns=\"") + ns + "\" version=\"1.1.0\">\n";
        head += msnav::rawfile::RunHeadXml(true, m_instrumentModel, m_massResolution);
        head += "<spectrumList count=\"" + std::to_string(m_count) + "\" defaultDataProcessingRef=\"" +
                msnav::rawfile::ConversionProcessingId() + "\">\n";
        if (!Write(head))
            return false;
    }
    msnav::rawfile::SpectrumParts parts(entry, event);
    parts.peaks = peaks;
    parts.count = (std::size_t)count;
    parts.index = m_offsets.size();
    // Ids count from 1 and indexes from 0, whatever scan number the entry holds: the third
    // spectrum has index 2 and id "scan=3".
    parts.id = "scan=" + std::to_string(m_offsets.size() + 1);
    parts.filter = filter.str();
    parts.title = title.str();
    for (const auto& [name, value] : userParams)
        parts.userParams.emplace_back(name.str(), value.str());
    // Must come before Write, while m_written is still the position of the spectrum's first byte.
    m_offsets.emplace_back(parts.id, m_written);
    return Write(msnav::rawfile::SpectrumXml(parts));
}

bool CMzmlRunWriter::Finish() {
    // The list's count went out with the head, so fewer spectra than promised cannot be finished.
    if (m_failed || !m_started || m_offsets.size() != m_count)
        return false;
    std::string tail = "</spectrumList>\n</run>\n</mzML>\n";
    // The tail is not written yet, so its length is added: with 5000 bytes written and 31 bytes of
    // end tags, the index starts at 5031.
    const unsigned long long indexOffset = m_written + tail.size();
    tail += "<indexList count=\"1\">\n<index name=\"spectrum\">\n";
    for (const auto& [id, offset] : m_offsets)
        tail += "<offset idRef=\"" + id + "\">" + std::to_string(offset) + "</offset>\n";
    tail += "</index>\n</indexList>\n";
    tail += "<indexListOffset>" + std::to_string(indexOffset) + "</indexListOffset>\n<fileChecksum>";
    if (!Write(tail))
        return false;
    // The checksum covers the file up to and including the opening tag of its own element.
    return Write(m_digest->sha1.HexDigest() + "</fileChecksum>\n</indexedmzML>\n") && std::fflush(m_out) == 0;
}
