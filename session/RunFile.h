// Finding and opening the run a command works on.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "msnav/run_options.h"
#include "rawfile/rawfile.h"
#include "session/ProgressDisplay.h"

namespace msnav::session {

// The environment variable that points the commands at another sample run.
inline constexpr const char* kSampleRunVariable = "MSNAV_SAMPLE_RUN";

// The run named on the command line, or the bundled sample run when none was named.
std::string ResolveRunPath(const std::string& argument);

// An open run: the raw file (owned), the path it was opened from and the options it was opened with.
struct OpenRun {
    std::string path;
    std::unique_ptr<CRawfile> file;
    RunOptions options;
    // Where the stages after reading (discovery, the tree, sums, exports) show their progress lines:
    // standard error when it is a terminal, the run is large and the caller took no progress of its
    // own, with a stream in front of the run's that counts for them; else null.
    std::shared_ptr<StageProgress> stageProgress;
    CVirtualMS* Stream() const { return file->GetVirtualMS(); }
};

// Opens the run for reading with the reading options of its own (backend, reader threads, memory
// budget), never the raw-file layer's process-wide defaults. A missing, unreadable or malformed run, or
// one without mass-spectrometer data, throws HostError naming the file. While the scan index is built,
// progress goes to progress (on the opening thread) when one is given, else to standard error when
// that is a terminal.
OpenRun OpenRunFile(const std::string& path, const RunOptions& options = {},
                    std::function<void(long done, long total)> progress = {});

// A damaged-scan warning of the run at path as the hosts word it: "run 'a.mzML', scan 6 (scan=6):
// the m/z array is not valid base64".
std::string RunWarningText(const std::string& path, const RunWarning& warning);

// What the reader is given for the options.
RawfileOptions ReaderOptionsOf(const RunOptions& options);

// The file name part of a path, for titles.
std::string FileNameOf(const std::string& path);

} // namespace msnav::session
