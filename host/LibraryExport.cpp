/*
 * Turns the engine's composite spectra into spectral-library records and writes them out one at a
 * time. WriteRunLibrary opens the destination, ForEachRunLibraryRecord rebuilds the spectrum of
 * each label, LibraryRecord converts it, and LibraryBlock makes the text, which is written before
 * the next spectrum is computed. The session's engine is shared state: LibraryRecord reads the
 * filter text the engine holds at that moment, so it has to run right after the computation it
 * describes.
 */
#include "host/LibraryExport.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include "host/HostError.h"
#include "host/OutputFile.h"
#include "host/ProgressDisplay.h"
#include "host/documents/SpectrumMembers.h"
#include "host/library/MgfWriter.h"
#include "host/library/MspWriter.h"

namespace msnav::host {
namespace {

// The MS order and precursors of a composite filter text: "... CMP ms3 788.90 650.40 [175.00-804.00]"
// or "... TCMP ms2 445.12 [...]", read from its first "CMP" up to the mass range.
void ReadChain(const std::wstring& filter, int& order, std::vector<double>& precursors) {
    // The mark is also found inside "TCMP ms", so one search serves both kinds. Without it, order
    // and precursors keep the caller's values.
    const std::size_t mark = filter.find(L"CMP ms");
    if (mark == std::wstring::npos)
        return;
    const wchar_t* at = filter.c_str() + mark + 6;
    wchar_t* end = nullptr;
    const long n = std::wcstol(at, &end, 10);
    // end stays at at when no digits follow the mark; such a text, or an order outside 1 to 100,
    // changes nothing.
    if (end == at || n < 1 || n > 100)
        return;
    order = (int)n;
    // For "CMP ms3 788.90 650.40 [175.00-804.00]" order is 3 and this loop appends 788.90 and
    // 650.40; stopping at the bracket keeps the mass range out of the precursors.
    for (at = end;;) {
        while (*at == L' ')
            ++at;
        if (*at == L'[' || *at == L'\0')
            break;
        const double mass = std::wcstod(at, &end);
        // Text that is not a number consumes nothing, so without this break the loop would never
        // advance. Masses read before it are kept.
        if (end == at)
            break;
        precursors.push_back(mass);
        at = end;
    }
}

bool IsLibraryLabel(const CString& label) {
    return label.Find(L"Composite spectrum ") == 0 || label.Find(L"Total composite spectrum ") == 0;
}

} // namespace

library::LibrarySpectrum LibraryRecord(HostSession& session, const OpenRun& run,
                                       const RebuiltSpectrum& spectrum, const std::string& label) {
    library::LibrarySpectrum record;
    record.label = label;
    record.run = std::filesystem::path(run.path).filename().string();
    record.filter = session.Engine().SpectrumFilter().ToUtf8();
    ReadChain(session.Engine().SpectrumFilter().str(), record.msLevel, record.precursors);
    // Minutes to seconds at the midpoint: a range of 1.0 to 1.5 gives 1.25 minutes, so 75 seconds.
    record.retentionSeconds = (spectrum.firstTime + spectrum.lastTime) * 0.5 * 60.0;
    const SpectrumMembers members = MembersOf(run, *spectrum.scan);
    record.scans = members.scans;
    record.profile = members.profile;
    const DataPeak* peaks = spectrum.scan->GetPeaks();
    for (int i = 0; i < spectrum.scan->GetNumPeaks(); ++i)
        record.peaks.push_back({peaks[i].dMass, peaks[i].dIntensity});
    return record;
}

std::size_t ForEachRunLibraryRecord(HostSession& session, const OpenRun& run, DiscoveryOptions options,
                                    const std::function<void(const library::LibrarySpectrum&)>& take) {
    // Set whatever the caller asked for; options is a by-value copy, so the caller's own stay
    // unchanged.
    options.byExperiment = false;
    options.includeScans = true;
    DiscoverAndFill(session, run, options);
    HostMSnData& engine = session.Engine();
    // A copy: each computation below may change the engine's list.
    std::vector<CString> labels;
    if (const CStringArray* filters = engine.GetProcessingFilters())
        for (int i = 0; i < filters->GetSize(); ++i)
            if (IsLibraryLabel(filters->GetAt(i)))
                labels.push_back(filters->GetAt(i));
    if (labels.empty())
        throw HostError("run " + Quoted(run.path) +
                        " has no composite or total composite spectrum to export");

    StageDisplay stage(run.stageProgress, "exporting the composites of " + FileNameOf(run.path),
                       StageCount::Items, (long long)labels.size());
    long long done = 0;
    for (CString& label : labels) {
        RebuiltSpectrum spectrum;
        // The scan takes ownership of the pointer returned, so each spectrum is freed at the end
        // of its pass. A null result ends the whole export, though earlier records have already
        // gone to take.
        spectrum.scan.reset(engine.UseMSnFilter(run.file.get(), &label, spectrum.scans, spectrum.firstScan,
                                                spectrum.lastScan, spectrum.firstTime, spectrum.lastTime));
        if (!spectrum.scan)
            throw HostError("cannot rebuild the spectrum of " + Quoted(label.ToUtf8()) + " from run " +
                            Quoted(run.path));
        spectrum.kind = engine.GetMSnSpectrumType();
        take(LibraryRecord(session, run, spectrum, label.ToUtf8()));
        stage.Advance(++done);
    }
    return labels.size();
}

std::string LibraryBlock(LibraryFormat format, const library::LibrarySpectrum& record) {
    return format == LibraryFormat::Mgf ? library::MgfBlock(record) : library::MspBlock(record);
}

std::size_t WriteRunLibrary(const std::string& output, LibraryFormat format, HostSession& session,
                            const OpenRun& run, const DiscoveryOptions& options,
                            const std::function<void()>& beforePlacing) {
    // A write that fails (a full disk, say) ends the export at once rather than after every record is
    // computed for nothing.
    struct WriteFailed {
        // The errno value is saved when thrown, before closing the stream during unwinding can
        // overwrite it. Being a separate type, it also lets a HostError from the record loop pass
        // the handlers below.
        int error;
    };
    auto writeTo = [&](std::FILE* out) {
        // Records written to the terminal the progress line is drawn on go below it, not into it.
        const bool besideTheLine = out == stdout && ::isatty(STDOUT_FILENO) == 1;
        const std::size_t count =
            ForEachRunLibraryRecord(session, run, options, [&](const library::LibrarySpectrum& record) {
                const std::string text = LibraryBlock(format, record);
                if (besideTheLine)
                    ClearProgressLine();
                if (std::fwrite(text.data(), 1, text.size(), out) != text.size())
                    throw WriteFailed{errno};
            });
        // Buffered bytes may fail to reach the output only here, so the count is returned after
        // the flush succeeds.
        if (std::fflush(out) != 0)
            throw WriteFailed{errno};
        return count;
    };
    std::size_t count = 0;
    if (output.empty()) {
        try {
            count = writeTo(stdout);
        } catch (const WriteFailed& failed) {
            throw HostError("cannot write to standard output: " + ErrnoText(failed.error));
        }
        if (beforePlacing)
            beforePlacing();
        return count;
    }
    WriteFileAtomically(output, [&](const std::string& file) -> std::string {
        // The pointer closes the stream when an exception or an early return leaves this block.
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(file.c_str(), "wb"), &std::fclose);
        if (!out)
            return ErrnoText(errno);
        try {
            count = writeTo(out.get());
        } catch (const WriteFailed& failed) {
            return ErrnoText(failed.error);
        }
        // Released first so that the stream is closed exactly once, and closed explicitly because
        // a late write error can show up only in the result of fclose.
        if (std::fclose(out.release()) != 0)
            return ErrnoText(errno);
        if (beforePlacing)
            beforePlacing();
        return std::string();
    });
    return count;
}

} // namespace msnav::host
