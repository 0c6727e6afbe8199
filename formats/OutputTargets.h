// Where a command's output goes and in which format: "-" for standard output, the format named by
// --format or else by the file's extension, and never onto a file the command reads.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace msnav::formats {

// The path that stands for standard output.
inline constexpr const char* kStandardOutput = "-";
inline bool IsStandardOutput(const std::string& path) {
    return path == kStandardOutput;
}

// One format an output can be written in: its name for --format and the extensions that select it
// (lower case, with the dot).
struct OutputFormat {
    std::string name;
    std::vector<std::string> extensions;
};

// The format to write: the one --format names (formatArg, checked against formats), else the one the
// path's extension selects (case-insensitive), else fallback when the output is standard output, a
// device or a pipe. A file whose extension selects none of the formats is refused unless --format is given,
// so that "-o spectrum.cvs" is not silently written as text. Throws UsageError naming the option.
std::string ChooseOutputFormat(const std::string& formatOption, const std::string& formatArg,
                               const std::string& path, const std::vector<OutputFormat>& formats,
                               const std::string& fallback);

// A new folder that only this user may enter (mode 0700, a random name starting with prefix) in the
// temporary folder; throws HostError when none can be made.
std::string MakePrivateTemporaryFolder(const std::string& prefix);

// Throws UsageError (exit 2) when output is the same file as one of inputs (same device and inode,
// however either is named: links, "./", symbolic links). For standard output the file it is redirected
// to is compared. Outputs that do not exist yet pass.
void RefuseWritingOntoInputs(const std::string& output, const std::vector<std::string>& inputs);

// Lets write(path) make a file at a private temporary path and copies it to standard output, so that
// writers that can only write files (PDF pages, runs, plots) can write to a pipe. Throws HostError.
void WriteThroughStandardOutput(const std::function<std::string(const std::string&)>& write);

// WriteFileAtomically for a file, WriteThroughStandardOutput for "-".
void WriteOutputFile(const std::string& path, const std::function<std::string(const std::string&)>& write);

// Text to a file or, for "-" or an empty path, to standard output.
void WriteTextOutput(const std::string& path, const std::string& content);

} // namespace msnav::formats
