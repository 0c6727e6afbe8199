// Decoding a spectrum's arrays. Only the m/z and the intensity array are decoded; every size is
// checked before anything is allocated or written, and nothing is read outside the spectrum's range.
#include "fast/peaks.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <utility>

#include <libdeflate.h>
#include <libmsnumpress/MSNumpress.hpp>

#include "records/array_problems.h"
#include "text/base64.h"

namespace msnav::rawfile::fast {
namespace {

static_assert(std::endian::native == std::endian::little, "mzML arrays are little-endian");

constexpr std::string_view kMzArray = "MS:1000514";
constexpr std::string_view kIntensityArray = "MS:1000515";
constexpr std::string_view kFloat32 = "MS:1000521";
constexpr std::string_view kFloat64 = "MS:1000523";
constexpr std::string_view kInt32 = "MS:1000519";
constexpr std::string_view kInt64 = "MS:1000522";
constexpr std::string_view kZlib = "MS:1000574";
constexpr std::string_view kLinear = "MS:1002312";
constexpr std::string_view kPic = "MS:1002313";
constexpr std::string_view kSlof = "MS:1002314";
constexpr std::string_view kLinearZlib = "MS:1002746";
constexpr std::string_view kPicZlib = "MS:1002747";
constexpr std::string_view kSlofZlib = "MS:1002748";

// The numpress decoders may look a few bytes past a damaged stream: every input they get is followed
// by this many zero bytes of our own.
constexpr std::size_t kPadding = 16;
// Deflate expands at most about 1032 times; a declared length beyond that cannot be right.
constexpr std::size_t kMaxInflation = 1100;

template <typename T> class Buffer {
public:
    T* Get(std::size_t n) {
        if (n > m_capacity) {
            m_data.reset(new T[n]); // left uninitialised: every element used is written first
            m_capacity = n;
        }
        return m_data.get();
    }

private:
    std::unique_ptr<T[]> m_data;
    std::size_t m_capacity = 0;
};

enum class Numpress { None, Linear, Pic, Slof };

struct ArraySlot {
    bool found = false;
    ParamSet params;
    std::string_view text;
    bool lengthGiven = false;
    std::string_view length;
    bool encodedLengthGiven = false;
    std::string_view encodedLength;
    void Clear() {
        encodedLengthGiven = false;
        encodedLength = {};
        found = false;
        params.Clear();
        text = {};
        lengthGiven = false;
        length = {};
    }
};

} // namespace

struct FastPeakSource::Buffers {
    Buffer<char> spectrum; // the spectrum's arrays as the file holds them
    Buffer<unsigned char> decoded, inflated;
    Buffer<double> mz, intensity;
    ArraySlot slots[3]; // m/z, intensity, the array being read
    libdeflate_decompressor* inflater = nullptr;
    ~Buffers() {
        if (inflater)
            libdeflate_free_decompressor(inflater);
    }
};

namespace {

// Inflates a zlib stream into at most `size` bytes: LIBDEFLATE_INSUFFICIENT_SPACE when it holds more.
libdeflate_result Inflate(libdeflate_decompressor* inflater, const unsigned char* in, std::size_t inSize,
                          unsigned char* out, std::size_t size, std::size_t& written) {
    written = 0;
    return libdeflate_zlib_decompress(inflater, in, inSize, out, size, &written);
}

template <typename T> void Widen(const unsigned char* bytes, std::size_t count, double* out) {
    for (std::size_t i = 0; i < count; ++i) {
        T v;
        std::memcpy(&v, bytes + i * sizeof(T), sizeof(T));
        out[i] = (double)v;
    }
}

// Decodes one array of `count` values into a buffer of doubles (returned through values); the reason
// when it cannot (records/array_problems.h), else an empty text.
std::string DecodeArray(const ArraySlot& slot, bool isMz, unsigned long long count, const ParamGroups* g,
                        FastPeakSource::Buffers& b, Buffer<double>& target, const double*& values) {
    const ParamSet& p = slot.params;
    std::size_t width = 8;
    enum { Float, Integer } kind = Float;
    if (HasCv(p, kFloat32, g)) {
        width = 4;
    } else if (HasCv(p, kFloat64, g)) {
        width = 8;
    } else if (HasCv(p, kInt32, g)) {
        width = 4;
        kind = Integer;
    } else if (HasCv(p, kInt64, g)) {
        width = 8;
        kind = Integer;
    }
    Numpress numpress = Numpress::None;
    bool zlib = HasCv(p, kZlib, g);
    if (HasCv(p, kLinear, g) || HasCv(p, kLinearZlib, g))
        numpress = Numpress::Linear;
    else if (HasCv(p, kPic, g) || HasCv(p, kPicZlib, g))
        numpress = Numpress::Pic;
    else if (HasCv(p, kSlof, g) || HasCv(p, kSlofZlib, g))
        numpress = Numpress::Slof;
    zlib = zlib || HasCv(p, kLinearZlib, g) || HasCv(p, kPicZlib, g) || HasCv(p, kSlofZlib, g);

    if (count == 0 && slot.text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        values = target.Get(1);
        return {}; // an empty array, however it claims to be encoded
    }
    // No encoding packs a value into fewer than half a byte (numpress pic of small integers), and
    // deflate expands at most about a thousand times: a count beyond that the text cannot hold.
    const std::size_t encoded = Base64DecodedBound(slot.text.size());
    const unsigned long long most = (unsigned long long)encoded * (zlib ? kMaxInflation : 1) * 2 + 8;
    if (count > most)
        return problems::CannotHold(isMz, count, slot.text.size());

    // An encodedLength that is not the text's would make other readers read another text.
    if (slot.encodedLengthGiven) {
        unsigned long long declared = 0;
        if (!ParseCount(slot.encodedLength, declared) || declared != slot.text.size())
            return problems::WrongEncodedLength(isMz, slot.encodedLength, slot.text.size());
    }

    // Base64.
    std::size_t decodedSize = 0;
    unsigned char* decoded = b.decoded.Get(encoded + kPadding);
    if (!DecodeBase64(slot.text, decoded, decodedSize))
        return problems::NotBase64(isMz);
    const unsigned char* bytes = decoded;
    std::size_t size = decodedSize;

    // Zlib: inflated up to what the declared count needs and no further.
    if (zlib) {
        std::size_t limit =
            numpress == Numpress::None ? (std::size_t)count * width : (std::size_t)count * 5 + 32;
        if (limit / kMaxInflation > decodedSize + 64)
            return problems::CannotHold(isMz, count, slot.text.size());
        if (!b.inflater && !(b.inflater = libdeflate_alloc_decompressor()))
            throw std::bad_alloc();
        unsigned char* inflated = b.inflated.Get(limit + kPadding);
        std::size_t written = 0;
        switch (Inflate(b.inflater, bytes, size, inflated, limit, written)) {
        case LIBDEFLATE_SUCCESS:
            break;
        case LIBDEFLATE_INSUFFICIENT_SPACE:
            if (numpress == Numpress::None)
                return problems::MoreThanDeclared(isMz, count);
            [[fallthrough]];
        default:
            return problems::NotZlib(isMz);
        }
        size = written;
        bytes = inflated;
    }
    // The padding after the data, for the numpress decoders.
    std::memset(const_cast<unsigned char*>(bytes) + size, 0, kPadding);

    if (numpress != Numpress::None) {
        // The most values the bytes can hold, whatever the declared count says.
        std::size_t mostHeld = numpress == Numpress::Slof ? size / 2 + 4 : size * 2 + 4;
        if (count > mostHeld)
            return problems::CannotHold(isMz, count, slot.text.size());
        double* out = target.Get(mostHeld);
        std::size_t n = 0;
        try {
            using namespace ms::numpress::MSNumpress;
            if (numpress == Numpress::Linear)
                n = decodeLinear(bytes, size, out);
            else if (numpress == Numpress::Pic)
                n = decodePic(bytes, size, out);
            else
                n = decodeSlof(bytes, size, out);
        } catch (...) {
            return problems::NotNumpress(isMz); // the decoders throw on damaged data
        }
        if (n != count)
            return problems::WrongCount(isMz, n, count);
        values = out;
        return {};
    }

    if (size != (std::size_t)count * width)
        return problems::WrongCount(isMz, size / width, count);
    double* out = target.Get((std::size_t)count);
    if (kind == Float && width == 8) {
        // An empty array has no buffer (out is null), and memcpy takes real pointers even for no bytes.
        if (count > 0)
            std::memcpy(out, bytes, (std::size_t)count * 8);
    } else if (kind == Float)
        Widen<float>(bytes, (std::size_t)count, out);
    else if (width == 4)
        Widen<std::int32_t>(bytes, (std::size_t)count, out);
    else
        Widen<std::int64_t>(bytes, (std::size_t)count, out);
    values = out;
    return {};
}

// Reads one binaryDataArray element into slot.
bool ReadArray(Cursor& c, const Tag& array, ArraySlot& slot) {
    slot.Clear();
    slot.length = array.Get("arrayLength", &slot.lengthGiven);
    slot.encodedLength = array.Get("encodedLength", &slot.encodedLengthGiven);
    return ForEachChild(c, array, [&](const Tag& child) {
        if (slot.params.Add(child))
            return c.SkipElement(child);
        if (!child.Is("binary"))
            return c.SkipElement(child);
        if (child.kind == Tag::Empty) {
            slot.text = {};
            return true;
        }
        slot.text = c.Text();
        Tag end;
        return c.Next(end) && end.kind == Tag::End && end.Is("binary");
    });
}

} // namespace

FastPeakSource::FastPeakSource(std::shared_ptr<const MappedFile> file,
                               std::shared_ptr<const ParamGroups> groups, std::vector<SpectrumPlace> places,
                               std::size_t budget)
    : m_file(std::move(file)), m_groups(std::move(groups)), m_places(std::move(places)), m_budget(budget) {}

FastPeakSource::~FastPeakSource() = default;

std::unique_ptr<FastPeakSource::Buffers> FastPeakSource::TakeBuffers() const {
    {
        std::lock_guard<std::mutex> lock(m_spareMutex);
        if (!m_spare.empty()) {
            std::unique_ptr<Buffers> buffers = std::move(m_spare.back());
            m_spare.pop_back();
            return buffers;
        }
    }
    return std::make_unique<Buffers>();
}

void FastPeakSource::GiveBack(std::unique_ptr<Buffers> buffers) const {
    std::lock_guard<std::mutex> lock(m_spareMutex);
    m_spare.push_back(std::move(buffers)); // room was reserved when it was taken
}

bool FastPeakSource::ReadPeaks(std::size_t index, std::vector<DataPeak>& peaks, std::string& problem) const {
    problem.clear();
    try {
        std::unique_ptr<Buffers> buffers = TakeBuffers();
        {
            // The place to give it back to, made now so that giving it back cannot fail.
            std::lock_guard<std::mutex> lock(m_spareMutex);
            m_spare.reserve(m_spare.size() + 1);
        }
        try {
            problem = Read(index, peaks, *buffers);
        } catch (...) {
            GiveBack(std::move(buffers));
            throw;
        }
        GiveBack(std::move(buffers));
        if (problem.empty())
            return true;
    } catch (const std::bad_alloc&) {
        problem = "out of memory while the arrays were decoded";
    } catch (...) {
        problem = problems::kUnreadable;
    }
    peaks.clear();
    return false;
}

std::string FastPeakSource::NativeId(std::size_t index) const {
    if (index >= m_places.size())
        return {};
    const SpectrumPlace& place = m_places[index];
    // The start tag of a spectrum is short; its id is among its first attributes. Most tags end
    // within the first few hundred bytes: those are read first, the 4 KB only for a tag cut off there.
    for (const std::size_t most : {std::size_t(512), std::size_t(4096)}) {
        const std::uint64_t length = place.end - place.start;
        const std::size_t size = (std::size_t)std::min<std::uint64_t>(length, most);
        char bytes[4096];
        if (size == 0 || !m_file->ReadAt(place.start, size, bytes))
            return {};
        Cursor c(bytes, bytes + size);
        Tag tag;
        if (c.Next(tag)) {
            if (!tag.Is("spectrum"))
                return {};
            std::string_view raw = tag.Get("id");
            return NeedsUnescape(raw) ? Unescape(raw) : std::string(raw);
        }
        if (size == length)
            break; // the whole element was read
    }
    return {};
}

std::string FastPeakSource::Read(std::size_t index, std::vector<DataPeak>& peaks, Buffers& b) const {
    peaks.clear();
    if (index >= m_places.size())
        return problems::kUnreadable;
    const SpectrumPlace& place = m_places[index];
    if (place.arrays == 0)
        return {}; // a spectrum without arrays is an empty scan
    if (place.arrays >= place.end || place.end > m_file->Size())
        return problems::kUnreadable;
    const std::size_t size = (std::size_t)(place.end - place.arrays);
    if (size > m_budget)
        return problems::OverBudget(place.defaultArrayLength, size >> 20, m_budget >> 20);
    char* bytes = b.spectrum.Get(size);
    if (!m_file->ReadAt(place.arrays, size, bytes))
        return problems::kChanged;
    Cursor c(bytes, bytes + size);
    Tag list;
    if (!c.Next(list) || !list.Is("binaryDataArrayList") || list.kind == Tag::End)
        return problems::kChanged; // the header pass found the list here

    ArraySlot& mz = b.slots[0];
    ArraySlot& intensity = b.slots[1];
    ArraySlot& reading = b.slots[2];
    mz.Clear();
    intensity.Clear();
    const ParamGroups* g = m_groups->Empty() ? nullptr : m_groups.get();
    bool ok = ForEachChild(c, list, [&](const Tag& child) {
        if (!child.Is("binaryDataArray"))
            return c.SkipElement(child);
        if (!ReadArray(c, child, reading))
            return false;
        // The first array of each kind counts.
        if (!mz.found && HasCv(reading.params, kMzArray, g)) {
            std::swap(mz, reading);
            mz.found = true;
        } else if (!intensity.found && HasCv(reading.params, kIntensityArray, g)) {
            std::swap(intensity, reading);
            intensity.found = true;
        }
        return true;
    });
    if (!ok)
        return problems::kChanged;
    if (!mz.found && !intensity.found)
        return {};
    if (!mz.found || !intensity.found)
        return problems::OnlyOneArray(mz.found);

    unsigned long long mzCount = 0, intensityCount = 0;
    auto countOf = [&](const ArraySlot& slot, unsigned long long& count) {
        if (!slot.lengthGiven) {
            count = place.defaultArrayLength;
            return true;
        }
        return ParseCount(slot.length, count);
    };
    if (!countOf(mz, mzCount))
        return problems::BadDeclaredLength(true);
    if (!countOf(intensity, intensityCount))
        return problems::BadDeclaredLength(false);
    if (mzCount != intensityCount)
        return problems::LengthsDiffer(mzCount, intensityCount);
    const std::size_t need = problems::DecodingBytes(mzCount);
    if (need > m_budget)
        return problems::OverBudget(mzCount, need >> 20, m_budget >> 20);
    const double* mzValues = nullptr;
    const double* intensityValues = nullptr;
    std::string problem = DecodeArray(mz, true, mzCount, g, b, b.mz, mzValues);
    if (problem.empty())
        problem = DecodeArray(intensity, false, intensityCount, g, b, b.intensity, intensityValues);
    if (!problem.empty())
        return problem;
    peaks.resize((std::size_t)mzCount);
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        peaks[i] = DataPeak{};
        peaks[i].dMass = mzValues[i];
        peaks[i].dIntensity = intensityValues[i];
    }
    return {};
}

} // namespace msnav::rawfile::fast
