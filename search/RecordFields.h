// The small readers a library record's lines need: keys, numbers, charges, peak lines and texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "search/LibraryRecord.h"

namespace msnav::search::fields {

// Blanks (spaces, tabs, CR) cut from both ends.
std::string_view Trim(std::string_view text);
// A key as compared: lower case with blanks, '_' and '-' left out ("Precursor_MZ" -> "precursormz").
std::string KeyOf(std::string_view key);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

// A whole-text number in the C locale's form, finite or not; nothing when the text is not one.
std::optional<double> Number(std::string_view text);
// The first number of a text ("445.12 1300.5" -> 445.12); nothing when it does not start with one.
std::optional<double> LeadingNumber(std::string_view text);
// Every number of a list written with commas, blanks, semicolons or brackets ("[788.9, 650.4]").
std::vector<double> NumberList(std::string_view text);

// A charge as libraries write it: "2+", "+2", "1-", "-1", "2", "2+ and 3+" (the first); 0 when none.
int Charge(std::string_view text);
// The charge a precursor type names: "[M+H]+" +1, "[M+2H]2+" +2, "[M-H]-" -1; 0 when it names none.
int ChargeOfAdduct(std::string_view adduct);
// "positive" or "negative" for the usual spellings (P, N, +, -, Positive, NEG), else the text.
std::string IonMode(std::string_view text);

// The highest peak m/z a record may hold; anything above is a broken file, not a spectrum.
constexpr double kMaxMz = 1e6;

// The peaks of one line: "mz int", "mz\tint", "mz int annotation", "mz int mz int ...",
// "mz:int mz:int", "mz int; mz int;" (quoted annotations left out). Appends to peaks and returns true;
// false with why when the line does not hold peaks that can be read.
bool PeakLine(std::string_view line, std::vector<Peak>& peaks, std::string& why);
// Whether a line of a record's body starts like a peak line (a digit, or '.', '-', '+' before one).
bool LooksLikePeakLine(std::string_view line);

// The text as UTF-8: valid UTF-8 is kept, other bytes are taken as Latin-1 (older libraries) and
// control characters become blanks.
std::string Utf8Text(std::string_view text);

// msnav's own labels name the chain: "Composite spectrum MS3 788.90,650.40 (run a.mzML)" gives 3 and
// {788.90, 650.40}; "Total composite spectrum for 445.12" 2 and {445.12}. False for any other name.
bool ChainOfLabel(std::string_view name, int& msLevel, std::vector<double>& chain);

} // namespace msnav::search::fields
