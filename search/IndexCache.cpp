/*
 * Stores a prepared library and its fragment index as one flat binary file and brings them back
 * without parsing. WriteCache flattens the records into rows that point into shared chain and text
 * arrays, lays the sections out behind a header and writes both with a checksum. LoadCache maps
 * such a file, tests header, library stamp, options, size and checksum in that order, then checks
 * the records and the index. Records are copied out; peaks, index and bins go to Adopt as pointers
 * into the mapping, along with the shared mapping itself. LayoutOf gives both directions the same
 * offsets.
 */
#include "search/IndexCache.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace msnav::search {
namespace {

constexpr char kMagic[8] = {'M', 'S', 'N', 'V', 'S', 'R', 'C', 'H'};
// Raise this when the meaning of the stored bytes changes: two swapped fields of equal size would
// still pass the size and checksum tests.
constexpr std::uint32_t kVersion = 1;
constexpr int kTexts = 9;

// Written as raw bytes in the machine's own byte order. The members fill 96 bytes without padding,
// a multiple of 8, so the records start right behind the header.
struct Header {
    char magic[8];
    std::uint32_t version;
    std::uint32_t headerBytes;
    std::uint64_t options;     // the fingerprint of the options the records were prepared with
    std::uint64_t librarySize; // the library file it was made of
    std::int64_t libraryMtimeNs;
    std::uint64_t records;
    std::uint64_t chainValues;
    std::uint64_t textBytes;
    std::uint64_t peaks;
    std::uint64_t indexEntries;
    std::uint64_t bins;     // bin starts, one more than the bins
    std::uint64_t checksum; // of everything after the header
};

struct TextRef {
    std::uint64_t offset;
    std::uint64_t length;
};

// One record flattened to 216 bytes. The begin and count pairs are element positions within the
// chain and peak sections, not byte offsets.
struct RecordRow {
    std::uint64_t number;
    std::uint64_t line;
    double precursorMz;
    std::int32_t charge;
    std::int32_t msLevel;
    std::uint64_t chainBegin;
    std::uint64_t chainCount;
    std::uint64_t peakBegin;
    std::uint64_t peakCount;
    double norm;
    TextRef texts[kTexts];
};

// Sections in file order, each 8-byte aligned: records, chain values, texts, peaks, index, bins.
struct Layout {
    std::uint64_t records, chains, texts, peaks, index, bins, end;
};

constexpr std::uint64_t Align(std::uint64_t n) {
    return (n + 7) & ~std::uint64_t(7);
}

bool LayoutOf(const Header& h, Layout& layout) {
    // Counts that could overflow the sums below are damage, not a cache.
    const std::uint64_t limit = std::uint64_t(1) << 40;
    // 2^40 rows of 216 bytes stay under 2^48 bytes, which leaves the 64-bit sums far from wrapping
    // round to a size that matches by chance.
    if (h.records > limit || h.chainValues > limit || h.textBytes > limit || h.peaks > limit ||
        h.indexEntries > limit || h.bins > limit)
        return false;
    layout.records = Align(sizeof(Header));
    layout.chains = layout.records + Align(h.records * sizeof(RecordRow));
    layout.texts = layout.chains + Align(h.chainValues * sizeof(double));
    layout.peaks = layout.texts + Align(h.textBytes);
    layout.index = layout.peaks + Align(h.peaks * sizeof(StoredPeak));
    layout.bins = layout.index + Align(h.indexEntries * sizeof(IndexedPeak));
    layout.end = layout.bins + h.bins * sizeof(std::uint64_t);
    return true;
}

// A fast 64-bit checksum over whole words (and the tail's bytes).
std::uint64_t Checksum(const unsigned char* data, std::size_t size) {
    std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ size;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, 8);
        hash = (hash ^ word) * 0x100000001B3ull;
        hash ^= hash >> 29;
    }
    for (; i < size; ++i)
        hash = (hash ^ data[i]) * 0x100000001B3ull;
    return hash;
}

// Writes the options as text and hashes that. With 17 significant digits two different doubles
// print differently, so a tolerance changed in its last bit gives another fingerprint. An option
// that affects the prepared records has to appear in this text, or a cache made with its old value
// would be accepted.
std::uint64_t Fingerprint(const LibraryOptions& options) {
    char text[256];
    std::snprintf(text, sizeof text, "v1 score=%d tol=%.17g mzp=%.17g ip=%.17g win=%.17g top=%d minrel=%.17g",
                  (int)options.score.kind, options.score.tolerance, options.score.mzPower,
                  options.score.intensityPower, options.preprocess.precursorWindow,
                  options.preprocess.topPeaks, options.preprocess.minRelativeIntensity);
    return Checksum((const unsigned char*)text, std::strlen(text));
}

bool Stat(const std::string& path, std::uint64_t& size, std::int64_t& mtimeNs) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return false;
    size = (std::uint64_t)info.st_size;
    mtimeNs = (std::int64_t)info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec;
    return true;
}

// MAP_FAILED marks that nothing is mapped, so LoadCache's returns before mmap, or after it failed,
// unmap nothing. Held by a shared pointer, the mapping lasts until its last owner lets go.
struct Mapping {
    void* data = MAP_FAILED;
    std::size_t size = 0;
    ~Mapping() {
        if (data != MAP_FAILED)
            ::munmap(data, size);
    }
};

const char* kTextNames[kTexts] = {"name",       "adduct",           "inchikey", "smiles", "formula",
                                  "instrument", "collision energy", "ion mode", ""};

// The record's texts by number, as the cache lays them out (the last slot is spare).
template <class Record> auto TextField(Record& r, int i) -> decltype(&r.name) {
    // Record may be const: WriteCache gets pointers to const strings to read, LoadCache plain ones
    // to fill. This order is the order in the file and has to match kTextNames; swapping two
    // entries would put old files' texts into the wrong fields unless kVersion changes too.
    decltype(&r.name) fields[kTexts] = {&r.name,       &r.adduct,          &r.inchikey, &r.smiles, &r.formula,
                                        &r.instrument, &r.collisionEnergy, &r.ionMode,  nullptr};
    return fields[i];
}

} // namespace

std::string CachePath(const std::string& library, const std::string& folder) {
    if (folder.empty())
        return library + ".msnav-cache";
    std::error_code error;
    std::string absolute = std::filesystem::absolute(library, error).lexically_normal().string();
    if (error)
        absolute = library;
    std::string name;
    // Turns the whole path into one file name: /data/lib.mgf gives _data_lib.mgf, and the suffix
    // follows.
    for (char c : absolute)
        name += (c == '/' || c == '\\' || c == ':') ? '_' : c;
    return (std::filesystem::path(folder) / (name + ".msnav-cache")).string();
}

CacheState LoadCache(const std::string& cache, const std::string& library, const LibraryOptions& options,
                     SpectralLibrary& into, std::string& why) {
    // A cache that cannot be opened, for whatever reason, counts as missing, and why stays as it
    // was.
    const int fd = ::open(cache.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return CacheState::Missing;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        why = "it is not a file";
        return CacheState::Damaged;
    }
    auto mapping = std::make_shared<Mapping>();
    mapping->size = (std::size_t)info.st_size;
    // Has to come before the mapping: mmap refuses a length of zero, and the header copy below
    // reads sizeof(Header) bytes.
    if (mapping->size < sizeof(Header)) {
        ::close(fd);
        why = "it is shorter than its header";
        return CacheState::Damaged;
    }
    mapping->data = ::mmap(nullptr, mapping->size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (mapping->data == MAP_FAILED) {
        why = std::string("it cannot be mapped: ") + std::strerror(errno);
        return CacheState::Damaged;
    }
    const unsigned char* base = (const unsigned char*)mapping->data;
    Header h;
    std::memcpy(&h, base, sizeof h);
    if (std::memcmp(h.magic, kMagic, 8) != 0 || h.headerBytes != sizeof(Header)) {
        why = "it is no msnav search cache";
        return CacheState::Damaged;
    }
    if (h.version != kVersion) {
        why = "it was written by another version";
        return CacheState::Stale;
    }
    std::uint64_t size = 0;
    std::int64_t mtime = 0;
    if (!Stat(library, size, mtime) || size != h.librarySize || mtime != h.libraryMtimeNs) {
        why = "the library changed";
        return CacheState::Stale;
    }
    if (h.options != Fingerprint(options)) {
        why = "it was made with other options";
        return CacheState::Stale;
    }
    Layout layout;
    // An exact match puts the sections inside the mapping, so the pointers below can be formed. A
    // file cut short ends here, before the checksum reads through it.
    if (!LayoutOf(h, layout) || layout.end != mapping->size) {
        why = "its size does not agree with its header (cut short?)";
        return CacheState::Damaged;
    }
    if (Checksum(base + sizeof(Header), mapping->size - sizeof(Header)) != h.checksum) {
        why = "its checksum does not agree";
        return CacheState::Damaged;
    }
    // The casts rely on the 8-byte alignment of the sections and the page-aligned start of the
    // mapping.
    const RecordRow* rows = (const RecordRow*)(base + layout.records);
    const double* chains = (const double*)(base + layout.chains);
    const char* texts = (const char*)(base + layout.texts);
    const StoredPeak* peaks = (const StoredPeak*)(base + layout.peaks);
    const IndexedPeak* index = (const IndexedPeak*)(base + layout.index);
    const std::uint64_t* bins = (const std::uint64_t*)(base + layout.bins);
    // Every reference inside the file is checked before it is followed.
    std::vector<SpectralLibrary::Entry> entries;
    entries.reserve(h.records);
    for (std::uint64_t i = 0; i < h.records; ++i) {
        const RecordRow& row = rows[i];
        // Begin is tested first so that the subtraction cannot wrap, and no sum is formed that
        // could overflow: with 100 peaks, begin 90 and count 11, 11 > 10 is refused. The last test
        // covers the narrowing to 32 bits below.
        if (row.chainBegin > h.chainValues || row.chainCount > h.chainValues - row.chainBegin ||
            row.peakBegin > h.peaks || row.peakCount > h.peaks - row.peakBegin ||
            row.peakCount > UINT32_MAX) {
            why = "record " + std::to_string(i + 1) + " points outside the file";
            return CacheState::Damaged;
        }
        SpectralLibrary::Entry entry;
        entry.record.number = row.number;
        entry.record.line = row.line;
        entry.record.precursorMz = row.precursorMz;
        entry.record.charge = row.charge;
        entry.record.msLevel = row.msLevel;
        entry.record.chain.assign(chains + row.chainBegin, chains + row.chainBegin + row.chainCount);
        for (int t = 0; t < kTexts; ++t) {
            const TextRef& ref = row.texts[t];
            if (ref.offset > h.textBytes || ref.length > h.textBytes - ref.offset) {
                why = "record " + std::to_string(i + 1) + "'s " + kTextNames[t] + " points outside the file";
                return CacheState::Damaged;
            }
            if (std::string* field = TextField(entry.record, t))
                field->assign(texts + ref.offset, ref.length);
        }
        entry.peakBegin = row.peakBegin;
        entry.peakCount = (std::uint32_t)row.peakCount;
        entry.norm = row.norm;
        // The row does not store this value; it is derived again as the first m/z of the chain,
        // else precursorMz, else NAN when neither is known.
        const std::vector<double> chain = entry.record.Chain();
        entry.precursor = chain.empty() ? NAN : chain.front();
        entries.push_back(std::move(entry));
    }
    // bins holds start positions in the index: the entries of bin b run from bins[b] up to bins[b
    // + 1], so the first must be 0 and the last the entry count. h.bins is tested before bins[0]
    // is read.
    if (h.indexEntries != h.peaks || h.bins < 1 || bins[0] != 0 || bins[h.bins - 1] != h.indexEntries) {
        why = "its index does not agree with its peaks";
        return CacheState::Damaged;
    }
    for (std::uint64_t b = 1; b < h.bins; ++b)
        if (bins[b] < bins[b - 1]) {
            why = "its index bins are out of order";
            return CacheState::Damaged;
        }
    for (std::uint64_t e = 0; e < h.indexEntries; ++e)
        if (index[e].owner >= h.records) {
            why = "its index names a record it does not hold";
            return CacheState::Damaged;
        }
    // The first change to into: the failures above return with it untouched. The mapping goes
    // along because the three sections point into it.
    into.Adopt({library}, std::move(entries), {peaks, (std::size_t)h.peaks},
               {index, (std::size_t)h.indexEntries}, {bins, (std::size_t)h.bins}, mapping);
    return CacheState::Loaded;
}

bool WriteCache(const std::string& cache, const std::string& library, const SpectralLibrary& built,
                std::string& why) {
    Header h{};
    std::memcpy(h.magic, kMagic, 8);
    h.version = kVersion;
    h.headerBytes = sizeof(Header);
    h.options = Fingerprint(built.Options());
    if (!Stat(library, h.librarySize, h.libraryMtimeNs)) {
        why = std::strerror(errno);
        return false;
    }
    std::vector<RecordRow> rows(built.Size());
    std::vector<double> chains;
    std::string texts;
    for (std::size_t i = 0; i < built.Size(); ++i) {
        const SpectralLibrary::Entry& entry = built.At(i);
        RecordRow& row = rows[i];
        row = RecordRow{};
        row.number = entry.record.number;
        row.line = entry.record.line;
        row.precursorMz = entry.record.precursorMz;
        row.charge = entry.record.charge;
        row.msLevel = entry.record.msLevel;
        // Chains are joined end to end: a first record with two values gets begin 0, the next one
        // begin 2. The chain member is stored, not Chain(), so a record without a chain comes back
        // without one.
        row.chainBegin = chains.size();
        row.chainCount = entry.record.chain.size();
        chains.insert(chains.end(), entry.record.chain.begin(), entry.record.chain.end());
        row.peakBegin = entry.peakBegin;
        row.peakCount = entry.peakCount;
        row.norm = entry.norm;
        for (int t = 0; t < kTexts; ++t) {
            const std::string* field = TextField(entry.record, t);
            // The offset is taken before the text is appended. The spare slot gets length 0 at the
            // current end, which passes LoadCache's range check.
            row.texts[t] = {texts.size(), field ? field->size() : 0};
            if (field)
                texts += *field;
        }
    }
    h.records = rows.size();
    h.chainValues = chains.size();
    h.textBytes = texts.size();
    h.peaks = built.Peaks().size();
    h.indexEntries = built.Index().size();
    h.bins = built.Bins().size();
    Layout layout;
    LayoutOf(h, layout);
    // Zero-filled so that the padding between sections, which the checksum covers, has known
    // values.
    std::vector<unsigned char> body(layout.end - sizeof(Header), 0);
    auto put = [&](std::uint64_t at, const void* data, std::size_t bytes) {
        // An empty section may have a null data pointer, which memcpy must not be given.
        if (bytes > 0)
            std::memcpy(body.data() + (at - sizeof(Header)), data, bytes);
    };
    put(layout.records, rows.data(), rows.size() * sizeof(RecordRow));
    put(layout.chains, chains.data(), chains.size() * sizeof(double));
    put(layout.texts, texts.data(), texts.size());
    put(layout.peaks, built.Peaks().data(), built.Peaks().size_bytes());
    put(layout.index, built.Index().data(), built.Index().size_bytes());
    put(layout.bins, built.Bins().data(), built.Bins().size_bytes());
    h.checksum = Checksum(body.data(), body.size());

    const int fd = ::open(cache.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    auto writeAll = [&](const void* data, std::size_t bytes) {
        const unsigned char* at = (const unsigned char*)data;
        while (bytes > 0) {
            // write may take fewer bytes than asked, so the loop goes on from where it stopped; a
            // call interrupted by a signal is repeated.
            const ssize_t n = ::write(fd, at, bytes);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            at += n;
            bytes -= (std::size_t)n;
        }
        return true;
    };
    unsigned char head[Align(sizeof(Header))] = {};
    std::memcpy(head, &h, sizeof h);
    const bool ok = writeAll(head, sizeof(Header)) && writeAll(body.data(), body.size());
    // Kept before close, which may overwrite errno.
    const int error = errno;
    // Some write errors show up at close, so a failed close counts as a failed write.
    if (::close(fd) != 0 && ok) {
        why = std::strerror(errno);
        return false;
    }
    if (!ok)
        why = std::strerror(error);
    return ok;
}

} // namespace msnav::search
