// Parameter look-ups of the fast reader.
#include "fast/params.h"

#include "vocabulary/terms.h"

namespace msnav::rawfile::fast {

// True means that the tag was a parameter or a group reference, even one that was dropped; end
// tags and other elements give false and leave the set as it was.
bool ParamSet::Add(const Tag& tag) {
    if (tag.kind == Tag::End)
        return false;
    // The limit holds for the three lists together. Past it a parameter is only counted, yet still
    // answered with true, so that the caller does not take it for some other element.
    if (cv.size() + user.size() + groupRefs.size() >= kMaxKept) {
        const bool param =
            tag.name == "cvParam" || tag.name == "userParam" || tag.name == "referenceableParamGroupRef";
        dropped += param ? 1 : 0;
        return param;
    }
    if (tag.name == "cvParam") {
        // One pass over the attributes: this runs for every parameter of every header.
        CvView& p = cv.emplace_back();
        for (int i = 0; i < tag.count; ++i) {
            const Attribute& a = tag.attributes[i];
            // The length picks the one name worth comparing, so an attribute costs at most one
            // text comparison: one of 13 characters is compared with "unitAccession" only.
            switch (a.name.size()) {
            case 4:
                if (a.name == "name")
                    p.name = a.value;
                break;
            case 5:
                if (a.name == "value")
                    p.value = a.value;
                break;
            case 9:
                if (a.name == "accession")
                    p.accession = a.value;
                break;
            case 13:
                if (a.name == "unitAccession")
                    p.unitAccession = a.value;
                break;
            default:
                break;
            }
        }
        // Attributes may come in any order, so the key is made after the loop, once, and FindCv
        // can then compare numbers.
        p.key = AccessionKey(p.accession);
        return true;
    }
    if (tag.name == "userParam") {
        user.push_back({tag.Get("name"), tag.Get("value")});
        return true;
    }
    if (tag.name == "referenceableParamGroupRef") {
        groupRefs.push_back(tag.Get("ref"));
        return true;
    }
    return false;
}

// What Add returns is ignored: children that are not parameters are passed over, and SkipElement
// moves past either kind.
bool ReadParams(Cursor& cursor, const Tag& element, ParamSet& params) {
    return ForEachChild(cursor, element, [&](const Tag& child) {
        params.Add(child);
        return cursor.SkipElement(child);
    });
}

const ParamSet* ParamGroups::Find(std::string_view rawId) const {
    auto it = m_groups.find(Text(rawId));
    return it != m_groups.end() ? &it->second : nullptr;
}

// The set's own parameters come before those of its groups, so a value given directly wins over a
// shared one. Groups are searched in the order referenced and one level deep; a reference to an
// unknown group is passed over. With null groups only the set itself is searched.
const CvView* FindCv(const ParamSet& params, const Accession& accession, const ParamGroups* groups) {
    const std::uint64_t key = accession.key;
    // A key of 0 does not identify an accession, so the texts are compared instead.
    auto matches = [&](const CvView& p) { return key != 0 ? p.key == key : p.accession == accession.text; };
    for (const CvView& p : params.cv)
        if (matches(p))
            return &p;
    if (groups)
        for (std::string_view ref : params.groupRefs)
            if (const ParamSet* group = groups->Find(ref))
                for (const CvView& p : group->cv)
                    if (matches(p))
                        return &p;
    return nullptr;
}

bool HasCv(const ParamSet& params, const Accession& accession, const ParamGroups* groups) {
    return FindCv(params, accession, groups) != nullptr;
}

// The first match wins, and referenced groups are not searched, unlike in FindCv.
const UserView* FindUser(const ParamSet& params, std::string_view name) {
    for (const UserView& p : params.user)
        if (RawEquals(p.name, name))
            return &p;
    return nullptr;
}

double CvNumber(const ParamSet& params, const Accession& accession, const ParamGroups* groups) {
    const CvView* p = FindCv(params, accession, groups);
    return p ? ParseNumber(p->value) : kUnknown;
}

// An empty result means either no such term or a term with an empty value; HasCv tells the two
// apart.
std::string CvText(const ParamSet& params, const Accession& accession, const ParamGroups* groups) {
    const CvView* p = FindCv(params, accession, groups);
    return p ? Text(p->value) : std::string();
}

std::string UserText(const ParamSet& params, std::string_view name) {
    const UserView* p = FindUser(params, name);
    return p ? Text(p->value) : std::string();
}

// Appends to out without clearing it, terms first and user parameters after them. Parameters with
// an empty value are left out, and group references are not followed.
void CollectParams(const ParamSet& params, std::vector<Param>& out) {
    for (const CvView& p : params.cv)
        if (!p.value.empty())
            out.emplace_back(CvTermName(p.accession, Text(p.name)), Text(p.value));
    for (const UserView& p : params.user)
        if (!p.value.empty())
            out.emplace_back(Text(p.name), Text(p.value));
}

} // namespace msnav::rawfile::fast
