// A run's spectra exported: spectral-library records (what the MGF and MSP writers take) of every kind
// of spectrum the engine computes, and the whole run's library, or its spectra as one mzML run, written
// a spectrum at a time.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "formats/FormatTable.h"
#include "formats/library/LibrarySpectrum.h"
#include "session/Discovery.h"
#include "session/HostSession.h"
#include "session/Rebuild.h"
#include "session/RunFile.h"

namespace msnav::formats {

using namespace session;

// The record of a rebuilt spectrum labelled label: its peaks, its MS order and exact precursors with the
// charge, polarity and energy its member scans agree on (MemberFacts.h), the run's instrument, its time
// (the middle of its time range, as the mzML export writes it) and the scans it was made from.
library::LibrarySpectrum LibraryRecord(HostSession& session, const OpenRun& run,
                                       const RebuiltSpectrum& spectrum, const std::string& label);

// The kinds of spectra a run's library holds.
enum class SpectrumKind { Single, Average, Composite, Total };

struct SpectrumKinds {
    // Composites and total composites, what a library has always held.
    bool single = false, average = false, composite = true, total = true;

    bool Has(SpectrumKind kind) const;
    // "composite or total composite", "single, average, composite or total composite", ...
    std::string Describe() const;
    bool operator==(const SpectrumKinds& other) const = default;
    // From a comma-separated list of single, average, composite, total and all ("average,composite");
    // throws UsageError naming what is not one.
    static SpectrumKinds Parse(const std::string& text, const std::string& option);
};

// The kind of spectrum that the engine rebuilt.
std::optional<SpectrumKind> KindOfSpectrum(MSnSpectrumType type);

// Every spectrum of the kinds in the run: the composite, average and total composite items in the order
// of the run's processing filter texts (msnav filters), then for single spectra each MSn scan once, by
// scan number (named by its single spectrum or scan item). Each spectrum is handed to take as soon as it is
// rebuilt and dropped after (the library of a large run holds gigabytes of peaks); returns how many, which
// announce is told before the first. Discovery runs once. A run without any throws HostError naming it before
// take is called.
std::size_t ForEachRunSpectrum(HostSession& session, const OpenRun& run, DiscoveryOptions options,
                               const SpectrumKinds& kinds,
                               const std::function<void(const RebuiltSpectrum&)>& take,
                               const std::function<void(std::size_t)>& announce = {});

// The library records of ForEachRunSpectrum.
std::size_t ForEachRunLibraryRecord(HostSession& session, const OpenRun& run, DiscoveryOptions options,
                                    const SpectrumKinds& kinds,
                                    const std::function<void(const library::LibrarySpectrum&)>& take);

enum class LibraryFormat { Mgf, Msp };

// The library writer of one of the table's library formats (MGF for any other).
inline LibraryFormat LibraryFormatOf(Format format) {
    return format == Format::Msp ? LibraryFormat::Msp : LibraryFormat::Mgf;
}

// One record's text in the format.
std::string LibraryBlock(LibraryFormat format, const library::LibrarySpectrum& record);

// What a streamed write throws when a write fails, with its errno.
struct StreamWriteFailed {
    int error;
};

// Writes to output (empty: standard output) through write, which returns how many records it wrote
// and throws StreamWriteFailed when a write fails: a file goes through the atomic writer, so that a
// failed or refused write leaves none. beforePlacing runs once every record is written and before the
// file is put in place; what it throws leaves no file behind (on standard output the records are out
// by then). Returns write's count; throws HostError when the output cannot be written.
std::size_t WriteStreamed(const std::string& output, const std::function<std::size_t(std::FILE*)>& write,
                          const std::function<void()>& beforePlacing);

// Writes the run's library to output (empty: standard output) record by record, in the format, and
// returns how many records it holds. beforePlacing runs once every record is written and before the
// file is put in place; what it throws leaves no file behind (on standard output the records are out
// by then). Throws HostError when the run has no record or the output cannot be written.
std::size_t WriteRunLibrary(const std::string& output, LibraryFormat format, HostSession& session,
                            const OpenRun& run, const DiscoveryOptions& options,
                            const SpectrumKinds& kinds = {}, const std::function<void()>& beforePlacing = {});

} // namespace msnav::formats

namespace msnav::formats {

// Writes every spectrum of the kinds in the run, in tree order, as one mzML run to output (empty:
// standard output), a spectrum at a time (AddSpectrumToRun), and returns how many it holds; as
// WriteRunLibrary otherwise.
std::size_t WriteRunMzml(const std::string& output, HostSession& session, const OpenRun& run,
                         const DiscoveryOptions& options, const SpectrumKinds& kinds = {},
                         const std::function<void()>& beforePlacing = {});

} // namespace msnav::formats
