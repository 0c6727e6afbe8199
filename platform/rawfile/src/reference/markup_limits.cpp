// A byte-at-a-time state machine over the file read in blocks: tags, attribute values, comments,
// processing instructions, CDATA sections and the document type declaration (with its internal
// subset). It only counts; whether the markup is well-formed is the next check's question.
#include "reference/markup_limits.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace msnav::rawfile {
namespace {

// Turns a run's bytes into a few counts and stops at the first one that passes its limit.
// WithinMarkupLimits hands the file block by block to one Scanner; Feed passes each byte to Step,
// which keeps its place in these states and calls Element once a start tag's name is complete. All
// progress lives in the scanner's members, so a tag or value cut by the end of a block carries on
// in the next one, and blocks must come in file order. A failure travels back as false, with Feed
// adding the position to the reason.
enum class State {
    Text,
    Open,        // after '<'
    Bang,        // after "<!": a comment, CDATA section or declaration follows
    Name,        // the element name of a start tag
    Tag,         // inside a start tag, between attributes
    Value,       // inside a quoted attribute value
    EndTag,      // inside an end tag
    Skip,        // a comment, processing instruction, CDATA section: up to its terminator
    Declaration, // <!DOCTYPE ...> with an internal subset in brackets
};

class Scanner {
public:
    // Keeps a reference, so the limits must outlive the scanner.
    explicit Scanner(const MarkupLimits& limits) : m_limits(limits) {}

    // False as soon as a limit is passed; problem then says which.
    bool Feed(const char* data, std::size_t size, std::string& problem) {
        for (std::size_t i = 0; i < size; ++i, ++m_offset) {
            const char c = data[i];
            // The line is counted before the byte is judged, so a limit passed on a newline is
            // reported with the line after it. Lines count from 1, bytes from 0.
            if (c == '\n')
                ++m_line;
            if (!Step(c)) {
                problem =
                    "line " + std::to_string(m_line) + ", byte " + std::to_string(m_offset) + ": " + m_what;
                return false;
            }
        }
        return true;
    }

private:
    // Keeps the reason and returns false, so Step and Element can fail in one statement.
    bool Fail(std::string what) {
        m_what = std::move(what);
        return false;
    }

    bool Step(char c) {
        switch (m_state) {
        case State::Text:
            if (c == '<')
                m_state = State::Open;
            return true;
        case State::Open:
            if (c == '/') {
                m_state = State::EndTag;
            } else if (c == '?') {
                m_state = State::Skip;
                m_terminator = "?>";
            } else if (c == '!') {
                m_state = State::Bang;
                m_bang.clear();
            } else {
                m_state = State::Name;
                m_attributes = 0;
                m_previous = c;
                m_name.assign(1, c);
            }
            return true;
        // Collects bytes until the kind of markup is settled: the D of DOCTYPE settles it at once,
        // "--" takes two bytes and "[CDATA[" all seven.
        case State::Bang:
            m_bang += c;
            if (m_bang == "--") {
                m_state = State::Skip;
                m_terminator = "-->";
            } else if (m_bang == "[CDATA[") {
                m_state = State::Skip;
                m_terminator = "]]>";
            } else if (m_bang.size() >= 7 || (m_bang.size() == 1 && c != '-' && c != '[')) {
                m_state = State::Declaration;
                m_brackets = 0;
                // Value leaves its closing quote in m_quote; left there, it would hide the
                // brackets of a declaration.
                m_quote = 0;
            }
            return true;
        case State::Skip:
            // A window of the last bytes, as long as the terminator. It starts empty after the
            // opening marker, so the dashes of "<!--" cannot serve for the end as well: "<!--->"
            // leaves the comment open.
            m_tail.push_back(c);
            if (m_tail.size() > m_terminator.size())
                m_tail.erase(0, 1);
            if (m_tail == m_terminator) {
                m_state = State::Text;
                m_tail.clear();
            }
            return true;
        // Only a '>' outside quotes and brackets ends the declaration. In <!DOCTYPE a [<!ENTITY b
        // "c">]> the first '>' comes with m_brackets at 1 and is passed over, the last with it at
        // 0.
        case State::Declaration:
            if (m_quote) {
                if (c == m_quote)
                    m_quote = 0;
            } else if (c == '"' || c == '\'') {
                m_quote = c;
            } else if (c == '[') {
                ++m_brackets;
            } else if (c == ']' && m_brackets > 0) {
                --m_brackets;
            } else if (c == '>' && m_brackets == 0) {
                m_state = State::Text;
            }
            return true;
        case State::Name:
        case State::Tag:
            if (m_state == State::Name) {
                if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '>' && c != '/') {
                    // The names Element compares are shorter than 32 bytes, so a name cut here
                    // cannot match one of them, and a huge name takes no memory.
                    if (m_name.size() < 32)
                        m_name += c;
                    m_previous = c;
                    return true;
                }
                // The byte that ended the name goes on to the tests below: the '>' of "<scan>"
                // must still count the element as open.
                m_state = State::Tag;
                if (!Element())
                    return false;
            }
            if (c == '"' || c == '\'') {
                m_state = State::Value;
                m_quote = c;
                m_valueLength = 0;
                // Attributes are counted by their opening quotes; with the default limit the 512th
                // passes and the 513th fails.
                if (++m_attributes > m_limits.attributesPerTag)
                    return Fail("more than " + std::to_string(m_limits.attributesPerTag) +
                                " attributes on one tag");
            } else if (c == '>') {
                m_state = State::Text;
                // A slash just before the '>' means an empty element, which adds no depth. For <a
                // b="x/"> m_previous holds the quote, not the slash inside the value, so that
                // element does count as open.
                if (m_previous != '/' && ++m_depth > m_limits.depth)
                    return Fail("elements nested more than " + std::to_string(m_limits.depth) + " deep");
            }
            m_previous = c;
            return true;
        case State::Value:
            if (c == m_quote) {
                m_state = State::Tag;
                m_previous = c;
            } else if (++m_valueLength > m_limits.attributeLength) {
                return Fail("an attribute value longer than " + std::to_string(m_limits.attributeLength) +
                            " bytes");
            }
            return true;
        case State::EndTag:
            if (c == '>') {
                m_state = State::Text;
                // The count is unsigned, so a stray end tag at depth 0 must not take it below
                // zero.
                if (m_depth > 0)
                    --m_depth;
            }
            return true;
        }
        return true;
    }

    // The start tag named m_name has begun.
    bool Element() {
        // The counts start afresh at a start tag, not at an end tag, whose name is not kept. Until
        // the next reset, precursors and parameters add up at whatever depth they stand.
        if (m_name == "spectrum" || m_name == "scan") {
            m_precursors = 0;
            m_params = 0;
        } else if (m_name == "precursor" || m_name == "precursorMz") {
            if (++m_precursors > m_limits.precursorsPerSpectrum)
                return Fail("a spectrum with more than " + std::to_string(m_limits.precursorsPerSpectrum) +
                            " precursors");
        } else if (m_name == "cvParam" || m_name == "userParam") {
            if (++m_params > m_limits.paramsPerSpectrum)
                return Fail("a spectrum with more than " + std::to_string(m_limits.paramsPerSpectrum) +
                            " parameters");
        }
        return true;
    }

    const MarkupLimits& m_limits;
    State m_state = State::Text;
    std::size_t m_offset = 0, m_line = 1;
    std::size_t m_depth = 0, m_attributes = 0, m_valueLength = 0, m_brackets = 0;
    std::size_t m_precursors = 0, m_params = 0;
    std::string m_name;
    // m_previous is the last byte of the tag outside its values, kept to recognise "/>".
    char m_quote = 0, m_previous = 0;
    std::string m_bang, m_tail, m_terminator, m_what;
};

} // namespace

bool WithinMarkupLimits(const std::string& path, std::string& problem, const MarkupLimits& limits) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return true;
    Scanner scanner(limits);
    std::vector<char> block(1u << 20);
    bool within = true;
    for (;;) {
        const ssize_t n = ::read(fd, block.data(), block.size());
        if (n <= 0)
            break;
        if (!scanner.Feed(block.data(), (std::size_t)n, problem)) {
            within = false;
            break;
        }
    }
    ::close(fd);
    return within;
}

} // namespace msnav::rawfile
