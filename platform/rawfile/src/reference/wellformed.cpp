// A streaming well-formedness check that every file passes before it reaches the reference reader.
// That reader's own parser does not stop at broken markup: an attribute without its quotes, for
// example, leaves it comparing a missing value and the process dies. libxml2's reader checks the whole
// file in one pass with little memory, so a malformed run becomes an open error instead.
#include <libxml/xmlreader.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "mapping/spectrum_header.h"

namespace msnav::rawfile {
namespace {

struct FirstError {
    xmlTextReaderPtr reader = nullptr;
    std::string message;
    long line = 0;
    long byte = -1; // where the parser stood when it found the error
};

void KeepFirst(void* context, const xmlError* error) {
    auto* first = static_cast<FirstError*>(context);
    if (first->message.empty() && error != nullptr && error->level >= XML_ERR_ERROR) {
        std::string text = error->message ? error->message : "malformed markup";
        std::replace(text.begin(), text.end(), '\n', ' '); // one line, as the open error is shown
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        first->message = text.empty() ? "malformed markup" : text;
        first->line = error->line;
        first->byte = first->reader ? xmlTextReaderByteConsumed(first->reader) : -1;
    }
}

// The spectrum (mzML) or scan (mzXML) the reader is in, or the last one before it: the last whose start
// it met, and whether its end followed.
struct Whereabouts {
    const char* element = nullptr; // "spectrum" or "scan", by the root element
    long spectra = 0;              // met so far
    bool inside = false;
    std::string id;
    long consumed = 0; // what the parser had read when it met the last one
    void Note(xmlTextReaderPtr reader, int type) {
        const xmlChar* name = xmlTextReaderConstLocalName(reader);
        if (!name)
            return;
        if (!element) {
            element = xmlStrEqual(name, BAD_CAST "mzXML") ? "scan" : "spectrum";
            return;
        }
        if (!xmlStrEqual(name, BAD_CAST element))
            return;
        if (type == XML_READER_TYPE_END_ELEMENT) {
            inside = false; // mzXML scans nest: the one the error is after is still named
            return;
        }
        ++spectra;
        consumed = xmlTextReaderByteConsumed(reader);
        inside = !xmlTextReaderIsEmptyElement(reader);
        const bool mzxml = std::string_view(element) == "scan";
        xmlChar* value = xmlTextReaderGetAttribute(reader, BAD_CAST(mzxml ? "num" : "id"));
        id = value ? std::string(mzxml ? "scan=" : "") + reinterpret_cast<const char*>(value) : std::string();
        xmlFree(value);
    }
};

} // namespace

// Encoding errors bypass the reader's error handler and go to libxml2's generic one, which prints to
// standard error; for the duration of the check they are kept quiet (the problem is reported anyway).
class QuietGenericErrors {
public:
    QuietGenericErrors() : m_function(xmlGenericError), m_context(xmlGenericErrorContext) {
        xmlSetGenericErrorFunc(nullptr, Ignore);
    }
    ~QuietGenericErrors() { xmlSetGenericErrorFunc(m_context, m_function); }
    QuietGenericErrors(const QuietGenericErrors&) = delete;
    QuietGenericErrors& operator=(const QuietGenericErrors&) = delete;

private:
    static void Ignore(void*, const char*, ...) {}
    xmlGenericErrorFunc m_function;
    void* m_context;
};

bool IsWellFormedXml(const std::string& path, std::string& problem) {
    const QuietGenericErrors quiet;
    // No network, no entity expansion; text nodes of any size (peak arrays of large scans).
    xmlTextReaderPtr reader = xmlReaderForFile(path.c_str(), nullptr,
                                               XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_NOERROR |
                                                   XML_PARSE_NOWARNING | XML_PARSE_COMPACT);
    if (reader == nullptr) {
        problem = "the file cannot be read";
        return false;
    }
    FirstError first;
    first.reader = reader;
    xmlTextReaderSetStructuredErrorHandler(
        reader, [](void* context, xmlErrorPtr error) { KeepFirst(context, error); }, &first);
    Whereabouts where;
    int status;
    while ((status = xmlTextReaderRead(reader)) == 1) {
        const int type = xmlTextReaderNodeType(reader);
        if (type == XML_READER_TYPE_ELEMENT || type == XML_READER_TYPE_END_ELEMENT)
            where.Note(reader, type);
    }
    xmlFreeTextReader(reader);
    if (status == 0 && first.message.empty())
        return true;
    // What follows the error (a run cut short has no tag end after it) and the last spectrum start tag
    // before it, which the reader did not report when it could not be read to its end.
    bool cutShort = false;
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (first.byte >= 0 && !ec) {
        std::ifstream in(path, std::ios::binary);
        in.seekg(first.byte);
        char buffer[1 << 16];
        cutShort = true;
        while (cutShort && in.read(buffer, sizeof buffer).gcount() > 0)
            cutShort = std::memchr(buffer, '>', (std::size_t)in.gcount()) == nullptr;
        // The text before the place (the end of the file for a run cut short: the parser reads ahead).
        const long stop = cutShort ? (long)size : first.byte;
        constexpr long kBefore = 1 << 16;
        const long from = std::max(0L, stop - kBefore);
        in.clear();
        in.seekg(from);
        std::string window((std::size_t)(stop - from), '\0');
        in.read(window.data(), (std::streamsize)window.size());
        window.resize((std::size_t)in.gcount());
        if (where.element) {
            // The reader reports an element once its start tag is read, and its end ahead of the parse:
            // the text before the error says better which spectrum it is in.
            const std::string start = std::string("<") + where.element + " ";
            const std::string end = std::string("</") + where.element + ">";
            std::size_t tag = window.rfind(start);
            if (tag != std::string::npos) {
                const bool mzxml = std::string_view(where.element) == "scan";
                std::string id;
                std::string key = mzxml ? " num=\"" : " id=\"";
                std::size_t tagEnd = window.find('>', tag);
                std::size_t value = window.find(key, tag);
                std::size_t close = value == std::string::npos || value > tagEnd
                                        ? std::string::npos
                                        : window.find('"', value + key.size());
                if (close != std::string::npos && close < tagEnd)
                    id = (mzxml ? "scan=" : "") +
                         window.substr(value + key.size(), close - value - key.size());
                // A start tag cut off, or one of another spectrum than the last reported: the reader
                // never reported it.
                if (tagEnd == std::string::npos || (!id.empty() && id != where.id)) {
                    ++where.spectra;
                    where.id = id;
                }
            }
            if (tag != std::string::npos)
                where.inside = window.find(end, tag) == std::string::npos;
        }
    }
    if (cutShort)
        problem = "the run is cut short: it ends at byte offset " +
                  std::to_string(ec ? (std::uintmax_t)first.byte : size) + " (line ";
    else
        problem = "the run is not well-formed XML at " +
                  (first.byte >= 0 ? "byte offset " + std::to_string(first.byte) + " (line "
                                   : std::string("(line "));
    problem += std::to_string(first.line) + ")";
    if (where.spectra > 0)
        problem += std::string(where.inside ? ", in " : ", after ") + "spectrum index " +
                   std::to_string(where.spectra - 1) + " (id \"" + where.id + "\")";
    problem += ": " + (first.message.empty() ? std::string("malformed markup") : first.message);
    return false;
}

} // namespace msnav::rawfile
