// The encoded text of a spectrum's arrays, checked before the reference backend decodes it: that
// backend takes base64 leniently (a character outside the alphabet is read as some value) and trusts
// an array's encodedLength, so damage the fast reader reports would otherwise become wrong peaks.
#pragma once

#include <cstdint>
#include <string>

namespace msnav::rawfile {

// Checks the arrays of the spectrum (mzML) or scan (mzXML) whose start tag is at offset in the file:
// each <binary> or <peaks> text must be base64, and an mzML array's encodedLength, where given, the
// length of its text. The reason when one is not (records/array_problems.h), else an empty text; an
// empty text too when the place cannot be read (the backend then says what it finds).
std::string CheckEncodedArrays(const std::string& path, std::int64_t offset);

} // namespace msnav::rawfile
