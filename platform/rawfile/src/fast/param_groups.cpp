// Parameter groups with texts of their own.
#include "fast/params.h"

namespace msnav::rawfile::fast {

// Every view is replaced by the one m_texts returns, so a stored group does not lean on the
// caller's bytes. The key is copied, as it follows from the accession alone.
void ParamGroups::Add(std::string id, const ParamSet& params) {
    ParamSet own;
    for (const CvView& p : params.cv)
        own.cv.push_back({m_texts.Add(p.accession), m_texts.Add(p.name), m_texts.Add(p.value),
                          m_texts.Add(p.unitAccession), p.key});
    for (const UserView& p : params.user)
        own.user.push_back({m_texts.Add(p.name), m_texts.Add(p.value)});
    for (std::string_view ref : params.groupRefs)
        own.groupRefs.push_back(m_texts.Add(ref));
    m_groups.emplace(std::move(id), std::move(own));
}

} // namespace msnav::rawfile::fast
