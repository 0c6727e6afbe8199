// The fast reader's open: prologue, then the spectra through the index list when it agrees with the
// document, else in one pass over the spectrum list; then the shared mapping.
#include "fast/reader.h"

#include <algorithm>
#include <new>

#include "fast/doctype.h"
#include "fast/peaks.h"
#include "fast/run.h"
#include "fast/spectra.h"
#include "mapping/spectrum_header.h"
#include "records/array_problems.h"
#include "settings.h"

namespace msnav::rawfile::fast {
namespace {

// Settles each open as Read, Declined or Failed, with a text in error for Failed. ReadFile passes
// the head's path to ReadRun, which maps it and hands the mapping to ReadMapped; that calls Read
// for the parse itself and then checks whether the file changed meanwhile. Read tries its ways
// through the spectra in turn, all filling the same Spectra, and builds the run only once one has
// succeeded.
ReadOutcome Read(std::shared_ptr<MappedFile> file, const RawfileOptions& options,
                 std::shared_ptr<RunData>& run, CString& error) {
    if (!file)
        return ReadOutcome::Declined; // missing, empty or unreadable: the reference backend says which
    std::string entity;
    if (DeclaresEntities(*file, entity)) {
        error = CString(("the run declares XML entities of its own (&" + entity +
                         ";), which are not expanded: it cannot be read")
                            .c_str());
        return ReadOutcome::Failed;
    }
    Prologue prologue;
    switch (ReadPrologue(*file, prologue)) {
    case PrologueResult::NotMzml:
        return ReadOutcome::Declined;
    case PrologueResult::Malformed:
        // A failure offset at the file's size means the markup ran into the end: with 5000 bytes,
        // 5000 is reported as cut short, 4200 as not well-formed.
        error = CString((std::string(prologue.failedAt >= file->Size()
                                         ? "the run is cut short: it ends at byte offset "
                                         : "the run is not well-formed XML at byte offset ") +
                         std::to_string(prologue.failedAt) + ", before its spectra")
                            .c_str());
        return ReadOutcome::Failed;
    case PrologueResult::Ok:
        break;
    }
    Spectra spectra;
    // Without spectra the readings are skipped and the builder finishes a run to which no header
    // was added.
    if (prologue.hasSpectra) {
        // Shared by all attempts, so a later one does not report progress again for counts already
        // reported.
        SpectraReading reading(options);
        bool read = prologue.indexed && ReadThroughIndex(*file, prologue, reading, spectra);
        if (!read) {
            // A failed index reading may already have added headers and sized places; the next
            // attempt must start from none, since ReadByScanning appends and takes a spectrum's
            // index from places.size().
            spectra.Clear();
            read = ReadByScanningInParallel(*file, prologue, reading, spectra);
        }
        if (!read) {
            spectra.Clear();
            // The last attempt, on the calling thread, records where and in which spectrum it
            // stopped, which gives the error its text.
            if (!ReadByScanning(*file, prologue, reading, spectra)) {
                error = CString(DescribeFailure(spectra.failure).c_str());
                return ReadOutcome::Failed;
            }
        }
    }
    file->Unmap(); // scans are read with pread from here on (fast/mapped_file.h)
    run = spectra.builder.Finish(prologue.info, std::make_unique<FastPeakSource>(file, prologue.groups,
                                                                                 std::move(spectra.places),
                                                                                 MemoryBudgetOf(options)));
    return ReadOutcome::Read;
}

bool Identify(const FileHead& head) {
    const std::string_view root = head.RootElement();
    // An unseen root is let through because ReadPrologue can still decline the document.
    return root.empty() || root == "mzML" || root == "indexedmzML";
}

ReadOutcome ReadFile(const FileHead& head, const RawfileOptions& options, std::shared_ptr<RunData>& run,
                     CString& error) {
    return ReadRun(head.path, options, run, error);
}

} // namespace

const RunReader kReader{"fast", RunReader::Kind::FastBackend, &Identify, &ReadFile};

ReadOutcome ReadRun(const std::string& path, const RawfileOptions& options, std::shared_ptr<RunData>& run,
                    CString& error) {
    try {
        // Open runs outside ReadMapped's own handlers, so its exceptions are caught here.
        return ReadMapped(MappedFile::Open(path), options, run, error);
    } catch (const std::exception& e) {
        error = CString((std::string("the run cannot be read: ") + e.what()).c_str());
    } catch (...) {
        error = L"the run cannot be read";
    }
    return ReadOutcome::Failed;
}

ReadOutcome ReadMapped(std::shared_ptr<MappedFile> file, const RawfileOptions& options,
                       std::shared_ptr<RunData>& run, CString& error) {
    // Declined and Failed both leave run empty, whatever the caller passed in.
    run.reset();
    try {
        const ReadOutcome outcome = Read(file, options, run, error);
        // Whatever the parse made of a file cut short or grown under it, it is not the run.
        if (outcome == ReadOutcome::Declined || !file || !file->Changed())
            return outcome;
        error = CString(problems::kChanged);
    } catch (const std::bad_alloc&) {
        error = L"out of memory";
    } catch (const std::exception& e) {
        error = CString((std::string("the run cannot be read: ") + e.what()).c_str());
    } catch (...) {
        error = L"the run cannot be read";
    }
    // Drops a run that Read had finished before the change was noticed.
    run.reset();
    return ReadOutcome::Failed;
}

} // namespace msnav::rawfile::fast
