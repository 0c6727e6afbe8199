/*
 * Maps between the accessions of dissociation terms and short activation names through one
 * constant table. Reading goes from terms to a name: a caller's predicate is asked for accessions
 * in table order, and a free-text name or "cid" fills in when none is present. The reverse lookup
 * finds a table row by name, ignoring case.
 */
#include "activation/activation_table.h"

#include <array>
#include <cctype>

namespace msnav::rawfile {
namespace {

// Order matters, since the first row with a present term wins: a spectrum with both MS:1000422 and
// MS:1000133 reads as "hcd", not "cid".
constexpr std::array<ActivationMethod, 9> kMethods{{
    {"ethcd", {"MS:1002631", "Electron-Transfer/Higher-Energy Collision Dissociation (EThcD)"}, {}},
    {"etd", {"MS:1000598", "electron transfer dissociation"}, {}},
    {"ecd", {"MS:1000250", "electron capture dissociation"}, {}},
    {"mpd", {"MS:1000262", "infrared multiphoton dissociation"}, {}},
    {"pd", {"MS:1000435", "photodissociation"}, {}},
    {"hcd",
     {"MS:1000422", "beam-type collision-induced dissociation"},
     {{"MS:1002481", "higher energy beam-type collision-induced dissociation"}, {}}},
    {"pqd", {"MS:1000599", "pulsed q dissociation"}, {}},
    {"sid", {"MS:1000136", "surface-induced dissociation"}, {}},
    {"cid",
     {"MS:1000133", "collision-induced dissociation"},
     {{"MS:1002472", "trap-type collision-induced dissociation"},
      {"MS:1000433", "low-energy collision-induced dissociation"}}},
}};

// The casts keep negative char values out of std::tolower, where they are undefined.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i]))
            return false;
    return true;
}

} // namespace

std::string_view ActivationFromTerms(const std::function<bool(std::string_view accession)>& hasTerm) {
    for (const ActivationMethod& method : kMethods) {
        if (hasTerm(method.term.accession))
            return method.name;
        // Unused alsoRead slots have an empty accession and are skipped, so hasTerm is never asked
        // about one.
        for (const ActivationTerm& also : method.alsoRead)
            if (!also.accession.empty() && hasTerm(also.accession))
                return method.name;
    }
    return {};
}

std::string ActivationName(const std::function<bool(std::string_view accession)>& hasTerm,
                           std::string_view other) {
    const std::string_view known = ActivationFromTerms(hasTerm);
    if (!known.empty())
        return std::string(known);
    // A short name of letters only, as the filter texts that carry it write it.
    bool word = !other.empty() && other.size() <= 16;
    // One non-letter rejects the whole text: "UVPD" gives "uvpd", but "uv-pd" gives "cid".
    for (char c : other)
        word = word && std::isalpha((unsigned char)c);
    if (word) {
        std::string lower(other);
        for (char& c : lower)
            c = (char)std::tolower((unsigned char)c);
        return lower;
    }
    return "cid";
}

// Returns a pointer into the static table, or nullptr for names without a row, which
// ActivationName can produce from other.
const ActivationMethod* FindActivation(std::string_view name) {
    for (const ActivationMethod& method : kMethods)
        if (SameName(method.name, name))
            return &method;
    return nullptr;
}

} // namespace msnav::rawfile
