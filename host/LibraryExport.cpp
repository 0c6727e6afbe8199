#include "host/LibraryExport.h"

#include <cstdlib>
#include <cwchar>
#include <filesystem>

#include "host/HostError.h"

namespace msnav::host {
namespace {

// The MS order and precursors of a composite filter text: "... CMP ms3 788.90 650.40 [175.00-804.00]"
// or "... TCMP ms2 445.12 [...]", read from its first "CMP" up to the mass range.
void ReadChain(const std::wstring& filter, int& order, std::vector<double>& precursors) {
    const std::size_t mark = filter.find(L"CMP ms");
    if (mark == std::wstring::npos)
        return;
    const wchar_t* at = filter.c_str() + mark + 6;
    wchar_t* end = nullptr;
    const long n = std::wcstol(at, &end, 10);
    if (end == at || n < 1 || n > 100)
        return;
    order = (int)n;
    for (at = end;;) {
        while (*at == L' ')
            ++at;
        if (*at == L'[' || *at == L'\0')
            break;
        const double mass = std::wcstod(at, &end);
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
    record.retentionSeconds = (spectrum.firstTime + spectrum.lastTime) * 0.5 * 60.0;
    record.scans = spectrum.scan->GetSourceScans();
    record.profile = spectrum.scan->IsProfile();
    const DataPeak* peaks = spectrum.scan->GetPeaks();
    for (int i = 0; i < spectrum.scan->GetNumPeaks(); ++i)
        record.peaks.push_back({peaks[i].dMass, peaks[i].dIntensity});
    return record;
}

std::vector<library::LibrarySpectrum> WholeRunLibrary(HostSession& session, const OpenRun& run,
                                                      DiscoveryOptions options) {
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

    std::vector<library::LibrarySpectrum> library;
    StageDisplay stage(run.stageProgress, "exporting the composites of " + FileNameOf(run.path),
                       StageCount::Items, (long long)labels.size());
    for (CString& label : labels) {
        RebuiltSpectrum spectrum;
        spectrum.scan.reset(engine.UseMSnFilter(run.file.get(), &label, spectrum.scans, spectrum.firstScan,
                                                spectrum.lastScan, spectrum.firstTime, spectrum.lastTime));
        if (!spectrum.scan)
            throw HostError("cannot rebuild the spectrum of " + Quoted(label.ToUtf8()) + " from run " +
                            Quoted(run.path));
        spectrum.kind = engine.GetMSnSpectrumType();
        library.push_back(LibraryRecord(session, run, spectrum, label.ToUtf8()));
        stage.Advance((long long)library.size());
    }
    return library;
}

} // namespace msnav::host
