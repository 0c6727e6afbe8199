/*
 * Turns raw fuzzer bytes into the forms the targets read: a file on disk, a list of lines or wide
 * text. It also supplies one small run to compute spectra from. Nothing is kept between calls
 * except that run's path, which is set on first use and then returned for the life of the process.
 */
#include "fuzz/FuzzSupport.h"

#include <cstdio>
#include <unistd.h>

#include "tests/fixtures/RunBuilder.h"

namespace fuzzing {

std::string InputFile(const std::uint8_t* data, std::size_t size, const char* name) {
    const std::string path = fixtures::TempPath(name);
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        // An empty input skips the write, but opening with "wb" has already left an empty file.
        if (size > 0)
            std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    return path;
}

std::vector<std::string> Lines(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < size; ++i) {
        // Empty lines are kept, but a final break adds none: "a\n\nb\n" gives "a", "" and "b".
        if (data[i] == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += (char)data[i];
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

CString WideText(const std::string& bytes) {
    std::wstring text;
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char lead = (unsigned char)bytes[i];
        int extra = lead >= 0xF0 && lead < 0xF5 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 && lead < 0xE0 ? 1 : 0;
        unsigned cp = extra == 3 ? lead & 0x07 : extra == 2 ? lead & 0x0F : lead & 0x1F;
        // A sequence cut off by the end of the text fails here, before its missing bytes are read.
        // For 0xC3 0xA9, one extra byte follows and the result is (3 << 6) | 0x29 = 233.
        bool ok = extra > 0 && i + extra < bytes.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const unsigned char next = (unsigned char)bytes[i + k];
            ok = (next & 0xC0) == 0x80;
            cp = (cp << 6) | (next & 0x3F);
        }
        if (ok && cp <= 0x10FFFF && !(cp >= 0xD800 && cp < 0xE000)) {
            text += (wchar_t)cp;
            i += extra + 1;
        } else {
            // Only the lead byte is used up, so the bytes after it are tried again as leads.
            text += (wchar_t)lead;
            ++i;
        }
    }
    return CString(text);
}

const std::string& FixtureRun() {
    static const std::string path = [] {
        using fixtures::Ms1Scan;
        using fixtures::MsnScan;
        fixtures::RunSpec run;
        const std::vector<fixtures::Peak> peaks = {{150.0, 20.0}, {300.1, 80.0}, {445.12, 50.0}};
        double t = 0.1;
        // Each scan adds 0.05 to the time, so the 15 scans run from 0.15 to 0.85 in rising order.
        for (int cycle = 0; cycle < 3; ++cycle) {
            run.scans.push_back(Ms1Scan(t += 0.05, {{445.12, 100.0}, {520.3, 40.0}}));
            run.scans.push_back(MsnScan(t += 0.05, {445.12}, peaks));
            run.scans.push_back(MsnScan(t += 0.05, {445.12, 300.10}, {{120.0, 5.0}, {250.2, 9.0}}));
            run.scans.push_back(MsnScan(t += 0.05, {520.30}, {{200.0, 3.0}}));
            run.scans.push_back(MsnScan(t += 0.05, {445.12, 300.10, 250.20}, {{99.5, 1.0}}));
        }
        run.massResolution = 0.5;
        const std::string file = fixtures::TempPath("fuzz-fixture.mzML");
        fixtures::WriteRun(run, file);
        return file;
    }();
    return path;
}

} // namespace fuzzing
