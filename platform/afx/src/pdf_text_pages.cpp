/*
 * Writes PDF files of text and straight lines directly as bytes, in the form cairo gives them.
 * Each page goes through ComposePage, which drives a fresh Composer to turn first its lines and
 * then its texts into page operators, and through Deflate, which compresses the result.
 * AssembleDocument then builds the objects, page tree and cross-reference table around the
 * compressed streams. Font, information and catalog objects come from a one-page reference PDF and
 * are renumbered to fit. The names /a0 and /f-0-0 tie the halves together: Composer uses them and
 * AssembleDocument defines them.
 */
#include "pdf_text_pages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <zlib.h>

namespace afx_pdf {
namespace {

// The constants of cairo's PDF operators.
constexpr double kGlyphPositionTolerance = 0.001;
// Td offsets below this are written as 0, so that rounding left by a matrix inversion does not
// reach the page.
constexpr double kTextMatrixTolerance = 1e-6;
// Relative to the largest scale or shear entry of the matrix, not an absolute limit.
constexpr double kMatrixRoundingTolerance = 1e-12;
// Also the size of Composer's glyph array: EmitGlyph flushes as soon as this many glyphs wait, so
// its index stays in range.
constexpr int kGlyphBufferSize = 200;
constexpr int kWrapColumn = 72;
constexpr int kFixedDecimalDigits = 3; // the digits of a 24.8 fixed-point number
constexpr int kSignificantDigitsAfterDecimal = 6;

bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A number as cairo prints it: "%f" (or three decimals for fixed-point values), more digits below
// 0.1, trailing zeros and a bare decimal point dropped, no minus sign on zero.
void AppendNumber(std::string& out, double d, bool limited = false) {
    char buffer[512];
    // Negative zero compares equal to 0.0 as well, and this assignment drops its sign, which
    // printf would show.
    if (d == 0.0)
        d = 0.0;
    if (limited) {
        std::snprintf(buffer, sizeof buffer, "%.*f", kFixedDecimalDigits, d);
    } else if (std::fabs(d) >= 0.1) {
        std::snprintf(buffer, sizeof buffer, "%f", d);
    } else {
        // Small numbers keep six digits after their leading zeros: 0.0123456789 has one zero after
        // the point, so it is printed again with seven decimals as 0.0123457, where "%f" would
        // give 0.012346.
        std::snprintf(buffer, sizeof buffer, "%.18f", d);
        const char* p = buffer;
        if (*p == '+' || *p == '-')
            ++p;
        while (IsDigit(*p))
            ++p;
        if (*p == '.')
            ++p;
        int zeros = 0;
        // The terminating null ends this loop too, which matters when all 18 decimals are zeros.
        while (*p++ == '0')
            ++zeros;
        const int digits = zeros + kSignificantDigitsAfterDecimal;
        if (digits < 18)
            std::snprintf(buffer, sizeof buffer, "%.*f", digits, d);
    }
    char* p = buffer;
    if (*p == '+' || *p == '-')
        ++p;
    while (IsDigit(*p))
        ++p;
    // Only digits behind a point are trimmed, so 100.000000 becomes 100 and keeps the zeros of its
    // whole part. The point itself stops the loop.
    if (*p == '.') {
        char* last = p + std::strlen(p) - 1;
        while (*last == '0')
            *last-- = '\0';
        if (*last == '.')
            *last = '\0';
    }
    out += buffer;
}

// Entries that are tiny beside the largest scale or shear entry become 0 first: with a largest
// entry of 12, anything below 1.2e-11 in size counts as rounding noise. The translation is held to
// the same limit.
void AppendMatrix(std::string& out, const cairo_matrix_t& matrix) {
    cairo_matrix_t m = matrix;
    const double s = std::max({std::fabs(m.xx), std::fabs(m.xy), std::fabs(m.yx), std::fabs(m.yy)});
    const double e = s * kMatrixRoundingTolerance;
    for (double* v : {&m.xx, &m.xy, &m.yx, &m.yy, &m.x0, &m.y0})
        if (std::fabs(*v) < e)
            *v = 0;
    // PDF wants the matrix by columns, so yx comes before xy, unlike the order in which the code
    // above names the fields.
    const double values[] = {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
    for (int i = 0; i < 6; ++i) {
        if (i > 0)
            out += ' ';
        AppendNumber(out, values[i]);
    }
}

// cairo's 24.8 fixed-point rounding of a device coordinate (round to nearest, ties to even).
double ToFixed(double d) {
    // Adding 1.5 * 2^44 leaves the value in 1/256ths in the low 32 bits of the double's mantissa.
    const double shifted = d + (double)(1LL << (52 - 8)) * 1.5;
    // The low 32 bits are read as a signed count of 1/256ths, so d must lie within about 8.3
    // million of zero or the result wraps around. For example, 10.3 is 2636.8 of them, which
    // rounds to 2637 and returns 10.30078125.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &shifted, sizeof bits);
    return (double)(std::int32_t)(std::uint32_t)bits / 256.0;
}

// The word-wrapping filter cairo puts between its paths and glyph strings and the page: a new line
// before a delimiter that reaches the 72nd column. One filter for each call, as cairo makes them.
void AppendWrapped(std::string& out, const std::string& data) {
    // The state tells which kind of token the next character belongs to. Delimiter handles one
    // character at a time, while the other states copy a run of characters and hand back to
    // Delimiter at its end.
    enum { Delimiter, Word, String, HexString } state = Delimiter;
    int column = 0;
    bool inEscape = false;
    int escapeDigits = 0;
    std::size_t i = 0;
    const std::size_t n = data.size();
    while (i < n) {
        const std::size_t start = i;
        switch (state) {
        case Word:
            while (i < n) {
                const char c = data[i];
                // The character that ends a word is not consumed here. The Delimiter state reads
                // it next, and decides there on a line break and on the following state.
                if (IsSpace(c) || c == '<' || c == '(') {
                    state = Delimiter;
                    break;
                }
                ++column;
                ++i;
            }
            out.append(data, start, i - start);
            break;
        case HexString: {
            bool newline = false;
            while (i < n) {
                const char c = data[i++];
                ++column;
                if (c == '>') {
                    state = Delimiter;
                    break;
                }
                // Whitespace inside a hex string has no meaning in PDF, so a long one may be split
                // at any point.
                if (column > kWrapColumn) {
                    newline = true;
                    break;
                }
            }
            out.append(data, start, i - start);
            if (newline) {
                out += '\n';
                column = 0;
            }
            break;
        }
        case String:
            while (i < n) {
                const char c = data[i++];
                ++column;
                // Escapes are followed so that an escaped closing parenthesis does not end the
                // string. A character other than a digit ends the escape at once, and an octal
                // code ends at its third digit. Nothing in this state adds a line break, because a
                // break would become part of the shown text.
                if (!inEscape) {
                    if (c == ')') {
                        state = Delimiter;
                        break;
                    }
                    if (c == '\\') {
                        inEscape = true;
                        escapeDigits = 0;
                    }
                } else if (!IsDigit(c) || ++escapeDigits == 3) {
                    inEscape = false;
                }
            }
            out.append(data, start, i - start);
            break;
        case Delimiter: {
            const char c = data[i++];
            ++column;
            // A newline in the data is written here and skipped below, so it appears once and
            // restarts the column count. At the column limit the break goes out before the
            // character.
            if (c == '\n' || column >= kWrapColumn) {
                out += '\n';
                column = 0;
            } else if (c == '<') {
                state = HexString;
            } else if (c == '(') {
                state = String;
            } else if (!IsSpace(c)) {
                state = Word;
            }
            if (c != '\n')
                out += c;
            break;
        }
        }
    }
}

// One page's operators, in the order and with the state cairo's PDF surface and operators keep.
class Composer {
public:
    // Both references are kept, so the document and the output string must outlive the composer.
    Composer(const TextDocument& doc, std::string& out) : m_doc(doc), m_out(out) {
        cairo_matrix_init_identity(&m_cairoToPdf);
    }

    // Writes one line segment as a path of its own. The points are rounded on the device grid,
    // then mapped back through the inverse of the matrix that is written as cm, so that the
    // reader's cm puts them where they were.
    void Stroke(const PageLine& line) {
        SelectSource(true);
        EndText();
        cairo_matrix_t m = m_doc.ctm;
        // Mirroring alone does not count, because a unit scale of either sign leaves the pen's
        // width and shape as they are.
        const bool hasCtm = !(std::fabs(m.xx) == 1.0 && std::fabs(m.yy) == 1.0 && std::fabs(m.xy) == 0.0 &&
                              std::fabs(m.yx) == 0.0);
        double scale = 1.0;
        cairo_matrix_t pathTransform = m_cairoToPdf;
        if (hasCtm) {
            m.x0 = 0.0;
            m.y0 = 0.0;
            // The matrix is divided by its largest entry and the pen width multiplied by it, which
            // leaves the drawn width unchanged. A scale of 0.75 with a line width of 2 gives a cm
            // scale of 1 and a width of 1.5.
            scale = std::max({std::fabs(m.xx), std::fabs(m.xy), std::fabs(m.yx), std::fabs(m.yy)});
            cairo_matrix_scale(&m, 1.0 / scale, 1.0 / scale);
            pathTransform = m;
            cairo_matrix_invert(&pathTransform);
            cairo_matrix_multiply(&m, &m, &m_cairoToPdf);
        }
        const double width = m_doc.lineWidth * scale;
        // The width goes out before the q below, so it outlasts the matching Q and m_lineWidth
        // still describes the page's state at the next stroke.
        if (!m_hasLineStyle || m_lineWidth != width) {
            AppendNumber(m_out, width);
            m_out += " w\n";
            m_lineWidth = width;
        }
        // Butt caps, miter joins, no dashes and a miter limit of 10 are the same for every line,
        // so they are written with the first stroke of the page only.
        if (!m_hasLineStyle)
            m_out += "0 J\n0 j\n[] 0.0 d\n10 M ";
        m_hasLineStyle = true;
        if (hasCtm) {
            m_out += "q ";
            AppendMatrix(m_out, m);
            m_out += " cm\n";
        }
        double fromX = line.fromX, fromY = line.fromY, toX = line.toX, toY = line.toY;
        cairo_matrix_transform_point(&m_doc.ctm, &fromX, &fromY);
        cairo_matrix_transform_point(&m_doc.ctm, &toX, &toY);
        // Rounding has to come before the path transform, since the 1/256 grid belongs to device
        // space and not to the scaled space of the path.
        fromX = ToFixed(fromX);
        fromY = ToFixed(fromY);
        toX = ToFixed(toX);
        toY = ToFixed(toY);
        const bool degenerate = fromX == toX && fromY == toY; // a butt-capped line_to onto its move_to
        cairo_matrix_transform_point(&pathTransform, &fromX, &fromY);
        cairo_matrix_transform_point(&pathTransform, &toX, &toY);
        m_scratch.clear();
        AppendNumber(m_scratch, fromX, true);
        m_scratch += ' ';
        AppendNumber(m_scratch, fromY, true);
        m_scratch += " m ";
        if (!degenerate) {
            AppendNumber(m_scratch, toX, true);
            m_scratch += ' ';
            AppendNumber(m_scratch, toY, true);
            m_scratch += " l ";
        }
        AppendWrapped(m_out, m_scratch);
        m_out += hasCtm ? "S Q\n" : "S\n";
    }

    // Shows all of a page's texts in one text object where it can. Only the first glyph may set a
    // full text matrix; later ones, also those that start another text, are placed by EmitGlyph
    // with spacing or a Td. The start and length of each text must lie within the shared character
    // string, as no bounds are checked here.
    void ShowText(const std::vector<PageText>& texts) {
        SelectSource(false);
        if (!m_inText) {
            m_out += "BT\n";
            m_inText = true;
            m_glyphCount = 0;
            m_glyphBufX = 0;
            m_newTextObject = true;
        }
        // The page's y axis points down while glyph outlines point up, so glyphs are flipped
        // before the font's scale is applied. Without this they would appear upside down.
        cairo_matrix_t invertY, textMatrix = m_doc.font->scale;
        cairo_matrix_init_scale(&invertY, 1, -1);
        cairo_matrix_multiply(&textMatrix, &invertY, &textMatrix);
        bool first = true;
        const std::string& chars = *m_doc.chars;
        for (const PageText& text : texts) {
            double penX = text.penX, penY = text.penY;
            for (std::uint32_t i = 0; i < text.length; ++i) {
                // The byte must be unsigned, because it indexes the advance tables and codes above
                // 127 could otherwise turn negative.
                const unsigned char c = (unsigned char)chars[text.start + i];
                double x = penX, y = penY;
                cairo_matrix_transform_point(&m_doc.ctm, &x, &y);
                if (first) {
                    first = false;
                    if (m_newTextObject || !ScaleEqual(m_textMatrix, textMatrix)) {
                        FlushGlyphs();
                        double tx = x, ty = y;
                        cairo_matrix_transform_point(&m_cairoToPdf, &tx, &ty);
                        textMatrix.x0 = tx;
                        textMatrix.y0 = ty;
                        SetTextMatrix(textMatrix);
                    }
                }
                EmitGlyph((char)c, x, y);
                // The pen moves in user space and each position goes through the document's matrix
                // anew, so the rounding of the written spacing does not add up along the text.
                penX += m_doc.font->userAdvanceX[c];
                penY += m_doc.font->userAdvanceY[c];
            }
        }
    }

    // Waiting glyphs must go out before ET, as showing text is only valid inside a text object.
    // Calling this with no text object open does nothing.
    void EndText() {
        if (!m_inText)
            return;
        FlushGlyphs();
        m_out += "ET\n";
        m_inText = false;
    }

private:
    struct Glyph {
        char c;
        double xPosition, xAdvance;
    };

    static bool ScaleEqual(const cairo_matrix_t& a, const cairo_matrix_t& b) {
        return a.xx == b.xx && a.xy == b.xy && a.yx == b.yx && a.yy == b.yy;
    }

    // The source is solid black at full opacity for every operation; what changes is whether it is
    // the stroke or the fill colour.
    void SelectSource(bool stroke) {
        // A change of colour closes the text object first. The graphics state /a0 is selected once
        // per page, with the first colour, and covers strokes and fills alike.
        if (!m_solid || m_stroke != stroke) {
            EndText();
            m_out += stroke ? "0 0 0 RG " : "0 0 0 rg ";
            m_stroke = stroke;
        }
        if (!m_solid)
            m_out += "/a0 gs\n";
        m_solid = true;
    }

    void SetTextMatrix(const cairo_matrix_t& matrix) {
        m_textMatrix = matrix;
        // Tm puts the origin of text space at the new position, so the tracked pen positions start
        // again from zero.
        m_curX = m_curY = m_glyphBufX = 0;
        AppendMatrix(m_out, m_textMatrix);
        m_out += " Tm\n";
        UpdateCairoToPdfText();
    }

    // Moves the start of the line with Td, whose operands are in text space: the new matrix times
    // the inverse of the old one leaves just that offset. With a text scale of 12, going from x
    // 100 to x 148 writes 4. Glyphs still waiting belong to the old position, so the caller
    // flushes them first.
    void SetTextPosition(double x, double y) {
        cairo_matrix_t inverse = m_textMatrix, translate;
        cairo_matrix_invert(&inverse);
        m_textMatrix.x0 = x;
        m_textMatrix.y0 = y;
        cairo_matrix_multiply(&translate, &m_textMatrix, &inverse);
        if (std::fabs(translate.x0) < kTextMatrixTolerance)
            translate.x0 = 0.0;
        if (std::fabs(translate.y0) < kTextMatrixTolerance)
            translate.y0 = 0.0;
        AppendNumber(m_out, translate.x0);
        m_out += ' ';
        AppendNumber(m_out, translate.y0);
        m_out += " Td\n";
        m_curX = m_curY = m_glyphBufX = 0;
        UpdateCairoToPdfText();
    }

    // Must run after each change of m_textMatrix, since EmitGlyph uses the result to turn device
    // positions into text space.
    void UpdateCairoToPdfText() {
        m_cairoToPdfText = m_textMatrix;
        cairo_matrix_invert(&m_cairoToPdfText);
        cairo_matrix_multiply(&m_cairoToPdfText, &m_cairoToPdf, &m_cairoToPdfText);
    }

    // Queues a glyph at its position in text space. A Td starts afresh when the glyph lies more
    // than 10 units from where the queued ones end, or off the baseline; smaller gaps are left to
    // FlushGlyphs, which writes them as spacing.
    void EmitGlyph(char c, double deviceX, double deviceY) {
        if (m_newTextObject) {
            FlushGlyphs();
            m_out += "/f-0-0 1 Tf\n";
            m_newTextObject = false;
        }
        double x = deviceX, y = deviceY;
        cairo_matrix_transform_point(&m_cairoToPdfText, &x, &y);
        if (std::fabs(x - m_glyphBufX) > 10 || std::fabs(y - m_curY) > kGlyphPositionTolerance) {
            FlushGlyphs();
            x = deviceX;
            y = deviceY;
            cairo_matrix_transform_point(&m_cairoToPdf, &x, &y);
            SetTextPosition(x, y);
            // The Td has just moved the origin of text space to this glyph.
            x = 0.0;
        }
        // This is the advance a reader of the PDF applies by itself, so only the difference from
        // it has to be written.
        const double advance = m_doc.font->unitAdvance[(unsigned char)c];
        m_glyphs[m_glyphCount++] = Glyph{c, x, advance};
        m_glyphBufX += advance;
        if (m_glyphCount == kGlyphBufferSize)
            FlushGlyphs();
    }

    void AppendGlyph(char c) {
        // These three would end, nest or escape the string. AppendWrapped also relies on the
        // backslashes to find where the string closes.
        if (c == '(' || c == ')' || c == '\\')
            m_scratch += '\\';
        m_scratch += c;
    }

    // Writes the queued glyphs as a plain Tj if each one sits where the advances before it lead,
    // and otherwise as a TJ array with corrections between strings. m_curX follows the pen as the
    // reader will see it.
    void FlushGlyphs() {
        if (m_glyphCount == 0)
            return;
        double x = m_curX;
        int i = 0;
        for (; i < m_glyphCount; ++i) {
            if (std::fabs(m_glyphs[i].xPosition - x) > kGlyphPositionTolerance)
                break;
            x += m_glyphs[i].xAdvance;
        }
        m_scratch.clear();
        if (i == m_glyphCount) {
            m_scratch += '(';
            for (int g = 0; g < m_glyphCount; ++g) {
                AppendGlyph(m_glyphs[g].c);
                m_curX += m_glyphs[g].xAdvance;
            }
            m_scratch += ")Tj\n";
        } else {
            m_scratch += "[(";
            for (int g = 0; g < m_glyphCount; ++g) {
                if (m_glyphs[g].xPosition != m_curX) {
                    // TJ corrections count in thousandths and are subtracted from the pen: a glyph
                    // at 1.25 with the pen at 1.2 gives -50.
                    const double delta = -1000.0 * (m_glyphs[g].xPosition - m_curX);
                    int rounded = (int)std::lround(delta);
                    if (std::abs(rounded) < 3)
                        rounded = 0;
                    if (rounded != 0)
                        m_scratch += ")" + std::to_string(rounded) + "(";
                    // The pen moves by the rounded correction, not by the exact one. Whatever was
                    // rounded off or left out as too small stays in the difference and is made up
                    // at a later glyph once it has grown enough.
                    m_curX += rounded / -1000.0;
                }
                AppendGlyph(m_glyphs[g].c);
                m_curX += m_glyphs[g].xAdvance;
            }
            m_scratch += ")]TJ\n";
        }
        AppendWrapped(m_out, m_scratch);
        m_glyphCount = 0;
        // Brings the expected position in line with the corrected pen, for EmitGlyph's distance
        // test on the next glyph.
        m_glyphBufX = m_curX;
    }

    const TextDocument& m_doc;
    std::string& m_out;
    // Shared by Stroke and FlushGlyphs. Stroke ends the text object before it fills this, so the
    // two uses do not mix.
    std::string m_scratch;
    // m_textMatrix holds the start of the current text line; glyph advances are tracked in m_curX
    // and do not change it.
    cairo_matrix_t m_cairoToPdf{}, m_cairoToPdfText{}, m_textMatrix{};
    bool m_solid = false, m_stroke = false;
    bool m_hasLineStyle = false;
    // Has no meaning until m_hasLineStyle is set.
    double m_lineWidth = 0;
    bool m_inText = false, m_newTextObject = false;
    double m_curX = 0, m_curY = 0, m_glyphBufX = 0;
    Glyph m_glyphs[kGlyphBufferSize];
    int m_glyphCount = 0;
};

// The objects of cairo's one-page reference document, by number, with their bytes.
struct ReferenceObjects {
    std::map<int, std::string> objects;
    // Object numbers in the order in which their bytes stand in the file.
    std::vector<int> fileOrder;
    int root = 0, info = 0;
};

// Returns 0 when the key is absent, a number that no stored reference object has at first. Keys
// are matched as plain text, so the first occurrence at or after the given position counts.
int NumberAfter(const std::string& text, const char* key, std::size_t from = 0) {
    const std::size_t at = text.find(key, from);
    if (at == std::string::npos)
        return 0;
    return std::atoi(text.c_str() + at + std::strlen(key));
}

// Splits the reference into objects with the help of its cross-reference table alone. It accepts a
// single plain table that starts at object 0, and returns false for other layouts.
bool ReadReference(const std::string& pdf, ReferenceObjects& ref) {
    const std::size_t startxref = pdf.rfind("startxref\n");
    if (startxref == std::string::npos)
        return false;
    const std::size_t xref = (std::size_t)std::strtoull(pdf.c_str() + startxref + 10, nullptr, 10);
    if (xref >= pdf.size() || pdf.compare(xref, 7, "xref\n0 ") != 0)
        return false;
    const int count = std::atoi(pdf.c_str() + xref + 7);
    std::size_t entry = pdf.find('\n', xref + 7);
    if (count < 2 || entry == std::string::npos)
        return false;
    ++entry;
    std::vector<std::pair<std::size_t, int>> offsets;
    // Table entries are exactly 20 bytes long, which allows stepping without parsing line ends.
    // Entry 0 heads the list of free objects and has no bytes of its own, so it is not collected.
    for (int i = 0; i < count; ++i, entry += 20) {
        if (entry + 20 > pdf.size())
            return false;
        if (i > 0)
            offsets.emplace_back((std::size_t)std::strtoull(pdf.c_str() + entry, nullptr, 10), i);
    }
    std::sort(offsets.begin(), offsets.end());
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        const std::size_t begin = offsets[i].first;
        // An object reaches up to the next one in the file, and the last up to the table. This is
        // why the offsets are sorted first, and two equal offsets make the read fail.
        const std::size_t end = i + 1 < offsets.size() ? offsets[i + 1].first : xref;
        if (begin >= end || end > pdf.size())
            return false;
        ref.objects[offsets[i].second] = pdf.substr(begin, end - begin);
        ref.fileOrder.push_back(offsets[i].second);
    }
    // After the loop, entry stands just behind the table, so the search covers the trailer and not
    // the objects.
    ref.root = NumberAfter(pdf, "/Root ", entry);
    ref.info = NumberAfter(pdf, "/Info ", entry);
    return ref.objects.count(ref.root) && ref.objects.count(ref.info);
}

// An object's text with its number and the references before its stream renumbered; false when it
// refers to an object the map does not know.
bool Renumbered(const std::string& object, int number, const std::map<int, int>& numbers, std::string& out) {
    const std::size_t header = object.find(" 0 obj\n");
    if (header == std::string::npos)
        return false;
    // Compressed stream data can contain bytes that look like a reference, so the search stops
    // where the stream begins and the rest is copied as it is.
    std::size_t streamAt = object.find("stream\n", header);
    if (streamAt == std::string::npos)
        streamAt = object.size();
    out = std::to_string(number);
    std::size_t i = header;
    while (i < streamAt) {
        const std::size_t ref = object.find(" 0 R", i);
        if (ref == std::string::npos || ref >= streamAt)
            break;
        std::size_t digits = ref;
        while (digits > i && IsDigit(object[digits - 1]))
            --digits;
        if (digits == ref)
            return false;
        const auto mapped = numbers.find(std::atoi(object.c_str() + digits));
        if (mapped == numbers.end())
            return false;
        // The text up to the old number is copied and the new number takes its place: with 5
        // mapped to 9, "/Length 5 0 R" becomes "/Length 9 0 R".
        out.append(object, i, digits - i);
        out += std::to_string(mapped->second);
        i = ref;
        out.append(" 0 R");
        i += 4;
    }
    out.append(object, i, std::string::npos);
    return true;
}

} // namespace

// The first matrix puts the origin at the top left with y pointing down: at a height of 800, y 0
// lands on 800 in PDF space. Lines are drawn before texts, so text lies on top. An empty page
// still gets the matrix and an empty q and Q pair.
void ComposePage(const TextDocument& doc, const PageContent& page, std::string& out) {
    out.clear();
    out += "1 0 0 -1 0 ";
    AppendNumber(out, doc.heightPt);
    out += " cm\nq\n";
    // A new composer for each page, because every page starts with the default graphics state and
    // nothing set on an earlier page holds.
    Composer composer(doc, out);
    for (const PageLine& line : page.lines)
        composer.Stroke(line);
    if (!page.texts.empty())
        composer.ShowText(page.texts);
    composer.EndText();
    out += "Q\n";
}

// The scratch buffer only grows, so one buffer can serve many pages. An empty result means that
// zlib failed, as even empty input compresses to a few bytes.
std::string Deflate(const std::string& content, std::string& scratch) {
    uLongf size = compressBound((uLong)content.size());
    if (scratch.size() < size)
        scratch.resize(size);
    if (compress2(reinterpret_cast<Bytef*>(scratch.data()), &size,
                  reinterpret_cast<const Bytef*>(content.data()), (uLong)content.size(),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        return std::string();
    return scratch.substr(0, size); // only the stream's bytes are kept for each page
}

// Needs one compressed stream for each page, in the same order, and returns an empty string if the
// input or the reference does not fit. The streams are released as they are written, so the
// caller's vector holds empty strings after success.
std::string AssembleDocument(const TextDocument& doc, const std::vector<PageContent>& pages,
                             std::vector<std::string>& compressedContents, const std::string& reference) {
    ReferenceObjects ref;
    if (pages.empty() || compressedContents.size() != pages.size() || !ReadReference(reference, ref))
        return std::string();
    // The reference's own page: catalog -> pages -> page -> contents (and its length) and resources.
    const int refPages = NumberAfter(ref.objects[ref.root], "/Pages ");
    const int refPage = NumberAfter(ref.objects[refPages], "/Kids [ ");
    const int refContents = NumberAfter(ref.objects[refPage], "/Contents ");
    const int refResources = NumberAfter(ref.objects[refPage], "/Resources ");
    const int refLength = NumberAfter(ref.objects[refContents], "/Length ");
    if (!ref.objects.count(refPages) || !ref.objects.count(refPage) || !ref.objects.count(refContents) ||
        !ref.objects.count(refResources) || !ref.objects.count(refLength) || refPages != 1)
        return std::string();
    const std::string& resources = ref.objects[refResources];
    std::vector<int> refFonts;
    const std::size_t fontDict = resources.find("/Font <<");
    if (fontDict != std::string::npos) {
        const std::size_t close = resources.find(">>", fontDict);
        // The list of fonts ends at the first closing bracket pair; references behind it belong to
        // other resources.
        for (std::size_t at = resources.find(" 0 R", fontDict); at < close;
             at = resources.find(" 0 R", at + 4)) {
            std::size_t digits = at;
            while (IsDigit(resources[digits - 1]))
                --digits;
            refFonts.push_back(std::atoi(resources.c_str() + digits));
        }
    }
    bool anyText = false;
    for (const PageContent& page : pages)
        anyText = anyText || !page.texts.empty();
    // Pages name a single font, so the reference must hold exactly one if there is text on any
    // page and none otherwise.
    if (refFonts.size() != (anyText ? 1u : 0u))
        return std::string();

    // Object numbers as cairo hands them out: the page tree first, then for each page its page
    // object, resources, contents and the contents' length, the font when a page first uses it;
    // the font's parts, the information and the catalog when the document ends.
    struct PageNumbers {
        int page, resources, contents, length;
    };
    std::vector<PageNumbers> numbers;
    int next = 2, font = 0;
    for (const PageContent& page : pages) {
        // With two pages that both hold text, the first takes 2 to 5, the font 6 and the second 7
        // to 10.
        numbers.push_back({next, next + 1, next + 2, next + 3});
        next += 4;
        if (!page.texts.empty() && font == 0)
            font = next++;
    }
    std::map<int, int> renumber{{refPages, 1}};
    if (font != 0)
        renumber[refFonts[0]] = font;
    std::vector<int> copied;
    // The map yields the remaining objects by ascending reference number, so they keep their
    // relative order. The skipped page objects get no new number, which makes Renumbered fail if a
    // copied object still refers to them.
    for (const auto& [number, text] : ref.objects) {
        if (number == refPages || number == refPage || number == refContents || number == refLength ||
            number == refResources || number == ref.root || (font != 0 && number == refFonts[0]))
            continue;
        renumber[number] = next++;
    }
    renumber[ref.root] = next++;
    // Bytes are copied in file order, while the numbers above follow object order. Information and
    // catalog are held back, since they are written after the page tree.
    for (int number : ref.fileOrder)
        if (number != refPages && number != refPage && number != refContents && number != refLength &&
            number != refResources && number != ref.root && number != ref.info)
            copied.push_back(number);

    std::string out;
    std::size_t total = 0;
    // The 700 bytes are an allowance for each page's surrounding objects; the string can still
    // grow past it.
    for (const std::string& c : compressedContents)
        total += c.size() + 700;
    out.reserve(total + reference.size());
    out += "%PDF-1.5\n%\xb5\xed\xae\xfb\n";
    // Indexed by object number. Each entry has to be set right before its object is appended, or
    // the table at the end points to the wrong place.
    std::vector<std::size_t> offsets((std::size_t)next, 0);
    char buffer[128];
    std::string mediaBox = "[ 0 0 ";
    AppendNumber(mediaBox, doc.widthPt);
    mediaBox += ' ';
    AppendNumber(mediaBox, doc.heightPt);
    mediaBox += " ]";
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const PageNumbers& n = numbers[p];
        // A page's objects are written in a different order from their numbers, which is valid
        // because readers find them through the table.
        offsets[(std::size_t)n.contents] = out.size();
        std::snprintf(buffer, sizeof buffer,
                      "%d 0 obj\n<< /Length %d 0 R\n   /Filter /FlateDecode\n>>\nstream\n", n.contents,
                      n.length);
        out += buffer;
        out += compressedContents[p];
        out += "\nendstream\nendobj\n";
        offsets[(std::size_t)n.length] = out.size();
        std::snprintf(buffer, sizeof buffer, "%d 0 obj\n   %zu\nendobj\n", n.length,
                      compressedContents[p].size());
        out += buffer;
        // This must stay behind the two uses above, the bytes and their size.
        std::string().swap(compressedContents[p]); // in the file now
        offsets[(std::size_t)n.resources] = out.size();
        std::snprintf(buffer, sizeof buffer, "%d 0 obj\n<<\n", n.resources);
        out += buffer;
        // Defines the /a0 that Composer selects with its first colour; a page without lines and
        // texts never names it.
        if (!pages[p].lines.empty() || !pages[p].texts.empty())
            out += "   /ExtGState <<\n      /a0 << /CA 1 /ca 1 >>\n   >>\n";
        // The font's name must match the one EmitGlyph writes with Tf.
        if (!pages[p].texts.empty()) {
            std::snprintf(buffer, sizeof buffer, "   /Font <<\n      /f-0-0 %d 0 R\n   >>\n", font);
            out += buffer;
        }
        out += ">>\nendobj\n";
        offsets[(std::size_t)n.page] = out.size();
        std::snprintf(buffer, sizeof buffer,
                      "%d 0 obj\n<< /Type /Page %% %zu\n   /Parent 1 0 R\n   /MediaBox ", n.page, p + 1);
        out += buffer;
        out += mediaBox;
        std::snprintf(buffer, sizeof buffer, "\n   /Contents %d 0 R\n", n.contents);
        out += buffer;
        out +=
            "   /Group <<\n      /Type /Group\n      /S /Transparency\n      /I true\n      /CS /DeviceRGB\n"
            "   >>\n";
        std::snprintf(buffer, sizeof buffer, "   /Resources %d 0 R\n>>\nendobj\n", n.resources);
        out += buffer;
    }
    std::string object;
    for (int number : copied) {
        if (!Renumbered(ref.objects[number], renumber[number], renumber, object))
            return std::string();
        offsets[(std::size_t)renumber[number]] = out.size();
        out += object;
    }
    // The page tree has been number 1 from the start, so that pages could name it as their parent
    // before it was written.
    offsets[1] = out.size();
    out += "1 0 obj\n<< /Type /Pages\n   /Kids [ ";
    for (const PageNumbers& n : numbers) {
        out += std::to_string(n.page);
        out += " 0 R ";
    }
    out += "]\n   /Count " + std::to_string(pages.size()) + "\n>>\nendobj\n";
    for (int number : {ref.info, ref.root}) {
        if (!Renumbered(ref.objects[number], renumber[number], renumber, object))
            return std::string();
        offsets[(std::size_t)renumber[number]] = out.size();
        out += object;
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(next) + "\n0000000000 65535 f \n";
    for (int i = 1; i < next; ++i) {
        // Ten digits, five digits, the letter, the spaces and the newline make the 20 bytes that
        // the format demands, so the space before the newline is needed.
        std::snprintf(buffer, sizeof buffer, "%010zu 00000 n \n", offsets[(std::size_t)i]);
        out += buffer;
    }
    std::snprintf(buffer, sizeof buffer,
                  "trailer\n<< /Size %d\n   /Root %d 0 R\n   /Info %d 0 R\n>>\nstartxref\n%zu\n%%%%EOF\n",
                  next, renumber[ref.root], renumber[ref.info], xref);
    out += buffer;
    return out;
}

} // namespace afx_pdf
