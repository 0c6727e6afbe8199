// Encodings the mzML writer needs: base64, SHA-1, numbers and XML-escaped UTF-8.
#pragma once

#include <string>
#include <vector>

namespace rawfile {

std::string Base64(const std::vector<unsigned char>& bytes);
// Lower-case hexadecimal SHA-1 digest, as mzML's fileChecksum holds it.
std::string Sha1Hex(const std::string& bytes);
// The shortest text that reads back as the same value ("NaN", "INF", "-INF" for the others).
std::string XmlNumber(double value);
std::string XmlNumber(float value);
// UTF-8 of the text, escaped for an XML attribute value; characters XML cannot carry become U+FFFD.
std::string XmlAttribute(const std::wstring& text);

} // namespace rawfile
