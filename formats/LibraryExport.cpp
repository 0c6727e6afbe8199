/*
 * Exports the spectra of a run by listing them first and then computing, handing over and dropping
 * them one at a time. LibraryEntries builds the list from the engine's processing filter texts and
 * the tree, RebuildEntry turns an entry into a spectrum, and ForEachRunSpectrum drives that loop
 * for its callback. WriteRunLibrary and WriteRunMzml plug their own callbacks into it, and both
 * write through WriteStreamed, which handles standard output, files and write errors. Discovery
 * has to come before the listing, since the listing reads what discovery filled in.
 */
#include "formats/LibraryExport.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unistd.h>

#include "afx/treewalk.h"
#include "formats/CompositeExport.h"
#include "formats/library/MgfWriter.h"
#include "formats/library/MspWriter.h"
#include "session/HostError.h"
#include "session/MemberFacts.h"
#include "session/OutputFile.h"
#include "session/ProgressDisplay.h"
#include "session/SpectrumMembers.h"
#include "tree/Labels.h"

namespace msnav::formats {

using namespace session;
namespace {

// One spectrum of the run's library: a processing filter text (composite, total composite, average) or
// a scan (a single spectrum item or a scan item).
struct LibraryEntry {
    // Doubles as the processing filter text handed to the engine and as the name of the exported
    // spectrum.
    CString label;
    SpectrumKind kind;
    int scan = 0;
    std::string path; // an average no filter text reaches: its place in the tree, opened as itself
};

// The first prefix that matches decides. A label with none of the known prefixes counts as Single,
// so scan items land there along with any other text; LibraryEntries sorts those out by asking
// ScanOfLabel for a scan number. Precursor items give no kind and are left out of every export.
std::optional<SpectrumKind> KindOfLabel(const CString& label) {
    using namespace msnav::labels;
    if (StartsWith(label, kPrecursor))
        return std::nullopt;
    if (StartsWith(label, kTotalCompositeShort))
        return SpectrumKind::Total;
    if (StartsWith(label, kComposite))
        return SpectrumKind::Composite;
    if (StartsWith(label, kAverage))
        return SpectrumKind::Average;
    return SpectrumKind::Single;
}

// The scan number of a single spectrum item ("Single spectrum MS2 788.90 (20)") or a scan item ("20 at
// 14.11 mins"), 0 when the label carries none.
int ScanOfLabel(const CString& label) {
    int scan = 0;
    double minutes = 0.0;
    if (msnav::labels::StartsWith(label, msnav::labels::kSingle)) {
        // Searching from the end finds the scan part even if an earlier part of the label has a
        // parenthesis: in "Single spectrum MS2 788.90 (20)" the match starts at "(20)" and gives
        // 20.
        const wchar_t* open = std::wcsrchr(label.GetString(), L'(');
        return open != nullptr && std::swscanf(open, msnav::labels::kSingleScanPart, &scan) == 1 ? scan : 0;
    }
    // Both numbers have to be read for the label to count as a scan item. "20 at 14.11 mins" gives
    // scan 20 and the time is dropped, while a text that merely begins with a number gives 0.
    return std::swscanf(label.GetString(), msnav::labels::kScanScan, &scan, &minutes) == 2 ? scan : 0;
}

// The processing filter texts of the kinds in the order the engine lists them (msnav filters), then
// the averages that no filter text reaches (groups of two consecutive scans share one label that the
// engine does not list), in tree order, then the single spectra: every MSn scan once, by scan number,
// named by its item.
std::vector<LibraryEntry> LibraryEntries(HostSession& session, const SpectrumKinds& kinds) {
    std::vector<LibraryEntry> entries;
    std::set<std::wstring> listed;
    if (const CStringArray* filters = session.Engine().GetProcessingFilters())
        for (int i = 0; i < filters->GetSize(); ++i) {
            const CString& label = filters->GetAt(i);
            // Recorded before the kind is checked, so the set holds the whole engine list; the
            // tree walk below needs it to tell which averages the list misses.
            listed.insert(label.GetString());
            const std::optional<SpectrumKind> kind = KindOfLabel(label);
            // Single spectra are skipped here even when asked for, because they are collected from
            // the tree by scan number further down.
            if (kind && *kind != SpectrumKind::Single && kinds.Has(*kind))
                entries.push_back({label, *kind, 0, {}});
        }
    const CTreeCtrl& tree = session.Tree();
    if (kinds.average)
        msnav::WalkPreOrder(tree, [&](HTREEITEM item) {
            const CString label = tree.GetItemText(item);
            // Averages missing from the engine's list may share one label, so the label cannot
            // tell them apart. The tree path is kept as well and RebuildEntry opens the item by
            // it.
            if (KindOfLabel(label) == SpectrumKind::Average && listed.count(label.GetString()) == 0)
                entries.push_back({label, SpectrumKind::Average, 0, TreePathOf(tree, item)});
            return true;
        });
    if (!kinds.single)
        return entries;
    // The map both sorts by scan number and removes duplicates. emplace keeps the first label met,
    // so a scan that appears in the tree under two items is exported once, under the name of the
    // item the walk reaches first.
    std::map<int, CString> singles;
    msnav::WalkPreOrder(tree, [&](HTREEITEM item) {
        const CString label = tree.GetItemText(item);
        if (KindOfLabel(label) == SpectrumKind::Single)
            if (const int scan = ScanOfLabel(label); scan > 0)
                singles.emplace(scan, label);
        return true;
    });
    for (const auto& [scan, label] : singles)
        entries.push_back({label, SpectrumKind::Single, scan, {}});
    return entries;
}

// Picks one of three routes: a single spectrum by its scan number, an average with a path by its
// place in the tree, and the rest by filter text. The order of the tests matters, since an entry
// with a path has a label that the engine does not list.
RebuiltSpectrum RebuildEntry(HostSession& session, const OpenRun& run, LibraryEntry& entry) {
    if (entry.kind == SpectrumKind::Single) {
        // The item name is replaced by the label collected from the tree, so that the record is
        // named as the list named it.
        RebuiltSpectrum spectrum = RebuildScan(session, run, entry.scan);
        spectrum.item = entry.label.ToUtf8();
        return spectrum;
    }
    // The path is resolved now rather than when the list was made, because rebuilding earlier
    // entries may have changed the tree and a stored item handle could be stale.
    if (!entry.path.empty())
        return RebuildItemAt(session, run, ItemAtTreePath(session.Tree(), entry.path));
    HostMSnData& engine = session.Engine();
    RebuiltSpectrum spectrum;
    spectrum.source = run.Stream();
    // The engine returns the spectrum and fills in its scans, scan range and time range through
    // the arguments; the result is null when it can't compute one. The spectrum owns what is
    // returned.
    spectrum.scan.reset(engine.UseMSnFilter(run.file.get(), &entry.label, spectrum.scans, spectrum.firstScan,
                                            spectrum.lastScan, spectrum.firstTime, spectrum.lastTime));
    // A null result is final for composites and total composites, but an average gets a second
    // attempt as a tree item found by its label.
    if (!spectrum.scan && entry.kind == SpectrumKind::Average)
        return RebuildItem(session, run, entry.label.ToUtf8()); // an item the filter texts cannot reach
    if (!spectrum.scan)
        throw HostError("cannot rebuild the spectrum of " + Quoted(entry.label.ToUtf8()) + " from run " +
                        Quoted(run.path));
    // The type and the filter are asked of the engine, not of the entry, so they are read right
    // after the computation and before the next entry's one.
    spectrum.kind = engine.GetMSnSpectrumType();
    spectrum.item = entry.label.ToUtf8();
    spectrum.filter = engine.SpectrumFilter().ToUtf8();
    return spectrum;
}

} // namespace

// A value outside the enumeration falls through the switch and counts as not wanted.
bool SpectrumKinds::Has(SpectrumKind kind) const {
    switch (kind) {
    case SpectrumKind::Single:
        return single;
    case SpectrumKind::Average:
        return average;
    case SpectrumKind::Composite:
        return composite;
    case SpectrumKind::Total:
        return total;
    }
    return false;
}

// Joins the names with commas and puts "or" before the last: with average, composite and total
// set, the separators are none, ", " and " or ", which gives "average, composite or total
// composite". With no kind set the text is empty.
std::string SpectrumKinds::Describe() const {
    std::vector<std::string> names;
    if (single)
        names.push_back("single");
    if (average)
        names.push_back("average");
    if (composite)
        names.push_back("composite");
    if (total)
        names.push_back("total composite");
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return text;
}

// Starts with every kind off, so the defaults of SpectrumKinds don't mix with what the user
// listed. Words can only add kinds, so their order and repeats make no difference. An empty text,
// a doubled comma or a trailing one yields an empty word, which is refused.
SpectrumKinds SpectrumKinds::Parse(const std::string& text, const std::string& option) {
    SpectrumKinds kinds{false, false, false, false};
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        // For "average,composite" the comma is at 7, so the first word is characters 0 to 6 and
        // the next search starts at 8; there no comma is found and the rest of the text is the
        // last word.
        const std::string word =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (word == "single")
            kinds.single = true;
        else if (word == "average")
            kinds.average = true;
        else if (word == "composite")
            kinds.composite = true;
        else if (word == "total")
            kinds.total = true;
        else if (word == "all")
            kinds = SpectrumKinds{true, true, true, true};
        else
            throw UsageError(option + ": " + (word.empty() ? std::string("an empty kind") : Quoted(word)) +
                             " is not a kind of spectrum: give single, average, composite, total or all "
                             "(several with commas)");
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return kinds;
}

// Types outside these four have no place in a library and give no value, which the caller has to
// check for.
std::optional<SpectrumKind> KindOfSpectrum(MSnSpectrumType type) {
    switch (type) {
    case MSnSpectrumSingle:
        return SpectrumKind::Single;
    case MSnSpectrumAverage:
        return SpectrumKind::Average;
    case MSnSpectrumComposite:
        return SpectrumKind::Composite;
    case MSnSpectrumTotalComposite:
        return SpectrumKind::Total;
    default:
        return std::nullopt;
    }
}

// Needs a spectrum whose scan is set, as it is dereferenced without a check.
library::LibrarySpectrum LibraryRecord(HostSession& session, const OpenRun& run,
                                       const RebuiltSpectrum& spectrum, const std::string& label) {
    library::LibrarySpectrum record;
    record.label = label;
    record.run = std::filesystem::path(run.path).filename().string();
    record.filter = spectrum.filter;
    const SpectrumFacts facts = FactsOf(session, spectrum, false);
    record.msLevel = facts.msLevel;
    for (const StageFacts& stage : facts.precursors)
        record.precursors.push_back(stage.mz);
    // The charge comes from the first isolation stage and the collision energy from the last. For
    // an MS3 spectrum with two precursors, that is the charge of the first precursor and the
    // energy that fragmented the second. Without precursors both fields keep their defaults.
    if (!facts.precursors.empty()) {
        record.charge = facts.precursors.front().charge;
        // Energies the run does not give read as 0.
        if (facts.precursors.back().energy > 0.0)
            record.collisionEnergy = facts.precursors.back().energy;
    }
    record.polarity = facts.polarity;
    record.instrument = facts.instrument;
    // Run times are in minutes and the record wants seconds: a range from 14.0 to 15.0 has its
    // middle at 14.5, which becomes 870.
    record.retentionSeconds = (spectrum.firstTime + spectrum.lastTime) * 0.5 * 60.0;
    const SpectrumMembers members = MembersOf(run, *spectrum.scan);
    record.scans = members.scans;
    record.profile = members.profile;
    // The peaks are copied, so the record stays valid after the spectrum is dropped.
    const DataPeak* peaks = spectrum.scan->GetPeaks();
    for (int i = 0; i < spectrum.scan->GetNumPeaks(); ++i)
        record.peaks.push_back({peaks[i].dMass, peaks[i].dIntensity});
    return record;
}

std::size_t ForEachRunSpectrum(HostSession& session, const OpenRun& run, DiscoveryOptions options,
                               const SpectrumKinds& kinds,
                               const std::function<void(const RebuiltSpectrum&)>& take,
                               const std::function<void(std::size_t)>& announce) {
    // These two settings override whatever the caller passed; options is a copy, so the caller's
    // own stays as it was.
    options.byExperiment = false;
    options.includeScans = true;
    DiscoverAndFill(session, run, options);
    // Collected first: each computation below may change the engine's tree and lists.
    std::vector<LibraryEntry> entries = LibraryEntries(session, kinds);
    // Checked before announce and take, so a run with nothing to export fails before either is
    // called. The hint about --kind is added when the kinds are the default ones.
    if (entries.empty())
        throw HostError("run " + Quoted(run.path) + " has no " + kinds.Describe() + " spectrum to export" +
                        (kinds == SpectrumKinds() ? " (--kind all exports every spectrum)" : ""));

    if (announce)
        announce(entries.size());
    StageDisplay stage(
        run.stageProgress,
        std::string(kinds == SpectrumKinds() ? "exporting the composites of " : "exporting the spectra of ") +
            FileNameOf(run.path),
        StageCount::Items, (long long)entries.size());
    long long done = 0;
    // The rebuilt spectrum is a temporary that dies when take returns, so take must copy whatever
    // it wants to keep. An exception from take ends the loop and passes to the caller.
    for (LibraryEntry& entry : entries) {
        take(RebuildEntry(session, run, entry));
        stage.Advance(++done);
    }
    return entries.size();
}

std::size_t ForEachRunLibraryRecord(HostSession& session, const OpenRun& run, DiscoveryOptions options,
                                    const SpectrumKinds& kinds,
                                    const std::function<void(const library::LibrarySpectrum&)>& take) {
    // The record is also a temporary, valid during the call to take. Its label is the item name
    // that RebuildEntry set.
    return ForEachRunSpectrum(session, run, options, kinds, [&](const RebuiltSpectrum& spectrum) {
        take(LibraryRecord(session, run, spectrum, spectrum.item));
    });
}

std::string LibraryBlock(LibraryFormat format, const library::LibrarySpectrum& record) {
    return format == LibraryFormat::Mgf ? library::MgfBlock(record) : library::MspBlock(record);
}

std::size_t WriteStreamed(const std::string& output, const std::function<std::size_t(std::FILE*)>& write,
                          const std::function<void()>& beforePlacing) {
    // Flushes as part of the write, so that an error still hidden in the buffer, such as a full
    // disk, is reported before beforePlacing runs.
    auto writeTo = [&](std::FILE* out) {
        const std::size_t count = write(out);
        if (std::fflush(out) != 0)
            throw StreamWriteFailed{errno};
        return count;
    };
    std::size_t count = 0;
    if (output.empty()) {
        // A write failure is turned into a HostError here; other exceptions, such as a run without
        // spectra, pass through unchanged.
        try {
            count = writeTo(stdout);
        } catch (const StreamWriteFailed& failed) {
            throw HostError("cannot write to standard output: " + ErrnoText(failed.error));
        }
        if (beforePlacing)
            beforePlacing();
        return count;
    }
    // The callback reports failure by returning a text and success by returning an empty one, so
    // the count leaves through the captured variable.
    WriteFileAtomically(output, [&](const std::string& file) -> std::string {
        // Closes the file if write throws something other than StreamWriteFailed, which passes out
        // of this callback.
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(file.c_str(), "wb"), &std::fclose);
        if (!out)
            return ErrnoText(errno);
        try {
            count = writeTo(out.get());
        } catch (const StreamWriteFailed& failed) {
            return ErrnoText(failed.error);
        }
        // Ownership is released first so that the file is closed exactly once and the result of
        // closing can be checked, since a last write error may show up there.
        if (std::fclose(out.release()) != 0)
            return ErrnoText(errno);
        // The file is complete and closed at this point but not yet in place, so an exception here
        // still stops it from being placed.
        if (beforePlacing)
            beforePlacing();
        return std::string();
    });
    return count;
}

std::size_t WriteRunLibrary(const std::string& output, LibraryFormat format, HostSession& session,
                            const OpenRun& run, const DiscoveryOptions& options, const SpectrumKinds& kinds,
                            const std::function<void()>& beforePlacing) {
    return WriteStreamed(
        output,
        [&](std::FILE* out) {
            // Records written to the terminal the progress line is drawn on go below it, not into it.
            const bool besideTheLine = out == stdout && ::isatty(STDOUT_FILENO) == 1;
            return ForEachRunLibraryRecord(
                session, run, options, kinds, [&](const library::LibrarySpectrum& record) {
                    // The text is composed before the progress line is cleared, and the line is
                    // cleared for each record because the progress advances between them.
                    const std::string text = LibraryBlock(format, record);
                    if (besideTheLine)
                        ClearProgressLine();
                    // A write that fails (a full disk, say) ends the export at
                    // once rather than after every record is computed for
                    // nothing.
                    if (std::fwrite(text.data(), 1, text.size(), out) != text.size())
                        throw StreamWriteFailed{errno};
                });
        },
        beforePlacing);
}

std::size_t WriteRunMzml(const std::string& output, HostSession& session, const OpenRun& run,
                         const DiscoveryOptions& options, const SpectrumKinds& kinds,
                         const std::function<void()>& beforePlacing) {
    return WriteStreamed(
        output,
        [&](std::FILE* out) {
            // Made in the announce callback, because the writer needs the number of spectra up
            // front. ForEachRunSpectrum calls announce before the first take, so the pointer is
            // set whenever a spectrum arrives.
            std::unique_ptr<CMzmlRunWriter> writer;
            const std::size_t count = ForEachRunSpectrum(
                session, run, options, kinds,
                [&](const RebuiltSpectrum& spectrum) {
                    // The writer keeps its own error code, which is passed on instead of errno.
                    if (!AddSpectrumToRun(*writer, session, spectrum, spectrum.item))
                        throw StreamWriteFailed{writer->Error()};
                },
                [&](std::size_t count) {
                    // The instrument text is read up to 100 characters at most, so a field without
                    // a terminator does not lead the read past that bound.
                    const runheader& header = run.Stream()->GetRunHeader().RunHeader();
                    writer = std::make_unique<CMzmlRunWriter>(
                        out, count,
                        CString(header.szInstrumentDescriptor,
                                (int)wcsnlen(header.szInstrumentDescriptor, 100)),
                        session.Engine().MassTolerance());
                });
            // The index and checksum go out last.
            if (!writer || !writer->Finish())
                throw StreamWriteFailed{writer ? writer->Error() : 0};
            // Reached after the writer has finished; WriteStreamed then flushes what is still
            // buffered.
            return count;
        },
        beforePlacing);
}

} // namespace msnav::formats
