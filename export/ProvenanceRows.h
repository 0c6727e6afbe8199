// The provenance rows of an exported file's status log: labelled texts that say which application
// made the file, from which source file and run, and how the host's plot of the spectrum was set up.
#pragma once

#include "afx/array.h"

class CrawDisplaySet;
class CVirtualMS;

namespace msnav::exporting {

// The application named in the first row.
inline constexpr const wchar_t kCreatorLabel[] = L"This Rawfile is created by:";
inline constexpr const wchar_t kCreatorValue[] = L"Prismviewer       ";

// The stream whose run header and status log the rows describe: the stream of the data file of the
// plot's spectrum display. Null without a display set, while its state word is non-zero, when it
// plots nothing, or when its spectrum display has no data file (or that file no stream).
CVirtualMS* PlotSourceStream(const CrawDisplaySet* pDisplaySet);

// Appends the rows, label and value in step, to the two lists.
//
// With no display set, or one whose state word is non-zero, there is no plot to describe. Without a
// display set (an export that was given none) the one row that needs no plot, the creator row, is
// still written; a display set in mid-change gives no rows at all. A plot with no data gives only the
// creator row. Facts that cannot be known are left out rather than written as made-up values: without
// a data file of the display set the two file-name rows, without a source stream the run-header block
// (from the blank row before "Header Information:" to "Injection Amount Units :").
void BuildProvenanceRows(const CrawDisplaySet* pDisplaySet, CStringArray& labels, CStringArray& values);

} // namespace msnav::exporting
