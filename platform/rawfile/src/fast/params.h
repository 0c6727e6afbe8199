// The parameters of one mzML element (cvParams, userParams and the referenceable parameter groups it
// names), as views into the mapped file, and the look-ups the reader makes on them. A cvParam look-up
// by accession searches the element's own cvParams first, then each group it refers to in order; a
// userParam look-up searches the element's own userParams only. The first match counts, whatever its
// value.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mapping/spectrum_header.h"
#include "text/text_pool.h"
#include "text/xml.h"

namespace msnav::rawfile::fast {

// The number that the seven decimal digits after *p (p[1] to p[7]) give; false when one of them is not
// a digit. Reads the eight bytes from p, in little-endian order.
inline bool SevenDigits(const char* p, std::uint64_t& number) {
    std::uint64_t x;
    std::memcpy(&x, p, sizeof x);
    x = (x & ~std::uint64_t(0xff)) | '0'; // p[0] counts as a leading zero
    // Each byte a digit: its high half 3, and still 3 after adding 6 (0x3a to 0x3f become 0x4_).
    constexpr std::uint64_t kHigh = 0xf0f0f0f0f0f0f0f0, kThrees = 0x3030303030303030;
    if ((x & kHigh) != kThrees || ((x + 0x0606060606060606) & kHigh) != kThrees)
        return false;
    // The digits, first one highest, combined in pairs, fours and the eight.
    x -= kThrees;
    x = (x * 10 + (x >> 8)) & 0x00ff00ff00ff00ff;
    x = (x * 100 + (x >> 16)) & 0x0000ffff0000ffff;
    number = (x * 10000 + (x >> 32)) & 0xffffffff;
    return true;
}

// A number for accessions of the usual shape ("MS:1000511": two letters, a colon, digits) so that a
// look-up compares integers; 0 for any other shape (those compare as text).
constexpr std::uint64_t AccessionKey(std::string_view accession) {
    if (accession.size() < 4 || accession.size() > 14 || accession[2] != ':')
        return 0;
    std::uint64_t number = 0;
    if (!std::is_constant_evaluated() && std::endian::native == std::endian::little &&
        accession.size() == 10) {
        // The usual seven digits at once: every parameter of every header is keyed.
        if (!SevenDigits(accession.data() + 2, number))
            return 0;
    } else {
        for (std::size_t i = 3; i < accession.size(); ++i) {
            char c = accession[i];
            if (c < '0' || c > '9')
                return 0;
            number = number * 10 + (std::uint64_t)(c - '0');
        }
    }
    return (std::uint64_t)(unsigned char)accession[0] << 56 |
           (std::uint64_t)(unsigned char)accession[1] << 48 | (std::uint64_t)1 << 47 | number;
}

// An accession that is looked up, with its key; the reader's own are keyed at compile time.
struct Accession {
    constexpr Accession(std::string_view accession) : text(accession), key(AccessionKey(accession)) {}
    std::string_view text;
    std::uint64_t key;
};

struct CvView {
    std::string_view accession, name, value, unitAccession; // raw attribute values
    std::uint64_t key = 0;                                  // AccessionKey(accession)
};
struct UserView {
    std::string_view name, value;
};

struct ParamSet {
    // Parameters kept of one element: real elements carry a few dozen; a hostile one could carry
    // millions, each a view of 72 bytes. Those past the limit are read over and counted.
    static constexpr std::size_t kMaxKept = 4096;

    std::vector<CvView> cv;
    std::vector<UserView> user;
    std::vector<std::string_view> groupRefs;
    std::size_t dropped = 0;

    void Clear() {
        cv.clear();
        user.clear();
        groupRefs.clear();
        dropped = 0;
    }
    // Adds the tag when it is a cvParam, userParam or referenceableParamGroupRef; false otherwise.
    bool Add(const Tag& tag);
};

// The referenceableParamGroupList of a run, by id. The groups keep copies of their texts: they are
// looked up whenever a scan's arrays are read, long after the file's mapping is gone.
class ParamGroups {
public:
    void Add(std::string id, const ParamSet& params);
    const ParamSet* Find(std::string_view rawId) const;
    bool Empty() const { return m_groups.empty(); }

private:
    std::unordered_map<std::string, ParamSet> m_groups;
    TextPool m_texts;
};

// Reads the children of element into params (cvParams, userParams, group references); other children
// are skipped.
bool ReadParams(Cursor& cursor, const Tag& element, ParamSet& params);

// Look-ups; groups may be null when the run has none.
const CvView* FindCv(const ParamSet& params, const Accession& accession, const ParamGroups* groups);
bool HasCv(const ParamSet& params, const Accession& accession, const ParamGroups* groups);
const UserView* FindUser(const ParamSet& params, std::string_view name);

// The number of the cvParam's value (unknown when missing or not a number).
double CvNumber(const ParamSet& params, const Accession& accession, const ParamGroups* groups);
// The text of the cvParam's value, empty when missing.
std::string CvText(const ParamSet& params, const Accession& accession, const ParamGroups* groups);
std::string UserText(const ParamSet& params, std::string_view name);

// The element's own parameters with a non-empty value, cvParams first and then userParams, each
// labelled with its name (a cvParam's name as the controlled vocabulary gives it).
void CollectParams(const ParamSet& params, std::vector<Param>& out);

// A raw view as text.
inline std::string Text(std::string_view raw) {
    return NeedsUnescape(raw) ? Unescape(raw) : std::string(raw);
}
// The same into out, in the room it has.
inline void AssignText(std::string& out, std::string_view raw) {
    if (NeedsUnescape(raw))
        out = Unescape(raw);
    else
        out.assign(raw);
}

} // namespace msnav::rawfile::fast
