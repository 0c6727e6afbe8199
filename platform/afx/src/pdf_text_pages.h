// Ruled text pages written straight into PDF, in the very bytes cairo 1.16 (Debian 12's) writes for
// the same drawing; with another cairo the device draws through cairo (pdf_dc.cpp).
//
// cairo formats every glyph of a text run through its own printf and keeps, analyses and replays
// every page before it writes it; on a print job of thousands of pages of text that is most of the
// time the job takes. The pages a print job draws are simple (rules, then lines of ASCII text in one
// font), so their content streams are composed here the way cairo's PDF operators compose them, and
// the document's objects follow cairo's layout. The font (its subset, widths and character map) and
// the document information are not composed: they are copied from a one-page document cairo writes
// with the same font, the same characters and the same metadata. Whatever does not fit this shape
// is drawn through cairo instead (the caller decides; ComposePage refuses what it cannot match).
#pragma once

#include <cairo.h>
#include <cstdint>
#include <string>
#include <vector>

namespace afx_pdf {

// A rule from one dot's centre to another's, in user space (printer dots).
struct PageLine {
    double fromX = 0, fromY = 0, toX = 0, toY = 0;
};

// A line of text: its characters (printable ASCII) in the document's character pool, and where its
// first glyph stands in user space (the current point as cairo keeps it).
struct PageText {
    double penX = 0, penY = 0;
    std::uint32_t start = 0, length = 0;
};

// What a page draws: its rules first, then its lines of text.
struct PageContent {
    std::vector<PageLine> lines;
    std::vector<PageText> texts;
};

// The document's one text font as cairo measures it.
struct TextFont {
    cairo_matrix_t scale{};     // the scaled font's scale matrix (font matrix times the CTM)
    double userAdvanceX[128]{}; // each character's advance in user space
    double userAdvanceY[128]{};
    double unitAdvance[128]{}; // its advance at a size of one, as the font subsets keep it
};

struct TextDocument {
    double widthPt = 0, heightPt = 0;
    cairo_matrix_t ctm{};   // user space (dots) to points
    double lineWidth = 1.0; // in user space
    const TextFont* font = nullptr;
    const std::string* chars = nullptr;
};

// The content stream of one page, uncompressed, as cairo would write it.
void ComposePage(const TextDocument& doc, const PageContent& page, std::string& out);

// The whole file: the pages' compressed content streams, in cairo's object layout, with the font and
// information objects of `reference` (cairo's one-page document with the same font, characters and
// metadata). Each page's compressed stream is released once it is in the file. Empty when the
// reference cannot be read as expected.
std::string AssembleDocument(const TextDocument& doc, const std::vector<PageContent>& pages,
                             std::vector<std::string>& compressedContents, const std::string& reference);

// Compresses a content stream as cairo does (zlib at its default level); scratch is room reused from
// one call to the next.
std::string Deflate(const std::string& content, std::string& scratch);

} // namespace afx_pdf
