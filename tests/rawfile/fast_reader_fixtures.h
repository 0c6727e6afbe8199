// Runs for the fast reader's tests: temporary files, text edits of run-builder documents, and the same
// documents with their arrays rewritten in numpress.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <libmsnumpress/MSNumpress.hpp>

#include "platform/rawfile/src/fast/reader.h"
#include "tests/fixtures/Encoding.h"
#include "tests/fixtures/RunBuilder.h"
#include "write_test_support.h"

namespace fastreadtest {

using fixtures::Base64;
using fixtures::RunSpec;
using fixtures::TempPath;
using fixtures::WriteRun;
using fixtures::Zlib;

// The file, removed at the end of the test.
struct TempFile {
    explicit TempFile(const std::string& name) : path(TempPath(name)) {}
    ~TempFile() { std::remove(path.c_str()); }
    bool Write(const std::string& text) const {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            return false;
        bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        return std::fclose(f) == 0 && ok;
    }
    std::string path;
};

// Header parsing on the calling thread alone, or on worker threads with blocks of the index list and
// chunks of the spectrum list small enough that a test run has many; restored to the default at the end
// of the scope.
struct ParsingOn {
    explicit ParsingOn(int workers, std::size_t blockSize = 1, std::size_t chunkBytes = 97) {
        msnav::rawfile::fast::SetHeaderParallelism({workers, blockSize, chunkBytes});
    }
    ~ParsingOn() { msnav::rawfile::fast::SetHeaderParallelism({}); }
};

inline std::string BuiltText(const RunSpec& spec) {
    TempFile file("fast-diff-source.mzML");
    if (!WriteRun(spec, file.path))
        return "";
    return rawtest::ReadText(file.path);
}

// Position and length of the payload of the n-th <binary> element of a document, counted from 0 (a
// run-builder scan k's arrays are the 2(k-1)-th, m/z, and the next, intensity).
inline std::pair<std::size_t, std::size_t> NthBinary(const std::string& doc, int n) {
    std::size_t at = 0;
    for (int i = 0; i <= n; ++i)
        at = doc.find("<binary>", at + 1);
    const std::size_t start = at + 8;
    return {start, doc.find("</binary>", start) - start};
}

inline void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

inline std::string Cv(const char* accession, const char* name, const std::string& value = "") {
    return std::string("<cvParam cvRef=\"MS\" accession=\"") + accession + "\" name=\"" + name +
           "\" value=\"" + value + "\"/>\n";
}

// The decoded values of one <binaryDataArray> of a run-builder document (64-bit, uncompressed).
inline std::vector<double> ArrayValues(const std::string& encoded) {
    std::vector<double> values;
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<unsigned char> bytes;
    unsigned quad = 0;
    int have = 0;
    for (char c : encoded) {
        if (c == '=')
            break;
        quad = quad << 6 | (unsigned)alphabet.find(c);
        if (++have == 4) {
            bytes.push_back((unsigned char)(quad >> 16));
            bytes.push_back((unsigned char)(quad >> 8));
            bytes.push_back((unsigned char)quad);
            quad = 0;
            have = 0;
        }
    }
    if (have == 3) {
        bytes.push_back((unsigned char)(quad >> 10));
        bytes.push_back((unsigned char)(quad >> 2));
    } else if (have == 2) {
        bytes.push_back((unsigned char)(quad >> 4));
    }
    values.resize(bytes.size() / 8);
    if (!values.empty())
        std::memcpy(values.data(), bytes.data(), values.size() * 8);
    return values;
}

enum class Codec { Linear, Pic, Slof };

// Rewrites every array of an uncompressed 64-bit run-builder document with numpress (m/z linear,
// intensities pic or slof), with zlib after it when asked, marked in either of the two ways files do.
inline std::string WithNumpress(std::string doc, Codec intensities, bool zlib, bool combinedTerm) {
    const std::string none = Cv("MS:1000576", "no compression");
    std::size_t at = 0;
    while ((at = doc.find("<binaryDataArray encodedLength=", at)) != std::string::npos) {
        std::size_t end = doc.find("</binaryDataArray>", at);
        std::string element = doc.substr(at, end - at);
        bool mz = element.find("MS:1000514") != std::string::npos;
        std::size_t b = element.find("<binary>") + 8;
        std::vector<double> values = ArrayValues(element.substr(b, element.find("</binary>") - b));
        std::vector<unsigned char> bytes;
        using namespace ms::numpress::MSNumpress;
        Codec codec = mz ? Codec::Linear : intensities;
        const char* accession = nullptr;
        const char* name = nullptr;
        if (codec == Codec::Linear) {
            encodeLinear(values, bytes, optimalLinearFixedPoint(values.data(), values.size()));
            accession = zlib && combinedTerm ? "MS:1002746" : "MS:1002312";
            name = "MS-Numpress linear prediction compression";
        } else if (codec == Codec::Pic) {
            encodePic(values, bytes);
            accession = zlib && combinedTerm ? "MS:1002747" : "MS:1002313";
            name = "MS-Numpress positive integer compression";
        } else {
            encodeSlof(values, bytes, optimalSlofFixedPoint(values.data(), values.size()));
            accession = zlib && combinedTerm ? "MS:1002748" : "MS:1002314";
            name = "MS-Numpress short logged float compression";
        }
        if (zlib)
            bytes = Zlib(bytes);
        std::string terms = Cv(accession, name);
        if (zlib && !combinedTerm)
            terms += Cv("MS:1000574", "zlib compression");
        std::string encoded = Base64(bytes);
        std::size_t c = element.find(none);
        element.replace(c, none.size(), terms);
        b = element.find("<binary>") + 8;
        element.replace(b, element.find("</binary>") - b, encoded);
        std::size_t q = element.find('"') + 1;
        element.replace(q, element.find('"', q) - q, std::to_string(encoded.size()));
        doc.replace(at, end - at, element);
        at += element.size();
    }
    return doc;
}

} // namespace fastreadtest
