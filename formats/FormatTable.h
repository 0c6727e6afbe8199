// Every format msnav writes, named once: the command line's --format choices, the extensions it guesses
// a format from and its help texts, the viewer's downloads and the Python module's export formats all
// come from this table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "formats/OutputTargets.h"

namespace msnav::formats {

enum class Format { Text, Tsv, Csv, Json, Png, Svg, Pdf, Mzml, Mgf, Msp };

// What the bytes are.
enum class FormatKind {
    Report,   // a table or text for reading (a spectrum's report, the hits)
    Document, // a JSON document of docs/schemas, or PDF pages
    Plot,     // a picture of a spectrum
    Run,      // an mzML run
    Library,  // a spectral library
};

// Whether a file of the format holds one spectrum, a whole run's worth (a tree, every spectrum of
// export --all, the hits of many queries) or either.
enum class FormatHolds { OneSpectrum, WholeRun, Either };

// The outputs that offer a format: each a set of formats, in the table's order.
enum class FormatUse : unsigned {
    SpectrumReport = 1u << 0, // msnav spectrum -o, --format
    Listing = 1u << 1,        // msnav tree, filters and info
    Hits = 1u << 2,           // msnav search
    Plot = 1u << 3,           // msnav spectrum --plot
    Export = 1u << 4,         // msnav export, the viewer's downloads, Run.export in Python
    Pages = 1u << 5,          // msnav print, the viewer's tree.pdf
};

struct FormatEntry {
    Format format;
    std::string_view name;                    // for --format; the viewer's downloads take fileExtension
    std::string_view fileExtension;           // as files of it are named: ".mzML", ".mgf"
    std::vector<std::string_view> extensions; // lower case, with the dot: the names that select it
    FormatKind kind;
    FormatHolds holds;
    std::string_view mediaType; // what the viewer sends it as
    unsigned uses;              // FormatUse bits
};

// The whole table, each format once.
const std::vector<FormatEntry>& FormatTable();

const FormatEntry& EntryOf(Format format);

// The formats a use offers, in the table's order.
std::vector<const FormatEntry*> FormatsOf(FormatUse use);

// The same as ChooseOutputFormat takes them (name and extensions).
std::vector<OutputFormat> OutputFormatsOf(FormatUse use);

// The format of a use named name (as given: compared without regard to case), or nullptr.
const FormatEntry* FindFormat(FormatUse use, std::string_view name);

// The format of a use that a path's extension selects (case-insensitive), or nullptr.
const FormatEntry* FormatOfPath(FormatUse use, const std::string& path);

// "text, csv or json": the names of a use's formats, for help texts and messages.
std::string FormatNameList(FormatUse use);

// ".mzML, .mgf or .msp": the extensions of a use's formats as their files are named.
std::string FileExtensionList(FormatUse use);

} // namespace msnav::formats
