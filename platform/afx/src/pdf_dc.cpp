#include "afx/pdf_dc.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fontconfig/fontconfig.h>
#include <string>
#include <vector>

#include "afx/source_date.h"
#include "atomicfile/atomic_file.h"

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
    }
    ~PdfBackend() override {
        if (m_surface != nullptr)
            AbortDoc();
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
        const double width = m_page.horzRes * 72.0 / m_page.dpiX,
                     height = m_page.vertRes * 72.0 / m_page.dpiY;
        m_surface = cairo_pdf_surface_create_for_stream(&Collect, &m_bytes, width, height);
        if (cairo_surface_status(m_surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(m_surface);
            m_surface = nullptr;
            return SP_ERROR;
        }
        if (info.lpszDocName != nullptr)
            cairo_pdf_surface_set_metadata(m_surface, CAIRO_PDF_METADATA_TITLE,
                                           CString(info.lpszDocName).ToUtf8().c_str());
        // Pages printed twice from the same sources are the same file when SOURCE_DATE_EPOCH is set.
        const std::string created = msnav::SourceDateEpochIso8601();
        if (!created.empty())
            cairo_pdf_surface_set_metadata(m_surface, CAIRO_PDF_METADATA_CREATE_DATE, created.c_str());
        m_cr = cairo_create(m_surface);
        m_fontSelected = false; // a new context has no font of ours yet
        cairo_scale(m_cr, 72.0 / m_page.dpiX, 72.0 / m_page.dpiY);
        cairo_set_source_rgb(m_cr, 0, 0, 0);
        cairo_set_line_width(m_cr, 1.0);
        return 1;
    }

    int StartPage() override {
        if (m_cr == nullptr || m_inPage)
            return SP_ERROR;
        m_inPage = true;
        return 1;
    }

    int EndPage() override {
        if (!m_inPage)
            return SP_ERROR;
        FlushText();
        cairo_show_page(m_cr);
        m_inPage = false;
        ++m_pages;
        return cairo_status(m_cr) == CAIRO_STATUS_SUCCESS ? 1 : SP_ERROR;
    }

    int EndDoc() override {
        if (m_surface == nullptr)
            return SP_ERROR;
        if (m_inPage)
            EndPage();
        cairo_destroy(m_cr);
        m_cr = nullptr;
        cairo_surface_finish(m_surface);
        const bool ok = cairo_surface_status(m_surface) == CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(m_surface);
        m_surface = nullptr;
        std::string error;
        const bool written = ok && atomicfile::WriteFile(m_path, m_bytes, error);
        m_bytes.clear();
        if (!written)
            return SP_ERROR;
        return 1;
    }

    int AbortDoc() override {
        if (m_surface == nullptr)
            return SP_ERROR;
        if (m_cr != nullptr)
            cairo_destroy(m_cr);
        m_cr = nullptr;
        cairo_surface_finish(m_surface);
        cairo_surface_destroy(m_surface);
        m_surface = nullptr;
        m_inPage = false;
        m_bytes.clear();
        DropText();
        return 1;
    }

    void Line(const POINT& from, const POINT& to) override {
        if (!m_inPage)
            return;
        FlushText(); // drawn in the order of the calls
        // A one-dot pen centred on the dots it covers.
        cairo_move_to(m_cr, from.x + 0.5, from.y + 0.5);
        cairo_line_to(m_cr, to.x + 0.5, to.y + 0.5);
        cairo_stroke(m_cr);
    }

    void Text(int x, int y, UINT align, const LOGFONT& font, const wchar_t* text, int count) override {
        if (!m_inPage || count <= 0)
            return;
        UseFont(font);
        // Plain ASCII, the text of every printed line, is drawn from the glyph cache: the glyphs and
        // clusters are the ones cairo_show_text would make, without converting, measuring and
        // shaping every line anew. Anything else takes cairo's own path.
        if (!AsciiGlyphs(text, count)) {
            FlushText();
            ShowText(x, y, align, CString(text, count).ToUtf8());
            return;
        }
        // The advance sum starts at 0, as the text extents do, so that alignment moves by the same amount.
        double advance = 0.0;
        for (int i = 0; i < count; ++i)
            advance += m_ascii[(unsigned char)text[i]].xAdvance;
        cairo_move_to(m_cr, Left(x, align, advance), Baseline(y, align));
        // cairo_show_text starts at the current point as cairo keeps it (in fixed point), not as given.
        double penX = 0.0, penY = 0.0;
        cairo_get_current_point(m_cr, &penX, &penY);
        for (int i = 0; i < count; ++i) {
            const CachedGlyph& glyph = m_ascii[(unsigned char)text[i]];
            m_utf8 += (char)text[i];
            m_glyphRun.push_back(cairo_glyph_t{glyph.index, penX, penY});
            m_clusters.push_back(cairo_text_cluster_t{1, 1});
            penX += glyph.xAdvance;
            penY += glyph.yAdvance;
        }
    }

private:
    // Draws the lines gathered since the last drawing call in one glyph run: the glyphs stand where
    // each line's own run would put them, and a page takes one text operation instead of one a line,
    // which is most of what the document's pages cost to write.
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

    // What SetFont reads of a logical font.
    struct FontKey {
        LONG height = 0, weight = 0;
        BYTE italic = 0, pitchAndFamily = 0;
        bool operator==(const FontKey&) const = default;
    };
    struct CachedGlyph {
        unsigned long index = 0;
        double xAdvance = 0.0, yAdvance = 0.0;
        bool known = false, usable = false;
    };

    // Selects the font on the page's context only when it differs from the one selected: selecting a
    // face, its options and its size for every line cost more than drawing the line.
    void UseFont(const LOGFONT& font) {
        const FontKey key{font.lfHeight, font.lfWeight, font.lfItalic, font.lfPitchAndFamily};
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
    bool AsciiGlyphs(const wchar_t* text, int count) {
        for (int i = 0; i < count; ++i) {
            if (text[i] <= 0 || text[i] >= 128)
                return false;
            CachedGlyph& glyph = m_ascii[(unsigned char)text[i]];
            if (!glyph.known)
                LookUpGlyph((char)text[i], glyph);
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
    std::string m_bytes; // the document so far
    AFX_PDF_PAGE m_page;
    cairo_surface_t* m_measureSurface = nullptr;
    cairo_t* m_measure = nullptr;
    cairo_surface_t* m_surface = nullptr;
    cairo_t* m_cr = nullptr;
    bool m_inPage = false;
    int m_pages = 0;
    FontKey m_font;
    bool m_fontSelected = false;
    cairo_font_extents_t m_fontExtents{};
    CachedGlyph m_ascii[128];
    std::string m_utf8;
    std::vector<cairo_glyph_t> m_glyphRun;
    std::vector<cairo_text_cluster_t> m_clusters;
};

} // namespace

HDC AfxCreatePdfDC(const CString& path, const AFX_PDF_PAGE& page) {
    if (path.IsEmpty())
        return nullptr;
    return AfxCreateDC(std::make_unique<PdfBackend>(path, page));
}
