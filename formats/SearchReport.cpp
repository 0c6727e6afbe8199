/*
 * Writes search hits as a JSON document or as a separated table, finding each hit's library record
 * through the entry index in its row. For a table, a row is first made into plain cells in column
 * order, and these are then escaped for CSV or TSV. JSON takes a separate path that keeps numbers
 * as numbers and puts the search settings beside the hits. Both paths take the precursor
 * difference from the same function, which gives NaN when it is unknown: an empty cell in the
 * table, null in JSON.
 */
#include "formats/SearchReport.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "formats/library/LibraryText.h"

namespace msnav::formats {

using namespace session;
namespace {

// The order here must match the initializer list in Cells, since nothing but position ties a name
// to its value. A new column has to be added at the same place in both; the JSON keys are written
// separately.
const std::vector<std::string> kColumns = {
    "run",           "query",    "kind",   "ms_level", "precursor",  "rank",
    "library",       "record",   "name",   "score",    "matches",    "precursor_ppm",
    "tree_score",    "coverage", "stages", "adduct",   "charge",     "library_ms_level",
    "library_chain", "inchikey", "smiles", "formula",  "instrument", "collision_energy",
    "ion_mode",      "line"};

// Stages are joined by commas, so in CSV a chain of two or more masses ends up quoted, while TSV
// takes it as it is.
std::string Chain(const std::vector<double>& chain) {
    std::string out;
    for (double mz : chain)
        out += (out.empty() ? "" : ",") + library::Number(mz);
    return out;
}

// NaN and infinity become an empty cell, which keeps texts such as "nan" out of numeric columns.
std::string Fixed(double value, const char* format) {
    if (!std::isfinite(value))
        return "";
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A difference in ppm to two decimals; one that rounds to nothing is "0.00", never "-0.00".
std::string Ppm(double ppm) {
    // The limit is half of the last decimal: -0.004 would print as "-0.00" and is set to zero,
    // while -0.006 prints as "-0.01". NaN fails the comparison and passes on to become an empty
    // cell.
    return Fixed(std::fabs(ppm) < 0.005 ? 0.0 : ppm, "%.2f");
}

// The entry index is looked up in the library passed in, so the rows must come from a search of
// that same library.
std::vector<std::string> Cells(const HitRow& row, const search::SpectralLibrary& library) {
    const search::SpectralLibrary::Entry& entry = library.At(row.entry);
    const search::LibraryRecord& record = entry.record;
    // The name column falls back to the row's compound when a tree hit's record has no name. The
    // three tree columns stay empty for a row without a tree score, and a charge of 0 counts as
    // unknown.
    return {row.run,
            row.query,
            row.kind,
            std::to_string(row.msLevel),
            Chain(row.chain),
            std::to_string(row.rank),
            library.Files()[entry.file],
            std::to_string(record.number),
            row.treeScore && !row.compound.empty() && record.name.empty() ? row.compound : record.name,
            Fixed(row.score, "%.6f"),
            std::to_string(row.matches),
            Ppm(PrecursorPpm(row, record)),
            row.treeScore ? Fixed(*row.treeScore, "%.6f") : "",
            row.treeScore ? Fixed(row.coverage, "%.4f") : "",
            row.treeScore ? std::to_string(row.matchedStages) + "/" + std::to_string(row.stages) : "",
            record.adduct,
            record.charge != 0 ? std::to_string(record.charge) : "",
            std::to_string(record.Level()),
            Chain(record.Chain()),
            record.inchikey,
            record.smiles,
            record.formula,
            record.instrument,
            record.collisionEnergy,
            record.ionMode,
            std::to_string(record.line)};
}

// TSV has no quoting here, so a tab or line break inside a value becomes a blank; otherwise it
// would start a new column or row.
std::string TsvCell(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return text;
}

std::string CsvCell(const std::string& text) {
    if (text.find_first_of(",\"\n\r") == std::string::npos)
        return text;
    std::string out = "\"";
    for (char c : text)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// JSON has no notation for NaN or infinity, so both become null.
nlohmann::json OrNull(double value) {
    return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr);
}

nlohmann::json TextOrNull(const std::string& text) {
    return text.empty() ? nlohmann::json(nullptr) : nlohmann::json(text);
}

} // namespace

// The sign follows the library: a query at 500.000 against a record at 500.005 gives 0.005 / 500 *
// 1e6 = 10 ppm, and a lighter record gives a negative value.
double PrecursorPpm(const HitRow& row, const search::LibraryRecord& record) {
    if (row.chain.empty())
        return NAN;
    const std::size_t stage = row.chain.size() - 1;
    // The record's chain is read at the query's depth, not at its own end. A query of two stages
    // against a record chain of one stays NaN, as does one against a record without a chain, whose
    // single precursor m/z can only stand for the first stage.
    double mz = NAN;
    if (stage < record.chain.size())
        mz = record.chain[stage];
    else if (record.chain.empty() && stage == 0)
        mz = record.precursorMz;
    else if (record.chain.empty())
        mz = NAN;
    const double query = row.chain.back();
    // Written as a negated comparison so that a NaN query is turned away together with zero and
    // negative ones, before the division.
    if (!std::isfinite(mz) || !(query > 0.0))
        return NAN;
    return (mz - query) / query * 1e6;
}

std::string FormatHits(const std::vector<HitRow>& rows, const search::SpectralLibrary& library,
                       const SearchSummary& summary, const std::string& format) {
    if (format == "json") {
        nlohmann::json hits = nlohmann::json::array();
        for (const HitRow& row : rows) {
            const search::SpectralLibrary::Entry& entry = library.At(row.entry);
            const search::LibraryRecord& record = entry.record;
            // This JSON type sorts its keys by name, so the order written here does not show in
            // the output. Scores go in unrounded, unlike the table's six decimals.
            nlohmann::json hit = {
                {"run", row.run},
                {"query", row.query},
                {"kind", row.kind},
                {"ms_level", row.msLevel},
                {"precursors", row.chain},
                {"rank", row.rank},
                {"library", library.Files()[entry.file]},
                {"record", record.number},
                {"line", record.line},
                {"name", record.name},
                {"score", row.score},
                {"matches", row.matches},
                {"precursor_ppm", OrNull(PrecursorPpm(row, record))},
                {"adduct", TextOrNull(record.adduct)},
                {"charge", record.charge != 0 ? nlohmann::json(record.charge) : nlohmann::json(nullptr)},
                {"library_ms_level", record.Level()},
                {"library_precursors", record.Chain()},
                {"inchikey", TextOrNull(record.inchikey)},
                {"smiles", TextOrNull(record.smiles)},
                {"formula", TextOrNull(record.formula)},
                {"instrument", TextOrNull(record.instrument)},
                {"collision_energy", TextOrNull(record.collisionEnergy)},
                {"ion_mode", TextOrNull(record.ionMode)},
            };
            // The tree object is left out altogether, not set to null, for a row without a tree
            // score. The compound stays in it and does not replace an empty record name as it does
            // in the table.
            if (row.treeScore) {
                hit["tree"] = {{"score", *row.treeScore},
                               {"coverage", row.coverage},
                               {"stages", row.stages},
                               {"matched_stages", row.matchedStages},
                               {"compound", row.compound}};
            }
            hits.push_back(std::move(hit));
        }
        nlohmann::json files = nlohmann::json::array();
        for (const std::string& file : library.Files())
            files.push_back(file);
        nlohmann::json document = {{"score", summary.score},
                                   {"fragment_tolerance", summary.fragmentTolerance},
                                   {"precursor_tolerance", summary.precursorTolerance},
                                   {"libraries", files},
                                   {"library_spectra", library.Size()},
                                   {"hits", hits}};
        // Paths and names need not be UTF-8 (a Latin-1 file name, say): such bytes become U+FFFD.
        return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    }
    // Anything other than "json" and "csv" is written as TSV; the format name is not checked here.
    const bool csv = format == "csv";
    const char separator = csv ? ',' : '\t';
    std::string out;
    // The header line is written even when there are no hits.
    for (std::size_t i = 0; i < kColumns.size(); ++i)
        out += (i ? std::string(1, separator) : "") + kColumns[i];
    out += '\n';
    for (const HitRow& row : rows) {
        const std::vector<std::string> cells = Cells(row, library);
        for (std::size_t i = 0; i < cells.size(); ++i)
            out += (i ? std::string(1, separator) : "") + (csv ? CsvCell(cells[i]) : TsvCell(cells[i]));
        out += '\n';
    }
    return out;
}

std::string PrecursorToleranceText(const search::PrecursorTolerance& tolerance) {
    // This flag wins over whatever value the tolerance holds.
    if (tolerance.any)
        return "any";
    char text[64];
    // %g drops trailing zeros and keeps six significant digits, so 10.0 becomes "10".
    std::snprintf(text, sizeof text, tolerance.ppm ? "%gppm" : "%g", tolerance.value);
    return text;
}

} // namespace msnav::formats
