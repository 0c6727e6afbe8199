// The parameters of one mzML element (cvParams, userParams and the referenceable parameter groups it
// names), as views into the mapped file, and the look-ups the reader makes on them. A cvParam look-up
// by accession searches the element's own cvParams first, then each group it refers to in order; a
// userParam look-up searches the element's own userParams only. The first match counts, whatever its
// value.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fast_xml.h"
#include "reader_spectrum.h"
#include "text_pool.h"

namespace rawfile::fast {

// A number for accessions of the usual shape ("MS:1000511": two letters, a colon, digits) so that a
// look-up compares integers; 0 for any other shape (those compare as text).
constexpr std::uint64_t AccessionKey(std::string_view accession) {
    if (accession.size() < 4 || accession.size() > 14 || accession[2] != ':')
        return 0;
    std::uint64_t number = 0;
    for (std::size_t i = 3; i < accession.size(); ++i) {
        char c = accession[i];
        if (c < '0' || c > '9')
            return 0;
        number = number * 10 + (std::uint64_t)(c - '0');
    }
    return (std::uint64_t)(unsigned char)accession[0] << 56 |
           (std::uint64_t)(unsigned char)accession[1] << 48 | (std::uint64_t)1 << 47 | number;
}

struct CvView {
    std::string_view accession, name, value, unitAccession; // raw attribute values
    std::uint64_t key = 0;                                  // AccessionKey(accession)
};
struct UserView {
    std::string_view name, value;
};

struct ParamSet {
    std::vector<CvView> cv;
    std::vector<UserView> user;
    std::vector<std::string_view> groupRefs;

    void Clear() {
        cv.clear();
        user.clear();
        groupRefs.clear();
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
const CvView* FindCv(const ParamSet& params, std::string_view accession, const ParamGroups* groups);
bool HasCv(const ParamSet& params, std::string_view accession, const ParamGroups* groups);
const UserView* FindUser(const ParamSet& params, std::string_view name);

// The number of the cvParam's value (unknown when missing or not a number).
double CvNumber(const ParamSet& params, std::string_view accession, const ParamGroups* groups);
// The text of the cvParam's value, empty when missing.
std::string CvText(const ParamSet& params, std::string_view accession, const ParamGroups* groups);
std::string UserText(const ParamSet& params, std::string_view name);

// The element's own parameters with a non-empty value, cvParams first and then userParams, each
// labelled with its name (a cvParam's name as the controlled vocabulary gives it).
void CollectParams(const ParamSet& params, std::vector<Param>& out);

// A raw view as text.
inline std::string Text(std::string_view raw) {
    return NeedsUnescape(raw) ? Unescape(raw) : std::string(raw);
}

} // namespace rawfile::fast
