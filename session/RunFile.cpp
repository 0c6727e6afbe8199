#include "session/RunFile.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "session/CountingStream.h"
#include "session/HostError.h"
#include "session/ProgressDisplay.h"

#ifndef MSNAV_SAMPLE_RUN
#error "MSNAV_SAMPLE_RUN must name the bundled sample run"
#endif

namespace msnav::session {
namespace fs = std::filesystem;

namespace {

// The sample run installed with the program (share/msnav/ beside its bin/), empty when there is none.
std::string InstalledSampleRun() {
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return "";
    const fs::path sample = program.parent_path().parent_path() / "share" / "msnav" / "sample.mzML";
    return fs::is_regular_file(sample, ec) ? sample.string() : "";
}

} // namespace

std::string ResolveRunPath(const std::string& argument) {
    if (!argument.empty())
        return argument;
    const char* sample = std::getenv(kSampleRunVariable);
    if (sample && *sample)
        return sample;
    // An installed program has its own copy; one run from the build tree reads the source tree's.
    const std::string installed = InstalledSampleRun();
    return installed.empty() ? MSNAV_SAMPLE_RUN : installed;
}

std::string FileNameOf(const std::string& path) {
    return fs::path(path).filename().string();
}

std::string RunWarningText(const std::string& path, const RunWarning& warning) {
    std::string text = "run " + Quoted(path);
    if (warning.scanNumber != 0)
        text += ", scan " + std::to_string(warning.scanNumber);
    if (!warning.nativeId.empty())
        text += " (" + warning.nativeId + ")";
    return text + ": " + warning.message;
}

RawfileOptions ReaderOptionsOf(const RunOptions& options) {
    // A value of its own, not the process-wide defaults: a run is read as its host asked, whatever
    // another part of the process set.
    RawfileOptions reader;
    reader.backend =
        options.backend == ReaderBackend::Reference ? RawfileBackend::Reference : RawfileBackend::Fast;
    reader.readerThreads = options.readerThreads.value_or(0);
    reader.memoryBudget = options.memoryBudget.value_or(0);
    return reader;
}

OpenRun OpenRunFile(const std::string& path, const RunOptions& runOptions,
                    std::function<void(long done, long total)> progress) {
    RawfileOptions options = ReaderOptionsOf(runOptions);
    options.progress = std::move(progress);
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status))
        throw RunError("cannot open run " + Quoted(path) + ": no such file");
    if (fs::is_directory(status))
        throw RunError("cannot open run " + Quoted(path) + ": is a directory");
    if (::access(path.c_str(), R_OK) != 0)
        throw RunError("cannot open run " + Quoted(path) + ": " + ErrnoText(errno));

    OpenRun run;
    run.path = path;
    run.options = runOptions;
    const bool callerProgress = (bool)options.progress;
    {
        // Progress only when standard error is a terminal: redirected output must stay free of redraw
        // sequences.
        ProgressDisplay display(stderr, FileNameOf(path));
        if (!options.progress && ::isatty(STDERR_FILENO) == 1)
            options.progress = [&display](long done, long total) { display.Update(done, total); };
        run.file = std::make_unique<CRawfile>(AfxPathToCString(path), 0, options);
    }
    if (run.file->GetOpenError() != 0) {
        std::string why = run.file->GetOpenErrorText().ToUtf8();
        throw RunError("cannot read run " + Quoted(path) + ": " +
                       (why.empty() ? "not a readable mzML run" : why));
    }
    if (run.Stream() == nullptr)
        throw RunError("run " + Quoted(path) + " holds no mass-spectrometer data");
    const runheader& header = run.Stream()->GetRunHeader().RunHeader();
    long spectra = (long)header.nLastScan - header.nFirstScan + 1;
    if (!callerProgress && ::isatty(STDERR_FILENO) == 1 && spectra >= ProgressDisplay::kMinimumSpectra) {
        run.stageProgress = std::make_shared<StageProgress>(stderr);
        CountScans(*run.file, run.stageProgress);
    }
    return run;
}

} // namespace msnav::session
