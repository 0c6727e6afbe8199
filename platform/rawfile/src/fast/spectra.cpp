// The spectrum list through the index list, and scanned on the calling thread.
#include "fast/spectra.h"

#include <sched.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>
#include <thread>

#include "fast/index.h"
#include "fast/pipeline.h"

namespace msnav::rawfile::fast {

void SpectraReading::Report(std::size_t done, std::size_t total, bool last) {
    if (!m_progress || !(done % 1000 == 0 || last) || (done <= m_reported && !last))
        return;
    m_reported = std::max(m_reported, done);
    (*m_progress)((long)std::min<std::size_t>(done, LONG_MAX),
                  (long)std::min<std::size_t>(std::max(done, total), LONG_MAX));
}

namespace {
HeaderParallelism g_parallelism;
constexpr int kMostReaderThreads = 64; // more than any machine here has; a typo must not start thousands

// The processors this process may run on (a process confined to some of the machine's gets as many
// workers as it has processors).
unsigned Processors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return (unsigned)CPU_COUNT(&set);
    return std::thread::hardware_concurrency();
}

} // namespace

void SetHeaderParallelism(HeaderParallelism parallelism) {
    g_parallelism = parallelism;
}

HeaderParallelism CurrentHeaderParallelism() {
    return g_parallelism;
}

// Workers besides the calling thread: as many as the open's options ask for, else one less than the
// processors, at most seven (the run builder on the calling thread takes up about what seven workers
// parse).
std::size_t SpectraReading::Workers(std::size_t blocks) const {
    if (blocks < 2)
        return 0;
    if (g_parallelism.workers >= 0)
        return (std::size_t)g_parallelism.workers;
    const int threads = m_readerThreads;
    if (threads > 0)
        return (std::size_t)std::min(threads, kMostReaderThreads) - 1;
    const unsigned processors = Processors();
    return processors > 1 ? std::min<std::size_t>(processors - 1, 7) : 0;
}

// The spectra at the offsets of the index list. False, with nothing kept, when the list disagrees with
// the document in any way that can be seen: a count other than the spectrum list's, offsets out of
// order or outside the spectrum list, an offset that is not the start of a spectrum, a spectrum whose id
// or position is not the one listed, or markup between one listed spectrum's end and the next one's
// start (a spectrum the list leaves out, an entry that points at a copy inside a comment). Each spectrum
// is read to its end for that, its arrays too (text without markup, passed in a few memchr calls). The
// headers are parsed in blocks on worker threads and handed to the run builder in file order on this one.
bool ReadThroughIndex(const MappedFile& file, const Prologue& prologue, SpectraReading& reading,
                      Spectra& out) {
    std::vector<IndexEntry> entries;
    std::uint64_t listOffset = 0;
    if (!ReadSpectrumIndex(file, entries, listOffset) || entries.empty())
        return false;
    if (prologue.countDeclared && prologue.declaredCount != entries.size())
        return false;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::uint64_t previous = i == 0 ? prologue.spectraBegin : entries[i - 1].offset + 1;
        if (entries[i].offset < previous || entries[i].offset >= listOffset)
            return false;
    }
    const char* data = file.Data();
    {
        // Nothing but text and comments before the first entry's spectrum.
        Cursor before(data + prologue.spectraBegin, data + entries[0].offset);
        Tag tag;
        if (before.Next(tag) || before.Failed())
            return false;
    }
    const std::size_t blockSize = std::max<std::size_t>(g_parallelism.blockSize, 1);
    const std::size_t blocks = (entries.size() + blockSize - 1) / blockSize;
    const std::size_t workers = reading.Workers(blocks);
    const std::size_t window = std::max<std::size_t>(4 * workers, 1);
    out.builder.Reserve(entries.size());
    out.places.resize(entries.size());

    std::vector<std::vector<SpectrumHeader>> slots(window);
    // A parser per worker: it keeps its scratch space from one spectrum to the next.
    std::vector<std::unique_ptr<SpectrumParser>> parsers(std::max<std::size_t>(workers, 1));
    PipelineSteps steps;
    steps.work = [&](std::size_t block, std::size_t slot, std::size_t worker) {
        if (!parsers[worker])
            parsers[worker] = std::make_unique<SpectrumParser>(file, prologue);
        SpectrumParser& parser = *parsers[worker];
        const std::size_t first = block * blockSize;
        const std::size_t last = std::min(first + blockSize, entries.size());
        std::vector<SpectrumHeader>& headers = slots[slot];
        headers.resize(last - first);
        for (std::size_t i = first; i < last; ++i) {
            std::uint64_t limit = i + 1 < entries.size() ? entries[i + 1].offset : listOffset;
            Cursor c(data + entries[i].offset, data + limit);
            Tag tag;
            if (!c.Next(tag) || tag.begin != data + entries[i].offset || tag.kind == Tag::End ||
                !tag.Is("spectrum"))
                return false;
            std::string_view id = tag.Get("id");
            if (id != entries[i].idRef && Text(id) != Text(entries[i].idRef))
                return false;
            bool hasIndex = false;
            std::string_view position = tag.Get("index", &hasIndex);
            unsigned long long n = 0;
            if (hasIndex && (!ParseCount(position, n) || n != i))
                return false;
            if (!parser.Parse(c, tag, i == 0, true, headers[i - first], out.places[i]))
                return false;
            out.places[i].end = limit;
            // No markup between this spectrum and the next entry's (comments aside): the index leaves
            // out no spectrum, and no entry points into a comment. The last one is followed by the end
            // of the spectrum list and of the document.
            Tag next;
            if (i + 1 < entries.size() ? c.Next(next) || c.Failed()
                                       : !(c.Next(next) && next.kind == Tag::End && next.Is("spectrumList") &&
                                           ReadsOnToTheEnd(c)))
                return false;
        }
        // The block's pages go back to the page cache, with those before it that the kernel maps along
        // with a page touched (it maps up to 64 KiB around one; the block before may have given them
        // back already). What is still mapped at the end goes when the whole file is released.
        const std::size_t begin = (std::size_t)entries[first].offset;
        file.ReleaseRange(begin > kMappedAround ? begin - kMappedAround : 0,
                          (std::size_t)(last < entries.size() ? entries[last].offset : listOffset));
        return true;
    };
    steps.takeUp = [&](std::size_t block, std::size_t slot) {
        std::vector<SpectrumHeader>& headers = slots[slot];
        for (SpectrumHeader& header : headers)
            out.builder.Add(std::move(header));
        for (std::size_t i = block * blockSize; i < block * blockSize + headers.size(); ++i)
            reading.Report(i + 1, entries.size(), i + 1 == entries.size());
        return true;
    };
    return RunPipeline(blocks, workers, window, steps);
}

std::string DescribeFailure(const ScanFailure& failure) {
    std::string where = std::to_string(failure.at);
    if (failure.inSpectrum)
        where += ", in spectrum index " + std::to_string(failure.spectrum) + " (id \"" + failure.id + "\")";
    return failure.cutShort ? "the run is cut short: it ends at byte offset " + where
                            : "the run is not well-formed XML at byte offset " + where;
}

bool ReadByScanning(const MappedFile& file, const Prologue& prologue, SpectraReading& reading, Spectra& out) {
    SpectrumParser parser(file, prologue);
    const char* data = file.Data();
    const char* end = data + file.Size();
    Cursor c(data + prologue.spectraBegin, end);
    std::size_t total = prologue.countDeclared
                            ? (std::size_t)std::min<unsigned long long>(prologue.declaredCount, SIZE_MAX)
                            : 0;
    // Where the markup could not be read on: where the cursor stopped, or the tag it could not place.
    // A run is cut short when no tag ends after the place: the markup there runs into the end.
    auto fail = [&](const Tag* spectrum, const char* at) {
        ScanFailure& f = out.failure;
        const char* from = std::min(at, end);
        f.cutShort = c.Position() >= end || std::memchr(from, '>', (std::size_t)(end - from)) == nullptr;
        f.at = (std::uint64_t)((f.cutShort ? end : from) - data);
        if (spectrum) {
            f.inSpectrum = true;
            f.spectrum = out.places.size();
            f.id = Text(spectrum->Get("id"));
        } else if (std::string_view(from, (std::size_t)(end - from)).starts_with("<spectrum ")) {
            // The start tag of the next spectrum could not be read: its id, if it got so far.
            std::string_view tag(from, (std::size_t)(end - from));
            tag = tag.substr(0, std::min(tag.find('>'), tag.size()));
            f.inSpectrum = true;
            f.spectrum = out.places.size();
            std::size_t id = tag.find(" id=\"");
            std::size_t close = id == std::string_view::npos ? id : tag.find('"', id + 5);
            if (close != std::string_view::npos)
                f.id = Text(tag.substr(id + 5, close - id - 5));
        }
        return false;
    };
    Tag tag;
    for (;;) {
        if (!c.Next(tag))
            return fail(nullptr, c.Position());
        if (tag.kind == Tag::End) {
            if (!tag.Is("spectrumList"))
                return fail(nullptr, tag.begin);
            break;
        }
        if (!tag.Is("spectrum")) {
            if (!c.SkipElement(tag))
                return fail(nullptr, c.Position());
            continue;
        }
        SpectrumHeader header;
        SpectrumPlace place;
        if (!parser.Parse(c, tag, out.places.empty(), true, header, place))
            return fail(&tag, c.Position()); // the parse leaves the start tag as it was
        file.NoteRead((std::size_t)(c.Position() - tag.begin));
        out.builder.Add(std::move(header));
        out.places.push_back(place);
        reading.Report(out.places.size(), total, false);
    }
    reading.Report(out.places.size(), out.places.size(), true);
    return ReadsOnToTheEnd(c) || fail(nullptr, c.Position());
}

bool ReadsOnToTheEnd(Cursor& c) {
    Tag tag;
    while (c.Next(tag)) {
        if (tag.kind == Tag::End) {
            if (tag.Is("run"))
                continue;
            return tag.Is("mzML");
        }
        if (!c.SkipElement(tag))
            return false;
    }
    return false;
}

} // namespace msnav::rawfile::fast
