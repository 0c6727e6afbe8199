// A run as the reference backend is given it: a view of the file in which every comment reads as
// blanks and, for an indexedmzML run, so do the wrapper's start tag and everything after the mzML element
// (the index list, its offset, the checksum, the wrapper's end tag); every other byte is where it is in
// the file. The backend's parser takes markup in a comment for an error, and it trusts an index it never
// checks against the document: given this view it scans the spectrum list itself, and a spectrum inside
// a comment is none.
#pragma once

#include <istream>
#include <memory>
#include <string>

namespace msnav::rawfile {

// The view of the run at path (mzml: an mzML run, else mzXML), or null when the file cannot be read; the
// stream keeps the file open.
std::shared_ptr<std::istream> OpenPlainView(const std::string& path, bool mzml);

} // namespace msnav::rawfile
