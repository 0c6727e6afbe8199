// Runs of the run builder written as mzML or mzXML, optionally altered as text, and opened with a chosen
// reader: for the tests of cases that both formats and both readers share.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "rawfile/rawfile.h"
#include "reader_test_support.h"
#include "tests/fixtures/RunBuilder.h"

namespace runfiles {

enum class Format { MzML, MzXML };
inline const char* FormatName(Format f) {
    return f == Format::MzML ? "mzML" : "mzXML";
}
inline constexpr Format kFormats[] = {Format::MzML, Format::MzXML};

inline std::string ReadText(const std::string& path) {
    std::string text;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[1 << 16];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

inline bool WriteText(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

// Replaces the first occurrence of from (which must be there) and says whether it was.
inline bool Replace(std::string& text, const std::string& from, const std::string& to) {
    std::size_t at = text.find(from);
    if (at == std::string::npos)
        return false;
    text.replace(at, from.size(), to);
    return true;
}

using Patch = std::function<void(std::string&)>;

// The run written in the format, the patch applied to its text, opened with the backend; the file is
// removed afterwards.
struct Run {
    Run(const fixtures::RunSpec& spec, Format format, RawfileBackend backend, const std::string& name,
        const Patch& patch = {})
        : path(fixtures::TempPath(name + (format == Format::MzML ? ".mzML" : ".mzXML"))) {
        written =
            format == Format::MzML ? fixtures::WriteRun(spec, path) : fixtures::WriteMzXmlRun(spec, path);
        if (written && patch) {
            std::string text = ReadText(path);
            patch(text);
            written = WriteText(path, text);
        }
        readertest::BackendScope scope(backend);
        file = std::make_unique<CRawfile>(CString(path.c_str()), 0);
    }
    ~Run() {
        file.reset();
        std::remove(path.c_str());
    }
    CVirtualMS* Stream() const { return file->GetVirtualMS(); }
    std::string Error() const { return file->GetOpenErrorText().ToUtf8(); }
    bool Has(int scan) const { return Stream() && Stream()->GetScanIndex(scan).nScanNumber == scan; }
    // The messages of the warnings about the scan, joined by " | ".
    std::string WarningsFor(int scan) const {
        std::string out;
        for (const RunWarning& w : file->GetRunWarnings())
            if (w.scanNumber == scan)
                out += (out.empty() ? "" : " | ") + w.message;
        return out;
    }

    std::string path;
    bool written = false;
    std::unique_ptr<CRawfile> file;
};

} // namespace runfiles
