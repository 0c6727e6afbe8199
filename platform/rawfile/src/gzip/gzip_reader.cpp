// The gzip reader: the run decompressed, read by the readers of plain runs, and its temporary file
// kept for as long as the run's peaks are read from it.
#include "gzip/gzip_reader.h"

#include <utility>

#include "gzip/unpacked_file.h"
#include "readers/reader_list.h"

namespace msnav::rawfile::gzip {
namespace {

// The peak source of the decompressed run, holding its file open until the source is gone.
class UnpackedPeakSource : public PeakSource {
public:
    UnpackedPeakSource(std::shared_ptr<UnpackedFile> file, std::unique_ptr<PeakSource> inner)
        : m_file(std::move(file)), m_inner(std::move(inner)) {}

    bool ReadPeaks(std::size_t index, std::vector<DataPeak>& peaks, std::string& problem) const override {
        return m_inner->ReadPeaks(index, peaks, problem);
    }
    std::string NativeId(std::size_t index) const override { return m_inner->NativeId(index); }
    bool ConcurrentReads() const override { return m_inner->ConcurrentReads(); }

private:
    std::shared_ptr<UnpackedFile> m_file; // declared first: it outlives the source that reads it
    std::unique_ptr<PeakSource> m_inner;
};

bool Identify(const FileHead& head) {
    return head.StartsWith("\x1f\x8b\x08"); // the gzip magic and its one compression method, deflate
}

ReadOutcome Read(const FileHead& head, const RawfileOptions& options, std::shared_ptr<RunData>& run,
                 CString& error) {
    std::string problem;
    std::shared_ptr<UnpackedFile> file = UnpackedFile::Inflate(head.path, problem);
    if (!file) {
        error = CString(problem.c_str());
        return ReadOutcome::Failed;
    }
    CString innerError;
    run = OpenUnpackedRun(file->Path(), options, innerError);
    if (!run) {
        // Offsets the readers name are offsets of the decompressed text.
        std::string text = innerError.ToUtf8();
        if (text.find("byte offset") != std::string::npos)
            text += " (of the decompressed run)";
        error = CString(text.c_str());
        return ReadOutcome::Failed;
    }
    if (run->peaks)
        run->peaks = std::make_unique<UnpackedPeakSource>(std::move(file), std::move(run->peaks));
    return ReadOutcome::Read;
}

} // namespace

const RunReader kReader{"gzip", RunReader::Kind::Container, &Identify, &Read};

} // namespace msnav::rawfile::gzip
