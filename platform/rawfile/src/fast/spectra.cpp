// The spectrum list through the index list, and scanned on the calling thread.
#include "fast/spectra.h"

#include <sched.h>

#include <algorithm>
#include <climits>
#include <thread>

#include "fast/index.h"
#include "fast/pipeline.h"

namespace rawfile::fast {

void Progress::Report(std::size_t done, std::size_t total, bool last) {
    if (!m_progress.callback || !(done % 1000 == 0 || last) || (done <= m_reported && !last))
        return;
    m_reported = std::max(m_reported, done);
    m_progress.callback((long)std::min<std::size_t>(done, LONG_MAX),
                        (long)std::min<std::size_t>(std::max(done, total), LONG_MAX), m_progress.context);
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
std::size_t HeaderWorkers(std::size_t blocks) {
    if (blocks < 2)
        return 0;
    if (g_parallelism.workers >= 0)
        return (std::size_t)g_parallelism.workers;
    const int threads = CurrentOpenOptions().readerThreads;
    if (threads > 0)
        return (std::size_t)std::min(threads, kMostReaderThreads) - 1;
    const unsigned processors = Processors();
    return processors > 1 ? std::min<std::size_t>(processors - 1, 7) : 0;
}

// The spectra at the offsets of the index list. False, with nothing kept, when the list disagrees with
// the document in any way that can be seen: a count other than the spectrum list's, offsets out of
// order or outside the spectrum list, an offset that is not the start of a spectrum, or a spectrum
// whose id or position is not the one listed. The headers are parsed in blocks on worker threads and
// handed to the run builder in file order on this one.
bool ReadThroughIndex(const MappedFile& file, const Prologue& prologue, Progress& progress, Spectra& out) {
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
    const std::size_t blockSize = std::max<std::size_t>(g_parallelism.blockSize, 1);
    const std::size_t blocks = (entries.size() + blockSize - 1) / blockSize;
    const std::size_t workers = HeaderWorkers(blocks);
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
            if (!parser.Parse(c, tag, i == 0, false, headers[i - first], out.places[i]))
                return false;
            out.places[i].end = limit;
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
            progress.Report(i + 1, entries.size(), i + 1 == entries.size());
        return true;
    };
    return RunPipeline(blocks, workers, window, steps);
}

bool ReadByScanning(const MappedFile& file, const Prologue& prologue, Progress& progress, Spectra& out) {
    SpectrumParser parser(file, prologue);
    const char* data = file.Data();
    Cursor c(data + prologue.spectraBegin, data + file.Size());
    std::size_t total = prologue.countDeclared
                            ? (std::size_t)std::min<unsigned long long>(prologue.declaredCount, SIZE_MAX)
                            : 0;
    Tag tag;
    for (;;) {
        if (!c.Next(tag))
            return false;
        if (tag.kind == Tag::End) {
            if (!tag.Is("spectrumList"))
                return false;
            break;
        }
        if (!tag.Is("spectrum")) {
            if (!c.SkipElement(tag))
                return false;
            continue;
        }
        SpectrumHeader header;
        SpectrumPlace place;
        if (!parser.Parse(c, tag, out.places.empty(), true, header, place))
            return false;
        file.NoteRead((std::size_t)(c.Position() - tag.begin));
        out.builder.Add(std::move(header));
        out.places.push_back(place);
        progress.Report(out.places.size(), total, false);
    }
    progress.Report(out.places.size(), out.places.size(), true);
    return ReadsOnToTheEnd(c);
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

} // namespace rawfile::fast
