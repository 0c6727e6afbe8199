/*
 * Decides what format an output gets and where it goes, and keeps it off the files being read.
 * ChooseOutputFormat takes the format from the option, else from the file name, else from the
 * fallback. Writers that need a real path can still serve standard output:
 * WriteThroughStandardOutput gives them a file in a private folder and copies the result over once
 * it is complete. Failures of the writing callbacks travel as texts, where an empty one means
 * success.
 */
#include "formats/OutputTargets.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "session/HostError.h"
#include "session/OutputFile.h"

namespace msnav::formats {

using namespace session;
namespace fs = std::filesystem;

namespace {

// The cast matters because tolower is undefined for negative values, which a plain char can have
// for bytes above 127.
std::string Lower(std::string text) {
    for (char& c : text)
        c = (char)std::tolower((unsigned char)c);
    return text;
}

std::string FormatNames(const std::vector<OutputFormat>& formats) {
    std::string names;
    for (std::size_t i = 0; i < formats.size(); ++i)
        names += (i == 0 ? "" : i + 1 == formats.size() ? " or " : ", ") + formats[i].name;
    return names;
}

// The extensions are gathered into one list first, so that "or" comes before the very last one and
// not once per format.
std::string Extensions(const std::vector<OutputFormat>& formats) {
    std::vector<std::string> all;
    for (const OutputFormat& format : formats)
        all.insert(all.end(), format.extensions.begin(), format.extensions.end());
    std::string list;
    for (std::size_t i = 0; i < all.size(); ++i)
        list += (i == 0 ? "" : i + 1 == all.size() ? " or " : ", ") + all[i];
    return list;
}

// Removes a private temporary directory and what is in it when it goes.
class PrivateDirectory {
public:
    PrivateDirectory() : m_path(MakePrivateTemporaryFolder("msnav-")) {}
    // Uses the error code form so that a failed removal does not throw out of the destructor.
    ~PrivateDirectory() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    PrivateDirectory(const PrivateDirectory&) = delete;
    PrivateDirectory& operator=(const PrivateDirectory&) = delete;
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// Returns an empty text on success, else the system's error text.
std::string CopyToStandardOutput(const std::string& from) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return ErrnoText(errno);
    char buffer[65536];
    std::string error;
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        // A signal can interrupt the call before any data arrives, which is no failure, so it is
        // tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = ErrnoText(errno);
            break;
        }
        if (n == 0)
            break;
        // write may take fewer bytes than asked: if 4096 of 65536 go out, the loop continues with
        // the other 61440.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(STDOUT_FILENO, buffer + done, (size_t)(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0) {
                error = ErrnoText(errno);
                break;
            }
            done += w;
        }
        // The break on a write error leaves just the inner loop, so the outer one is ended here,
        // and the descriptor is still closed below.
        if (!error.empty())
            break;
    }
    ::close(in);
    return error;
}

} // namespace

// mkdtemp replaces the six X characters in place and makes the folder accessible to its owner
// alone. The caller has to remove it.
std::string MakePrivateTemporaryFolder(const std::string& prefix) {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec)
        base = "/tmp";
    std::string pattern = (base / (prefix + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw OutputError("cannot make a temporary folder in " + Quoted(base.string()) + ": " +
                          ErrnoText(errno));
    return pattern;
}

std::string ChooseOutputFormat(const std::string& formatOption, const std::string& formatArg,
                               const std::string& path, const std::vector<OutputFormat>& formats,
                               const std::string& fallback) {
    // An explicit format wins over the file name. The argument is lowercased before the
    // comparison, so the names in the table have to be lower case.
    if (!formatArg.empty()) {
        const std::string wanted = Lower(formatArg);
        for (const OutputFormat& format : formats)
            if (format.name == wanted)
                return format.name;
        throw UsageError(formatOption + ": expected " + FormatNames(formats) + ", got " + Quoted(formatArg),
                         formatOption);
    }
    if (path.empty() || IsStandardOutput(path))
        return fallback;
    // Devices and pipes (/dev/null, a named pipe) have names without formats in them.
    struct stat target {};
    if (::stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode) && !S_ISDIR(target.st_mode))
        return fallback;
    // ".mgf" alone is a name that says its format, though the path library sees no extension in it.
    const std::string fileName = fs::path(path).filename().string();
    // "run.MGF" gives ".mgf" through the path library, and a bare ".MGF" gives the same through
    // the first branch.
    const std::string extension =
        Lower(fileName.size() > 1 && fileName[0] == '.' && fileName.find('.', 1) == std::string::npos
                  ? fileName
                  : fs::path(path).extension().string());
    // A name without an extension says nothing against the default: it gets it, as standard output does.
    if (extension.empty() && !fileName.empty()) {
        // Checked before falling back, so that an unusable destination is reported now and not
        // after the work is done.
        CheckWritableDestination(path);
        return fallback;
    }
    for (const OutputFormat& format : formats)
        for (const std::string& known : format.extensions)
            if (known == extension)
                return format.name;
    // A path that cannot be written says so first: a directory has no extension to complain about.
    CheckWritableDestination(path);
    throw UsageError("cannot tell from the name " + Quoted(path) + " what to write: end it in " +
                     Extensions(formats) + ", or say " + formatOption + " " + FormatNames(formats));
}

// Compares device and inode rather than names, so links and a redirected standard output are
// recognised too. Inputs that are missing or not regular files are skipped.
void RefuseWritingOntoInputs(const std::string& output, const std::vector<std::string>& inputs) {
    struct stat out {};
    const bool toStdout = output.empty() || IsStandardOutput(output);
    if (toStdout ? ::fstat(STDOUT_FILENO, &out) != 0 : ::stat(output.c_str(), &out) != 0)
        return; // nothing there yet, so it cannot be an input
    for (const std::string& input : inputs) {
        struct stat in {};
        if (::stat(input.c_str(), &in) != 0 || !S_ISREG(in.st_mode))
            continue;
        if (in.st_dev == out.st_dev && in.st_ino == out.st_ino)
            throw UsageError((toStdout ? std::string("standard output") : Quoted(output)) + " is the run " +
                             Quoted(input) + " itself: msnav never writes onto a file it reads");
    }
}

void WriteThroughStandardOutput(const std::function<std::string(const std::string&)>& write) {
    // The copy writes to the descriptor directly, so text still buffered in stdout must go out
    // first to keep its place.
    std::fflush(stdout);
    PrivateDirectory directory;
    const std::string temp = (directory.Path() / "output").string();
    std::string error = write(temp);
    // Skipped when the writer failed, so a partial result does not reach standard output.
    if (error.empty())
        error = CopyToStandardOutput(temp);
    if (!error.empty())
        throw OutputError("cannot write to standard output: " + error);
}

void WriteOutputFile(const std::string& path, const std::function<std::string(const std::string&)>& write) {
    if (IsStandardOutput(path))
        WriteThroughStandardOutput(write);
    else
        WriteFileAtomically(path, write);
}

void WriteTextOutput(const std::string& path, const std::string& content) {
    // Standard output is passed on to WriteOutput as an empty path.
    WriteOutput(IsStandardOutput(path) ? std::string() : path, content);
}

} // namespace msnav::formats
