// Scanning the spectrum list in parallel, for a run without an index list. The list is cut into
// chunks of bytes; each chunk starts at the first spectrum start tag at or after its first byte, found
// by a plain text search, and is scanned on a worker thread exactly as the scan on one thread would
// scan it, up to the start tag where the next chunk begins. Taken up in order, every chunk must begin
// where the one before it ended: a search that found text which is not a spectrum's start tag (in a
// comment, say) breaks that chain, and the scan on one thread decides instead. The records are those
// of the scan on one thread.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "fast/pipeline.h"
#include "fast/spectra.h"

namespace msnav::rawfile::fast {
namespace {

// The offset of the first "<spectrum" followed by a blank, '>' or '/' in [from, size), else size.
std::size_t FindSpectrumTag(const char* data, std::size_t from, std::size_t size) {
    constexpr std::string_view kTag = "<spectrum";
    while (from < size) {
        const void* at = memmem(data + from, size - from, kTag.data(), kTag.size());
        if (!at)
            return size;
        std::size_t offset = (std::size_t)(static_cast<const char*>(at) - data);
        std::size_t next = offset + kTag.size();
        if (next < size && std::strchr(" \t\r\n>/", data[next]) && data[next] != '\0')
            return offset;
        from = offset + 1;
    }
    return size;
}

struct Chunk {
    std::vector<SpectrumHeader> headers;
    std::vector<SpectrumPlace> places;
    std::size_t start = 0;     // where its scan began
    std::size_t stop = 0;      // where it ended: the next chunk's start, or the spectrum list's end tag
    bool scanned = false;      // false for a chunk in which no spectrum starts
    bool listEnded = false;    // it met the spectrum list's end tag
    std::size_t afterList = 0; // just past that end tag
};

} // namespace

bool ReadByScanningInParallel(const MappedFile& file, const Prologue& prologue, SpectraReading& reading,
                              Spectra& out) {
    const char* data = file.Data();
    const std::size_t size = file.Size();
    const std::size_t begin = prologue.spectraBegin;
    const std::size_t chunkBytes = std::max<std::size_t>(CurrentHeaderParallelism().chunkBytes, 1);
    if (begin >= size)
        return false;
    const std::size_t chunks = (size - begin + chunkBytes - 1) / chunkBytes;
    const std::size_t workers = reading.Workers(chunks);
    if (workers == 0)
        return false; // the scan on one thread does it
    const std::size_t window = 4 * workers;
    const std::size_t total =
        prologue.countDeclared ? (std::size_t)std::min<unsigned long long>(prologue.declaredCount, SIZE_MAX)
                               : 0;
    std::vector<Chunk> slots(window);
    std::vector<std::unique_ptr<SpectrumParser>> parsers(workers);

    PipelineSteps steps;
    steps.work = [&](std::size_t chunk, std::size_t slot, std::size_t worker) {
        if (!parsers[worker])
            parsers[worker] = std::make_unique<SpectrumParser>(file, prologue);
        Chunk& r = slots[slot];
        r.headers.clear();
        r.places.clear();
        r.scanned = r.listEnded = false;
        r.start = chunk == 0 ? begin : FindSpectrumTag(data, begin + chunk * chunkBytes, size);
        const std::size_t bound =
            chunk + 1 < chunks ? FindSpectrumTag(data, begin + (chunk + 1) * chunkBytes, size) : size;
        r.stop = r.start;
        if (r.start >= bound && chunk > 0)
            return true; // no spectrum starts in this chunk
        r.scanned = true;
        Cursor c(data + r.start, data + size);
        Tag tag;
        for (;;) {
            if (!c.Next(tag))
                return false;
            const std::size_t at = (std::size_t)(tag.begin - data);
            if (at >= bound) {
                r.stop = at;
                if (at != bound || !tag.IsStart("spectrum"))
                    return false;
                break;
            }
            if (tag.kind == Tag::End) {
                if (!tag.Is("spectrumList"))
                    return false;
                r.listEnded = true;
                r.stop = at;
                r.afterList = (std::size_t)(tag.after - data);
                break;
            }
            if (!tag.Is("spectrum")) {
                if (!c.SkipElement(tag))
                    return false;
                continue;
            }
            // Every chunk keeps the parameters of its first spectrum: only the run's first spectrum's
            // are used, and a chunk cannot tell whether it holds that one.
            r.headers.emplace_back();
            r.places.emplace_back();
            if (!parsers[worker]->Parse(c, tag, r.headers.size() == 1, true, r.headers.back(),
                                        r.places.back()))
                return false;
        }
        file.ReleaseRange(r.start > kMappedAround ? r.start - kMappedAround : 0, std::min(r.stop, size));
        return true;
    };
    std::size_t expected = begin; // where the next chunk must begin
    bool listEnded = false;
    std::size_t afterList = 0;
    steps.takeUp = [&](std::size_t, std::size_t slot) {
        Chunk& r = slots[slot];
        if (listEnded)
            return !r.scanned; // nothing after the list's end may look like a spectrum
        if (r.start != expected)
            return false;
        for (std::size_t i = 0; i < r.headers.size(); ++i) {
            out.builder.Add(std::move(r.headers[i]));
            out.places.push_back(r.places[i]);
            reading.Report(out.places.size(), total, false);
        }
        expected = r.stop;
        listEnded = r.listEnded;
        afterList = r.afterList;
        return true;
    };
    if (!RunPipeline(chunks, workers, window, steps) || !listEnded)
        return false;
    reading.Report(out.places.size(), out.places.size(), true);
    Cursor c(data + afterList, data + size);
    return ReadsOnToTheEnd(c);
}

} // namespace msnav::rawfile::fast
