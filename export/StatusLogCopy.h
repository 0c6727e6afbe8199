// Writing the status log of an exported file: one header and one record, made of the provenance rows
// and the texts of the source's first status-log record.
#pragma once

class CrawDisplaySet;
class CVirtualMS;

namespace msnav::exporting {

// Builds the header and record from the display set (null: an export without a plot) and writes them
// into pStream, the data stream of the file being written. False when either write fails.
//
// Without a source stream (see PlotSourceStream) there is no source status log to copy: the header
// holds only the rows' items and the record only their values, at time 0.0.
bool WriteStatusLogCopy(const CrawDisplaySet* pDisplaySet, CVirtualMS* pStream);

} // namespace msnav::exporting
