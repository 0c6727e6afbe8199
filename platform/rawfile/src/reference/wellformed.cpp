// A streaming well-formedness check that every file passes before it reaches the reference reader.
// That reader's own parser does not stop at broken markup: an attribute without its quotes, for
// example, leaves it comparing a missing value and the process dies. libxml2's reader checks the whole
// file in one pass with little memory, so a malformed run becomes an open error instead.
#include <libxml/xmlreader.h>

#include <algorithm>
#include <string>

#include "mapping/spectrum_header.h"

namespace rawfile {
namespace {

struct FirstError {
    std::string message;
};

void KeepFirst(void* context, const xmlError* error) {
    auto* first = static_cast<FirstError*>(context);
    if (first->message.empty() && error != nullptr && error->level >= XML_ERR_ERROR) {
        std::string text = error->message ? error->message : "malformed markup";
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        std::replace(text.begin(), text.end(), '\n', ' '); // one line, as the open error is shown
        first->message = "line " + std::to_string(error->line) + ": " + text;
    }
}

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
    xmlTextReaderSetStructuredErrorHandler(
        reader, [](void* context, xmlErrorPtr error) { KeepFirst(context, error); }, &first);
    int status;
    while ((status = xmlTextReaderRead(reader)) == 1) {
    }
    xmlFreeTextReader(reader);
    if (status == 0 && first.message.empty())
        return true;
    problem = first.message.empty() ? "malformed markup" : first.message;
    return false;
}

} // namespace rawfile
