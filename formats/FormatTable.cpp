/*
 * Keeps the one table of output formats and answers every lookup from it. FormatsOf picks the rows
 * whose use bits match, and the searches by name or path and the help-text lists all build on its
 * result, so they share the table's order. EntryOf alone searches the rows without regard to use.
 * The entries handed out are references and pointers into a static table, so callers do not own
 * them and may keep them.
 */
#include "formats/FormatTable.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace msnav::formats {

namespace {

// Joins the uses into one mask, which works because each enumerator is a separate bit: Plot (8)
// and Pages (32) give 40.
constexpr unsigned Uses(std::initializer_list<FormatUse> uses) {
    unsigned bits = 0;
    for (FormatUse use : uses)
        bits |= (unsigned)use;
    return bits;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    // The cast to unsigned char matters: tolower has undefined behaviour for negative values,
    // which a plain char can hold for non-ASCII bytes.
    for (char& c : lower)
        c = (char)std::tolower((unsigned char)c);
    return lower;
}

// "a, b or c".
template <typename Text> std::string ListOf(const std::vector<const FormatEntry*>& formats, Text text) {
    std::string list;
    // Each separator goes before its item. Testing for the first item before the last keeps a
    // single-entry list free of " or ", and an empty list gives an empty text.
    for (std::size_t i = 0; i < formats.size(); ++i)
        list += std::string(i == 0                    ? ""
                            : i + 1 == formats.size() ? " or "
                                                      : ", ") +
                std::string(text(*formats[i]));
    return list;
}

} // namespace

// The table is built on the first call and never changes or moves afterwards, which keeps pointers
// to its entries valid. Names and extensions must be entered in lower case, since the searches
// lower only the text they are given.
const std::vector<FormatEntry>& FormatTable() {
    using U = FormatUse;
    // The order is the order of every list of choices: a use's first format comes first.
    // One row a format, read best as a table.
    // clang-format off
    static const std::vector<FormatEntry> table = {
        {Format::Text, "text", ".txt",  {".txt"},         FormatKind::Report,   FormatHolds::Either,      "text/plain; charset=utf-8",                Uses({U::SpectrumReport, U::Listing})},
        {Format::Tsv,  "tsv",  ".tsv",  {".tsv", ".txt"}, FormatKind::Report,   FormatHolds::WholeRun,    "text/tab-separated-values; charset=utf-8", Uses({U::Hits})},
        {Format::Csv,  "csv",  ".csv",  {".csv"},         FormatKind::Report,   FormatHolds::Either,      "text/csv; charset=utf-8",                  Uses({U::SpectrumReport, U::Hits})},
        {Format::Json, "json", ".json", {".json"},        FormatKind::Document, FormatHolds::Either,      "application/json; charset=utf-8",          Uses({U::SpectrumReport, U::Listing, U::Hits})},
        {Format::Png,  "png",  ".png",  {".png"},         FormatKind::Plot,     FormatHolds::OneSpectrum, "image/png",                                Uses({U::Plot})},
        {Format::Svg,  "svg",  ".svg",  {".svg"},         FormatKind::Plot,     FormatHolds::OneSpectrum, "image/svg+xml",                            Uses({U::Plot})},
        {Format::Pdf,  "pdf",  ".pdf",  {".pdf"},         FormatKind::Document, FormatHolds::Either,      "application/pdf",                          Uses({U::Plot, U::Pages})},
        {Format::Mzml, "mzml", ".mzML", {".mzml"},        FormatKind::Run,      FormatHolds::Either,      "application/octet-stream",                 Uses({U::Export})},
        {Format::Mgf,  "mgf",  ".mgf",  {".mgf"},         FormatKind::Library,  FormatHolds::Either,      "chemical/x-mgf",                           Uses({U::Export})},
        {Format::Msp,  "msp",  ".msp",  {".msp"},         FormatKind::Library,  FormatHolds::Either,      "chemical/x-msp",                           Uses({U::Export})},
    };
    // clang-format on
    return table;
}

const FormatEntry& EntryOf(Format format) {
    for (const FormatEntry& entry : FormatTable())
        if (entry.format == format)
            return entry;
    // Every enumerator has its row (the table test walks them).
    return FormatTable().front();
}

std::vector<const FormatEntry*> FormatsOf(FormatUse use) {
    std::vector<const FormatEntry*> formats;
    for (const FormatEntry& entry : FormatTable())
        if ((entry.uses & (unsigned)use) != 0)
            formats.push_back(&entry);
    return formats;
}

// Copies the names and extensions into strings of their own, so the result does not refer back to
// the table.
std::vector<OutputFormat> OutputFormatsOf(FormatUse use) {
    std::vector<OutputFormat> formats;
    for (const FormatEntry* entry : FormatsOf(use))
        formats.push_back({std::string(entry->name),
                           std::vector<std::string>(entry->extensions.begin(), entry->extensions.end())});
    return formats;
}

// Only formats of the given use are considered: "PNG" is found for Plot but gives nullptr for
// Export.
const FormatEntry* FindFormat(FormatUse use, std::string_view name) {
    const std::string wanted = Lower(name);
    for (const FormatEntry* entry : FormatsOf(use))
        if (entry->name == wanted)
            return entry;
    return nullptr;
}

// Only the last extension counts, dot included: "run.MZML" is looked up as ".mzml", but
// "run.mzML.gz" as ".gz", which no row has. The use settles shared extensions: ".txt" selects text
// for SpectrumReport and tsv for Hits. A path without an extension matches nothing.
const FormatEntry* FormatOfPath(FormatUse use, const std::string& path) {
    const std::string extension = Lower(std::filesystem::path(path).extension().string());
    for (const FormatEntry* entry : FormatsOf(use))
        if (std::find(entry->extensions.begin(), entry->extensions.end(), extension) !=
            entry->extensions.end())
            return entry;
    return nullptr;
}

// For Hits this gives "tsv, csv or json".
std::string FormatNameList(FormatUse use) {
    return ListOf(FormatsOf(use), [](const FormatEntry& entry) { return entry.name; });
}

// Takes the spelling used for file names, not the lower-case search extensions, so Export lists
// ".mzML" with its capitals.
std::string FileExtensionList(FormatUse use) {
    return ListOf(FormatsOf(use), [](const FormatEntry& entry) { return entry.fileExtension; });
}

} // namespace msnav::formats
