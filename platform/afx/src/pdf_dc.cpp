#include "afx/pdf_dc.h"

#include <algorithm>
#include <atomic>
#include <cairo-pdf.h>
#include <cairo.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fontconfig/fontconfig.h>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "afx/source_date.h"
#include "atomicfile/atomic_file.h"
#include "pdf_text_pages.h"

namespace {

// cairo and fontconfig keep font caches for the life of the process. They are released at exit
// (registered when the library loads, so this runs before the leak checkers look) so that leak
// checks of programs that print report only real leaks. Releasing them twice is harmless.
void ReleaseFontCaches() {
    cairo_debug_reset_static_data();
    FcFini();
}
__attribute__((constructor)) void RegisterFontCacheRelease() {
    std::atexit(ReleaseFontCaches);
}

const char* FamilyOf(const LOGFONT& font) {
    const bool fixed =
        (font.lfPitchAndFamily & 0x03) == FIXED_PITCH || (font.lfPitchAndFamily & 0xF0) == FF_MODERN;
    return fixed ? "DejaVu Sans Mono" : "DejaVu Sans";
}

// Sets the font on a cairo context so that its character height (the size of its em) or its cell
// height matches the logical font's height, as the platform reads the sign of lfHeight.
void SetFont(cairo_t* cr, const LOGFONT& font) {
    cairo_select_font_face(cr, FamilyOf(font),
                           font.lfItalic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           font.lfWeight >= 600 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    double size = 12.0; // the default height, for lfHeight 0
    if (font.lfHeight < 0) {
        size = (double)-font.lfHeight;
    } else if (font.lfHeight > 0) {
        cairo_set_font_size(cr, 1.0);
        cairo_font_extents_t unit;
        cairo_font_extents(cr, &unit);
        const double cell = unit.ascent + unit.descent;
        size = cell > 0 ? (double)font.lfHeight / cell : (double)font.lfHeight;
    }
    cairo_set_font_size(cr, size);
}

// What SetFont reads of a logical font.
struct FontKey {
    LONG height = 0, weight = 0;
    BYTE italic = 0, pitchAndFamily = 0;
    bool operator==(const FontKey&) const = default;
};

FontKey KeyOf(const LOGFONT& font) {
    return FontKey{font.lfHeight, font.lfWeight, font.lfItalic, font.lfPitchAndFamily};
}

LOGFONT FontOf(const FontKey& key) {
    LOGFONT font{};
    font.lfHeight = key.height;
    font.lfWeight = key.weight;
    font.lfItalic = key.italic;
    font.lfPitchAndFamily = key.pitchAndFamily;
    return font;
}

// A drawing call kept until the document ends. Text is kept in UTF-8 in the document's pool.
struct DrawCall {
    bool isText = false;
    bool ascii = false; // every character in 1..127: drawn from the glyph cache
    int x = 0, y = 0, toX = 0, toY = 0;
    UINT align = 0;
    std::uint32_t font = 0;
    std::uint32_t start = 0, length = 0;
};

// The pages are kept as they are drawn and written when the document ends: composed directly when
// they are ruled text pages (afx_pdf), drawn through cairo otherwise, in the same bytes either way.
class PdfBackend : public CDCBackend {
public:
    PdfBackend(const CString& path, const AFX_PDF_PAGE& page)
        : m_path(AfxPathFromCString(path)), m_page(page) {
        if (m_page.dpiX <= 0)
            m_page.dpiX = 300;
        if (m_page.dpiY <= 0)
            m_page.dpiY = 300;
        m_measureSurface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
        m_measure = cairo_create(m_measureSurface);
        // Where cairo keeps a current point (in fixed point, on the page's scale) is read back here.
        m_pen = cairo_create(m_measureSurface);
        cairo_scale(m_pen, 72.0 / m_page.dpiX, 72.0 / m_page.dpiY);
        DropRecording();
    }
    ~PdfBackend() override {
        if (m_surface != nullptr)
            AbortDoc();
        cairo_destroy(m_pen);
        cairo_destroy(m_measure);
        cairo_surface_destroy(m_measureSurface);
    }

    int GetDeviceCaps(int nIndex) override {
        switch (nIndex) {
        case HORZRES:
            return m_page.horzRes;
        case VERTRES:
            return m_page.vertRes;
        case LOGPIXELSX:
            return m_page.dpiX;
        case LOGPIXELSY:
            return m_page.dpiY;
        case HORZSIZE:
            return (int)std::lround(m_page.horzRes * 25.4 / m_page.dpiX);
        case VERTSIZE:
            return (int)std::lround(m_page.vertRes * 25.4 / m_page.dpiY);
        default:
            return 0;
        }
    }

    TEXTMETRIC GetTextMetrics(const LOGFONT& font) override {
        SetFont(m_measure, font);
        cairo_font_extents_t extents;
        cairo_font_extents(m_measure, &extents);
        cairo_text_extents_t x;
        cairo_text_extents(m_measure, "x", &x);
        cairo_matrix_t matrix;
        cairo_get_font_matrix(m_measure, &matrix);
        TEXTMETRIC tm{};
        tm.tmAscent = (LONG)std::ceil(extents.ascent);
        tm.tmDescent = (LONG)std::ceil(extents.descent);
        tm.tmHeight = tm.tmAscent + tm.tmDescent;
        const LONG em = (LONG)std::lround(matrix.yy);
        tm.tmInternalLeading = tm.tmHeight > em ? tm.tmHeight - em : 0;
        tm.tmAveCharWidth = (LONG)std::lround(x.x_advance);
        tm.tmMaxCharWidth = (LONG)std::ceil(extents.max_x_advance);
        tm.tmWeight = font.lfWeight;
        tm.tmItalic = font.lfItalic;
        tm.tmPitchAndFamily = font.lfPitchAndFamily;
        tm.tmCharSet = font.lfCharSet;
        return tm;
    }

    int StartDoc(const DOCINFO& info) override {
        if (m_surface != nullptr)
            return SP_ERROR;
        // The pages are collected in memory and written through the atomic-file writer when the
        // document ends: no partial file ever sits at (or beside) the target under a name of its own.
        m_bytes.clear();
        if (!atomicfile::WhyNotWritable(m_path).empty())
            return SP_ERROR; // a document that cannot be written fails at its start, before any page
        m_title = info.lpszDocName != nullptr ? CString(info.lpszDocName).ToUtf8() : std::string();
        m_hasTitle = info.lpszDocName != nullptr;
        if (!CreateSurface())
            return SP_ERROR;
        DropRecording();
        return 1;
    }

    int StartPage() override {
        if (m_cr == nullptr || m_inPage)
            return SP_ERROR;
        m_inPage = true;
        m_pages.push_back(PageCalls{m_calls.size(), 0});
        m_contents.emplace_back();
        return 1;
    }

    int EndPage() override {
        if (!m_inPage)
            return SP_ERROR;
        m_pages.back().end = m_calls.size();
        m_inPage = false;
        return 1;
    }

    int EndDoc() override {
        if (m_surface == nullptr)
            return SP_ERROR;
        if (m_inPage)
            EndPage();
        std::string document;
        bool ok = m_page.writeTextPagesDirectly && ComposerMatchesCairo() && m_composable &&
                  !m_pages.empty() && ComposeDocument(document);
        if (!ok) {
            // Composing needs the reference cairo wrote on the surface; a surface left in another
            // state is made again.
            if (m_referenceWritten && !CreateSurface())
                return Abandon();
            ok = DrawThroughCairo(document);
        }
        DropRecording();
        std::string error;
        const bool written = ok && atomicfile::WriteFile(m_path, document, error);
        if (!written)
            return SP_ERROR;
        return 1;
    }

    int AbortDoc() override {
        if (m_surface == nullptr)
            return SP_ERROR;
        Abandon();
        return 1;
    }

    void Line(const POINT& from, const POINT& to) override {
        if (!m_inPage)
            return;
        DrawCall call;
        call.x = from.x;
        call.y = from.y;
        call.toX = to.x;
        call.toY = to.y;
        m_calls.push_back(call);
        afx_pdf::PageContent& content = m_contents.back();
        // A rule after text, a rule of no length or one that leaves the page is drawn by cairo.
        if (!content.texts.empty() || (from.x == to.x && from.y == to.y) || !OnPage(from.x, from.y) ||
            !OnPage(to.x, to.y))
            m_composable = false;
        // A one-dot pen centred on the dots it covers.
        content.lines.push_back({from.x + 0.5, from.y + 0.5, to.x + 0.5, to.y + 0.5});
    }

    void Text(int x, int y, UINT align, const LOGFONT& font, const wchar_t* text, int count) override {
        if (!m_inPage || count <= 0)
            return;
        DrawCall call;
        call.isText = true;
        call.x = x;
        call.y = y;
        call.align = align;
        call.font = FontIndex(KeyOf(font));
        call.start = (std::uint32_t)m_chars.size();
        call.ascii = true;
        for (int i = 0; i < count; ++i)
            call.ascii = call.ascii && text[i] > 0 && text[i] < 128;
        if (call.ascii) {
            for (int i = 0; i < count; ++i)
                m_chars += (char)text[i];
        } else {
            m_chars += CString(text, count).ToUtf8();
        }
        call.length = (std::uint32_t)(m_chars.size() - call.start);
        m_calls.push_back(call);
        if (m_composable)
            PlaceText(call, font);
    }

private:
    struct PageCalls {
        std::size_t begin = 0, end = 0;
    };
    struct CachedGlyph {
        unsigned long index = 0;
        double xAdvance = 0.0, yAdvance = 0.0;
        bool known = false, usable = false;
    };

    // The pages are composed as cairo 1.16 writes them; another cairo draws them itself.
    static bool ComposerMatchesCairo() { return cairo_version() == CAIRO_VERSION_ENCODE(1, 16, 0); }

    bool CreateSurface() {
        DropSurface();
        const double width = m_page.horzRes * 72.0 / m_page.dpiX,
                     height = m_page.vertRes * 72.0 / m_page.dpiY;
        m_bytes.clear();
        m_surface = cairo_pdf_surface_create_for_stream(&Collect, &m_bytes, width, height);
        if (cairo_surface_status(m_surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(m_surface);
            m_surface = nullptr;
            return false;
        }
        if (m_hasTitle)
            cairo_pdf_surface_set_metadata(m_surface, CAIRO_PDF_METADATA_TITLE, m_title.c_str());
        // Pages printed twice from the same sources are the same file when SOURCE_DATE_EPOCH is set.
        const std::string created = msnav::SourceDateEpochIso8601();
        if (!created.empty())
            cairo_pdf_surface_set_metadata(m_surface, CAIRO_PDF_METADATA_CREATE_DATE, created.c_str());
        m_cr = cairo_create(m_surface);
        m_fontSelected = false; // a new context has no font of ours yet
        cairo_scale(m_cr, 72.0 / m_page.dpiX, 72.0 / m_page.dpiY);
        cairo_set_source_rgb(m_cr, 0, 0, 0);
        cairo_set_line_width(m_cr, 1.0);
        m_referenceWritten = false;
        return true;
    }

    void DropSurface() {
        if (m_cr != nullptr)
            cairo_destroy(m_cr);
        m_cr = nullptr;
        if (m_surface != nullptr) {
            cairo_surface_finish(m_surface);
            cairo_surface_destroy(m_surface);
        }
        m_surface = nullptr;
        m_bytes.clear();
    }

    int Abandon() {
        DropSurface();
        m_inPage = false;
        DropRecording();
        DropText();
        return SP_ERROR;
    }

    void DropRecording() {
        m_calls.clear();
        m_pages.clear();
        m_contents.clear();
        m_chars.clear();
        m_fonts.clear();
        m_composable = true;
        m_textFont = -1;
        for (int& c : m_charOfGlyph)
            c = -1;
        m_glyphOwners.clear();
        m_firstUse.clear();
    }

    std::uint32_t FontIndex(const FontKey& key) {
        for (std::size_t i = 0; i < m_fonts.size(); ++i)
            if (m_fonts[i] == key)
                return (std::uint32_t)i;
        m_fonts.push_back(key);
        return (std::uint32_t)(m_fonts.size() - 1);
    }

    bool OnPage(double x, double y) const {
        return x >= 0 && y >= 0 && x <= m_page.horzRes && y <= m_page.vertRes;
    }

    // Where a composed line's glyphs stand, found as the drawing through cairo finds them; a line
    // that does not fit the composed pages (another font, characters outside printable ASCII or
    // without a glyph of their own, off the page) sends the document through cairo.
    void PlaceText(const DrawCall& call, const LOGFONT& font) {
        if (m_textFont < 0)
            m_textFont = (int)call.font;
        if ((int)call.font != m_textFont || !call.ascii) {
            m_composable = false;
            return;
        }
        UseFont(font);
        const char* text = m_chars.data() + call.start;
        double advance = 0.0;
        for (std::uint32_t i = 0; i < call.length; ++i) {
            const unsigned char c = (unsigned char)text[i];
            if (c < 0x20 || c > 0x7e || !CachedUsable(c) || !OwnGlyph(c)) {
                m_composable = false;
                return;
            }
            advance += m_ascii[c].xAdvance;
        }
        // cairo_show_text_glyphs starts at the current point as cairo keeps it (in fixed point).
        cairo_move_to(m_pen, Left(call.x, call.align, advance), Baseline(call.y, call.align));
        double penX = 0.0, penY = 0.0;
        cairo_get_current_point(m_pen, &penX, &penY);
        if (!GlyphsKept(penX, penY) || !GlyphsKept(penX + advance, penY)) {
            m_composable = false;
            return;
        }
        m_contents.back().texts.push_back({penX, penY, call.start, call.length});
    }

    // cairo leaves out glyphs whose origin lies beyond the page by more than ten times the font's
    // scale; a line that runs a little past the edge keeps all of them (with a point to spare here).
    bool GlyphsKept(double x, double y) {
        cairo_matrix_t scale;
        cairo_scaled_font_get_scale_matrix(cairo_get_scaled_font(m_cr), &scale);
        const double margin = 10 * std::max(std::fabs(scale.xx) + std::fabs(scale.xy),
                                            std::fabs(scale.yx) + std::fabs(scale.yy)) -
                              1;
        const double widthPt = m_page.horzRes * 72.0 / m_page.dpiX,
                     heightPt = m_page.vertRes * 72.0 / m_page.dpiY;
        cairo_user_to_device(m_pen, &x, &y);
        return x >= -margin && y >= -margin && x <= widthPt + margin && y <= heightPt + margin;
    }

    bool CachedUsable(unsigned char c) {
        CachedGlyph& glyph = m_ascii[c];
        if (!glyph.known)
            LookUpGlyph((char)c, glyph);
        return glyph.usable && glyph.index != 0;
    }

    // Each character drawn needs a glyph no other character shares, or cairo marks its text apart.
    bool OwnGlyph(unsigned char c) {
        if (m_charOfGlyph[c] >= 0)
            return true;
        const unsigned long index = m_ascii[c].index;
        for (const auto& [glyph, owner] : m_glyphOwners)
            if (glyph == index && owner != c)
                return false;
        m_glyphOwners.emplace_back(index, c);
        m_charOfGlyph[c] = (int)index;
        m_firstUse += (char)c;
        return true;
    }

    // The pages composed directly: the font's metrics as cairo keeps them, a one-page reference
    // document from cairo for the font and information objects, then every page's content stream.
    bool ComposeDocument(std::string& document) {
        afx_pdf::TextFont font;
        const std::string& used = m_firstUse;
        if (m_textFont >= 0) {
            UseFont(FontOf(m_fonts[(std::size_t)m_textFont]));
            cairo_scaled_font_t* scaled = cairo_get_scaled_font(m_cr);
            cairo_scaled_font_get_scale_matrix(scaled, &font.scale);
            // The font subsets measure glyphs on the face at a size of one, unhinted.
            cairo_matrix_t identity;
            cairo_matrix_init_identity(&identity);
            cairo_font_options_t* options = cairo_font_options_create();
            cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
            cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
            cairo_scaled_font_t* unit =
                cairo_scaled_font_create(cairo_get_font_face(m_cr), &identity, &identity, options);
            cairo_font_options_destroy(options);
            for (char c : used) {
                const CachedGlyph& glyph = m_ascii[(unsigned char)c];
                font.userAdvanceX[(unsigned char)c] = glyph.xAdvance;
                font.userAdvanceY[(unsigned char)c] = glyph.yAdvance;
                cairo_glyph_t g{glyph.index, 0.0, 0.0};
                cairo_text_extents_t extents;
                cairo_scaled_font_glyph_extents(unit, &g, 1, &extents);
                font.unitAdvance[(unsigned char)c] = extents.x_advance;
            }
            const bool fine = cairo_scaled_font_status(unit) == CAIRO_STATUS_SUCCESS;
            cairo_scaled_font_destroy(unit);
            if (!fine)
                return false;
        }
        afx_pdf::TextDocument doc;
        doc.widthPt = m_page.horzRes * 72.0 / m_page.dpiX;
        doc.heightPt = m_page.vertRes * 72.0 / m_page.dpiY;
        cairo_get_matrix(m_cr, &doc.ctm);
        doc.lineWidth = cairo_get_line_width(m_cr);
        doc.font = &font;
        doc.chars = &m_chars;

        // The reference: one page with every character the pages use, in the same font and in the
        // order of their first use (the order of the font's subset), all at the middle of the page (a
        // glyph off the page would be left out of the font).
        if (!used.empty()) {
            const double middleX = m_page.horzRes / 2.0, middleY = m_page.vertRes / 2.0;
            for (char c : used) {
                m_utf8 += c;
                m_glyphRun.push_back(cairo_glyph_t{m_ascii[(unsigned char)c].index, middleX, middleY});
                m_clusters.push_back(cairo_text_cluster_t{1, 1});
            }
            FlushText();
        }
        cairo_show_page(m_cr);
        cairo_destroy(m_cr);
        m_cr = nullptr;
        cairo_surface_finish(m_surface);
        m_referenceWritten = true;
        if (cairo_surface_status(m_surface) != CAIRO_STATUS_SUCCESS)
            return false;

        std::vector<std::string> compressed(m_contents.size());
        if (!ComposePages(doc, compressed))
            return false;
        document = afx_pdf::AssembleDocument(doc, m_contents, compressed, m_bytes);
        return !document.empty();
    }

    // Each page's content stream is composed and compressed on its own, so a few workers share the
    // pages (a long job's pages are most of its work); they read the document and write only their
    // pages' slots, and have ended when this returns.
    bool ComposePages(const afx_pdf::TextDocument& doc, std::vector<std::string>& compressed) const {
        constexpr std::size_t kPagesForWorkers = 32, kMostWorkers = 4;
        std::atomic<std::size_t> next{0};
        std::atomic<bool> failed{false};
        auto work = [&] {
            try {
                std::string content, scratch;
                for (std::size_t p; (p = next.fetch_add(1)) < m_contents.size() && !failed;) {
                    afx_pdf::ComposePage(doc, m_contents[p], content);
                    compressed[p] = afx_pdf::Deflate(content, scratch);
                    if (compressed[p].empty())
                        failed = true;
                }
            } catch (const std::bad_alloc&) {
                failed = true; // the document fails as a whole, as when cairo runs out of memory
            }
        };
        std::vector<std::thread> workers;
        const std::size_t wanted =
            m_contents.size() < kPagesForWorkers
                ? 1
                : std::min<std::size_t>(std::thread::hardware_concurrency(), kMostWorkers);
        try {
            while (workers.size() + 1 < wanted)
                workers.emplace_back(work);
        } catch (const std::system_error&) {
            // no more threads to be had: the ones started and this one share the pages
        }
        work();
        for (std::thread& worker : workers)
            worker.join();
        return !failed;
    }

    // Every call drawn through cairo, page by page, as they came.
    bool DrawThroughCairo(std::string& document) {
        m_fontSelected = false;
        for (const PageCalls& page : m_pages) {
            for (std::size_t i = page.begin; i < page.end; ++i) {
                const DrawCall& call = m_calls[i];
                if (call.isText)
                    DrawText(call);
                else
                    DrawLine(call);
            }
            FlushText();
            cairo_show_page(m_cr);
        }
        cairo_destroy(m_cr);
        m_cr = nullptr;
        cairo_surface_finish(m_surface);
        const bool ok = cairo_surface_status(m_surface) == CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(m_surface);
        m_surface = nullptr;
        document = std::move(m_bytes);
        m_bytes.clear();
        return ok;
    }

    void DrawLine(const DrawCall& call) {
        FlushText(); // drawn in the order of the calls
        cairo_move_to(m_cr, call.x + 0.5, call.y + 0.5);
        cairo_line_to(m_cr, call.toX + 0.5, call.toY + 0.5);
        cairo_stroke(m_cr);
    }

    void DrawText(const DrawCall& call) {
        UseFont(FontOf(m_fonts[call.font]));
        const char* text = m_chars.data() + call.start;
        const int count = (int)call.length;
        // Plain ASCII, the text of every printed line, is drawn from the glyph cache: the glyphs and
        // clusters are the ones cairo_show_text would make, without converting, measuring and
        // shaping every line anew. Anything else takes cairo's own path.
        if (!call.ascii || !AsciiGlyphs(text, count)) {
            FlushText();
            ShowText(call.x, call.y, call.align, std::string(text, (std::size_t)count));
            return;
        }
        // The advance sum starts at 0, as the text extents do, so that alignment moves by the same amount.
        double advance = 0.0;
        for (int i = 0; i < count; ++i)
            advance += m_ascii[(unsigned char)text[i]].xAdvance;
        cairo_move_to(m_cr, Left(call.x, call.align, advance), Baseline(call.y, call.align));
        // cairo_show_text starts at the current point as cairo keeps it (in fixed point), not as given.
        double penX = 0.0, penY = 0.0;
        cairo_get_current_point(m_cr, &penX, &penY);
        for (int i = 0; i < count; ++i) {
            const CachedGlyph& glyph = m_ascii[(unsigned char)text[i]];
            m_utf8 += text[i];
            m_glyphRun.push_back(cairo_glyph_t{glyph.index, penX, penY});
            m_clusters.push_back(cairo_text_cluster_t{1, 1});
            penX += glyph.xAdvance;
            penY += glyph.yAdvance;
        }
    }

    // Draws the lines gathered since the last drawing call in one glyph run: the glyphs stand where
    // each line's own run would put them, and a page takes one text operation instead of one a line.
    void FlushText() {
        if (m_glyphRun.empty())
            return;
        cairo_show_text_glyphs(m_cr, m_utf8.data(), (int)m_utf8.size(), m_glyphRun.data(),
                               (int)m_glyphRun.size(), m_clusters.data(), (int)m_clusters.size(),
                               (cairo_text_cluster_flags_t)0);
        DropText();
    }
    void DropText() {
        m_utf8.clear();
        m_glyphRun.clear();
        m_clusters.clear();
    }

    // Selects the font on the page's context only when it differs from the one selected: selecting a
    // face, its options and its size for every line cost more than drawing the line.
    void UseFont(const LOGFONT& font) {
        const FontKey key = KeyOf(font);
        if (m_fontSelected && key == m_font)
            return;
        FlushText(); // the lines gathered so far are in the font they were measured in
        SetFont(m_cr, font);
        cairo_font_extents(m_cr, &m_fontExtents);
        m_font = key;
        m_fontSelected = true;
        for (CachedGlyph& glyph : m_ascii)
            glyph = CachedGlyph{};
    }

    // Whether every character is ASCII with a glyph of its own in the cache (looked up on first use).
    bool AsciiGlyphs(const char* text, int count) {
        for (int i = 0; i < count; ++i) {
            if (text[i] <= 0)
                return false;
            CachedGlyph& glyph = m_ascii[(unsigned char)text[i]];
            if (!glyph.known)
                LookUpGlyph(text[i], glyph);
            if (!glyph.usable)
                return false;
        }
        return true;
    }

    void LookUpGlyph(char character, CachedGlyph& glyph) {
        glyph.known = true;
        cairo_scaled_font_t* font = cairo_get_scaled_font(m_cr);
        cairo_glyph_t* glyphs = nullptr;
        int count = 0;
        if (cairo_scaled_font_text_to_glyphs(font, 0.0, 0.0, &character, 1, &glyphs, &count, nullptr, nullptr,
                                             nullptr) == CAIRO_STATUS_SUCCESS &&
            count == 1) {
            // The advance of a glyph at the origin is the advance cairo adds after it in a run.
            cairo_text_extents_t extents;
            cairo_scaled_font_glyph_extents(font, glyphs, 1, &extents);
            glyph.index = glyphs[0].index;
            glyph.xAdvance = extents.x_advance;
            glyph.yAdvance = extents.y_advance;
            glyph.usable = true;
        }
        cairo_glyph_free(glyphs);
    }

    double Left(int x, UINT align, double advance) const {
        if ((align & TA_CENTER) == TA_CENTER)
            return x - advance / 2;
        if (align & TA_RIGHT)
            return x - advance;
        return x;
    }

    double Baseline(int y, UINT align) const {
        if ((align & TA_BASELINE) == TA_BASELINE)
            return y;
        if (align & TA_BOTTOM)
            return y - std::ceil(m_fontExtents.descent);
        return y + std::ceil(m_fontExtents.ascent); // TA_TOP: y is the top of the cell
    }

    void ShowText(int x, int y, UINT align, const std::string& utf8) {
        cairo_text_extents_t extents;
        cairo_text_extents(m_cr, utf8.c_str(), &extents);
        cairo_move_to(m_cr, Left(x, align, extents.x_advance), Baseline(y, align));
        cairo_show_text(m_cr, utf8.c_str());
    }

    static cairo_status_t Collect(void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
    }

    std::string m_path;
    std::string m_bytes; // what cairo has written of its document so far
    AFX_PDF_PAGE m_page;
    std::string m_title;
    bool m_hasTitle = false;
    cairo_surface_t* m_measureSurface = nullptr;
    cairo_t* m_measure = nullptr;
    cairo_t* m_pen = nullptr;
    cairo_surface_t* m_surface = nullptr;
    cairo_t* m_cr = nullptr;
    bool m_referenceWritten = false;
    bool m_inPage = false;
    FontKey m_font;
    bool m_fontSelected = false;
    cairo_font_extents_t m_fontExtents{};
    CachedGlyph m_ascii[128];
    std::string m_utf8;
    std::vector<cairo_glyph_t> m_glyphRun;
    std::vector<cairo_text_cluster_t> m_clusters;

    // The document as drawn so far.
    std::vector<DrawCall> m_calls;
    std::vector<PageCalls> m_pages;
    std::string m_chars;
    std::vector<FontKey> m_fonts;
    // The same pages in the form the composer takes, while they fit it.
    std::vector<afx_pdf::PageContent> m_contents;
    bool m_composable = true;
    int m_textFont = -1;
    int m_charOfGlyph[128];
    std::vector<std::pair<unsigned long, int>> m_glyphOwners;
    std::string m_firstUse; // the characters of the composed pages in the order they first appear
};

} // namespace

HDC AfxCreatePdfDC(const CString& path, const AFX_PDF_PAGE& page) {
    if (path.IsEmpty())
        return nullptr;
    return AfxCreateDC(std::make_unique<PdfBackend>(path, page));
}
