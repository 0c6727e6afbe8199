// The encodings an mzML file is written with: base64 arrays, the SHA-1 file checksum, numbers,
// XML-escaped UTF-8 and cvParam elements. The library's writer and the test run builder both write
// with these, so that the two produce the same bytes for the same content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace msnav::rawfile {

std::string Base64(const std::vector<unsigned char>& bytes);

// SHA-1 over text given in pieces (a document can be checksummed while it is streamed out).
class Sha1 {
public:
    void Update(const char* data, std::size_t size);
    std::string HexDigest(); // lower-case hexadecimal; ends the computation

private:
    void Block(const unsigned char* block);
    std::uint32_t m_h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    unsigned char m_buffer[64] = {};
    std::size_t m_buffered = 0;
    std::uint64_t m_length = 0;
};

// Lower-case hexadecimal SHA-1 digest, as mzML's fileChecksum holds it.
std::string Sha1Hex(const std::string& bytes);
// The shortest text that reads back as the same value ("NaN", "INF", "-INF" for the others).
std::string XmlNumber(double value);
std::string XmlNumber(float value);
// UTF-8 of the text, escaped for an XML attribute value; characters XML cannot carry become U+FFFD.
std::string XmlAttribute(const std::wstring& text);

// <cvParam cvRef="MS" .../> of the PSI-MS vocabulary, one line; the value is written as given.
std::string CvParam(const char* accession, const char* name, const std::string& value = "");
// The same with a unit term (unitCv is the unit's vocabulary: "MS" or "UO").
std::string CvParamUnit(const char* accession, const char* name, const std::string& value, const char* unitCv,
                        const char* unitAccession, const char* unitName);

} // namespace msnav::rawfile
