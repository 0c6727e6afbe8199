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

namespace rawfile::fast {
namespace {

Outcome Read(std::shared_ptr<MappedFile> file, std::shared_ptr<RunData>& run, CString& error) {
    if (!file)
        return Outcome::Declined; // missing, empty or unreadable: the reference backend says which
    std::string entity;
    if (DeclaresEntities(*file, entity)) {
        error = CString(("the run declares XML entities of its own (&" + entity +
                         ";), which are not expanded: it cannot be read")
                            .c_str());
        return Outcome::Failed;
    }
    Prologue prologue;
    switch (ReadPrologue(*file, prologue)) {
    case PrologueResult::NotMzml:
        return Outcome::Declined;
    case PrologueResult::Malformed:
        error = CString((std::string(prologue.failedAt >= file->Size()
                                         ? "the run is cut short: it ends at byte offset "
                                         : "the run is not well-formed XML at byte offset ") +
                         std::to_string(prologue.failedAt) + ", before its spectra")
                            .c_str());
        return Outcome::Failed;
    case PrologueResult::Ok:
        break;
    }
    Spectra spectra;
    if (prologue.hasSpectra) {
        Progress progress;
        bool read = prologue.indexed && ReadThroughIndex(*file, prologue, progress, spectra);
        if (!read) {
            spectra.Clear();
            read = ReadByScanningInParallel(*file, prologue, progress, spectra);
        }
        if (!read) {
            spectra.Clear();
            if (!ReadByScanning(*file, prologue, progress, spectra)) {
                error = CString(DescribeFailure(spectra.failure).c_str());
                return Outcome::Failed;
            }
        }
    }
    file->Unmap(); // scans are read with pread from here on (fast/mapped_file.h)
    run = spectra.builder.Finish(
        prologue.info, std::make_unique<FastPeakSource>(file, prologue.groups, std::move(spectra.places)));
    return Outcome::Read;
}

} // namespace

Outcome ReadRun(const std::string& path, std::shared_ptr<RunData>& run, CString& error) {
    try {
        return ReadMapped(MappedFile::Open(path), run, error);
    } catch (const std::exception& e) {
        error = CString((std::string("the run cannot be read: ") + e.what()).c_str());
    } catch (...) {
        error = L"the run cannot be read";
    }
    return Outcome::Failed;
}

Outcome ReadMapped(std::shared_ptr<MappedFile> file, std::shared_ptr<RunData>& run, CString& error) {
    run.reset();
    try {
        const Outcome outcome = Read(file, run, error);
        // Whatever the parse made of a file cut short or grown under it, it is not the run.
        if (outcome == Outcome::Declined || !file || !file->Changed())
            return outcome;
        error = CString(problems::kChanged);
    } catch (const std::bad_alloc&) {
        error = L"out of memory";
    } catch (const std::exception& e) {
        error = CString((std::string("the run cannot be read: ") + e.what()).c_str());
    } catch (...) {
        error = L"the run cannot be read";
    }
    run.reset();
    return Outcome::Failed;
}

} // namespace rawfile::fast

namespace rawfile {

std::shared_ptr<RunData> OpenRun(const CString& path, const RawfileOptions& options, CString& error) {
    const std::string notAFile = fast::NotARegularFile(AfxPathFromCString(path));
    if (!notAFile.empty()) {
        error = CString(notAFile.c_str());
        return nullptr;
    }
    OpenScope scope(options);
    if (options.backend == RawfileBackend::Fast) {
        std::shared_ptr<RunData> run;
        CString fastError;
        fast::Outcome outcome = fast::Outcome::Failed;
        try {
            outcome = fast::ReadRun(AfxPathFromCString(path), run, fastError);
        } catch (...) {
            fastError = L"the run cannot be read";
        }
        switch (outcome) {
        case fast::Outcome::Read:
            run->reader = "fast";
            return run;
        case fast::Outcome::Failed:
            error = fastError;
            return nullptr;
        case fast::Outcome::Declined:
            break;
        }
    }
    return ReadRun(path, error);
}

} // namespace rawfile
