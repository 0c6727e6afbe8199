/*
 * Prints through device contexts and checks what comes out: a recorder that keeps the calls made
 * on it, a print host that stands in for the user and the printer, and a PDF context that writes
 * files. The recorder tests read the calls and context counts back from the shared recorder. The
 * PDF tests print into a freshly emptied folder, end the document, then read the file with the
 * poppler command-line tools or byte by byte. In the PDF tests the order is StartDoc, StartPage,
 * drawing, EndPage and EndDoc, and the file can be read only after EndDoc.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "afx/afx.h"
#include "afx/recording_dc.h"

namespace fs = std::filesystem;

namespace {

// Collects the command's standard output in blocks until end of file. The exit status and the
// error stream are not looked at: a tool that is not installed gives an empty text, and it is the
// caller's search in that text that fails. The command goes through the shell, so callers put file
// names in quotes.
std::string RunCommand(const std::string& command) {
    std::string out;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// Empties the folder before handing it out, so that a file left by an earlier run cannot satisfy a
// check that a file exists. Since the old content is removed, two tests must not share a name.
fs::path TempDir(const std::string& name) {
    fs::path dir = fs::path(MSNAV_BINARY_DIR) / "test-output" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// The print host outlives a single test, and hosts set here may capture a test's local variables
// by reference. Going back to the cancelling host in TearDown keeps a later test from calling into
// variables that are gone.
struct PrintHostReset : ::testing::Test {
    void TearDown() override { AfxSetPrintHost(AfxPrintCancelHost()); }
};

} // namespace

TEST(RecordingDC, KeepsEveryCallWithTheContextsState) {
    auto recorder = std::make_shared<CDCRecorder>();
    {
        // The inner scope ends the context's life before the counts and calls are read; the
        // recorder is held by a shared pointer and stays readable afterwards.
        CDC dc;
        ASSERT_TRUE(dc.Attach(AfxCreateRecordingDC(recorder)));
        EXPECT_FALSE(dc.Attach(AfxCreateRecordingDC(recorder))) << "one handle per object";
        EXPECT_EQ(dc.GetDeviceCaps(HORZRES), 2550);
        EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSY), 300);

        LOGFONT lf{};
        lf.lfHeight = -50;
        CFont font;
        ASSERT_TRUE(font.CreateFontIndirect(&lf));
        CFont* previous = dc.SelectObject(&font);
        ASSERT_NE(previous, nullptr) << "the context's default font";
        EXPECT_EQ(dc.SelectObject(&font), &font);
        // A font object without a handle is refused with a null result, and the earlier font stays
        // selected: the metrics below and the recorded font height still belong to the -50 font.
        CFont empty;
        EXPECT_EQ(dc.SelectObject(&empty), nullptr);
        TEXTMETRIC tm{};
        ASSERT_TRUE(dc.GetTextMetrics(&tm));
        // For a character height of 50 the recorder answers a cell of 60 (1.2 times) and an
        // average width of 30 (0.6 times), so layouts can be computed without a real font.
        EXPECT_EQ(tm.tmHeight, 60);
        EXPECT_EQ(tm.tmAveCharWidth, 30);

        EXPECT_GT(dc.StartDoc(L"job"), 0);
        EXPECT_GT(dc.StartPage(), 0);
        // MoveTo returns the position it leaves, which is the origin in a new context.
        // SetTextAlign below likewise returns the alignment it replaces.
        EXPECT_EQ(dc.MoveTo(10, 20), CPoint(0, 0));
        EXPECT_TRUE(dc.LineTo(30, 20));
        EXPECT_EQ(dc.SetTextAlign(TA_BOTTOM | TA_RIGHT), TA_LEFT | TA_TOP);
        EXPECT_TRUE(dc.TextOut(30, 20, CString(L"Page 1 of 1")));
        // The count limits the text: of six characters only "abc" is recorded.
        EXPECT_TRUE(dc.TextOut(5, 6, L"abcdef", 3));
        EXPECT_GT(dc.EndPage(), 0);
        EXPECT_GT(dc.EndDoc(), 0);
        dc.SelectObject(previous);
    } // the destructor releases the context
    // Two were created because the refused second Attach had already made its context; the
    // destructor deletes only the attached one.
    EXPECT_EQ(recorder->contextsCreated, 2);
    EXPECT_EQ(recorder->contextsDeleted, 1);

    auto lines = recorder->Calls(AFX_DC_CALL::LineTo);
    ASSERT_EQ(lines.size(), 1u);
    // A line is recorded with its starting point, taken from the MoveTo before it, so a reader of
    // the calls need not follow the pen.
    EXPECT_EQ(lines[0].fromX, 10);
    EXPECT_EQ(lines[0].fromY, 20);
    EXPECT_EQ(lines[0].x, 30);
    auto texts = recorder->Calls(AFX_DC_CALL::TextOut);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, L"Page 1 of 1");
    // Alignment and font height are stored with the text call itself, as they stood when it was
    // made.
    EXPECT_EQ(texts[0].align, TA_BOTTOM | TA_RIGHT);
    EXPECT_EQ(texts[0].fontHeight, -50);
    EXPECT_EQ(texts[1].text, L"abc");
    EXPECT_EQ(recorder->Calls(AFX_DC_CALL::StartDoc)[0].text, L"job");
}

// Failures are switched on in the recorder while the context is in use, so one context can go
// through a refused document, a good one and a refused page.
TEST(RecordingDC, FailsTheDocumentOrAPageOnRequest) {
    auto recorder = std::make_shared<CDCRecorder>();
    recorder->failStartDoc = true;
    CDC dc;
    ASSERT_TRUE(dc.Attach(AfxCreateRecordingDC(recorder)));
    EXPECT_LE(dc.StartDoc(L"job"), 0);
    recorder->failStartDoc = false;
    // Counted from zero: with 1 the first StartPage succeeds and the second fails.
    recorder->failStartPage = 1;
    EXPECT_GT(dc.StartDoc(L"job"), 0);
    EXPECT_GT(dc.StartPage(), 0);
    EXPECT_GT(dc.EndPage(), 0);
    EXPECT_LE(dc.StartPage(), 0);
    EXPECT_TRUE(dc.DeleteDC());
    // The first DeleteDC detaches the handle, so the second has nothing to delete and says so.
    EXPECT_FALSE(dc.DeleteDC());
    EXPECT_EQ(dc.GetDeviceCaps(HORZRES), 0) << "no context, no answers";
    EXPECT_LE(dc.StartDoc(L"job"), 0);
}

TEST_F(PrintHostReset, WithoutAHostEveryDialogIsCancelled) {
    CPrintDialog dialog(FALSE);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.GetPrinterDC(), nullptr);
}

TEST_F(PrintHostReset, TheHostSeesTheDialogAndSuppliesThePrintersContext) {
    auto recorder = std::make_shared<CDCRecorder>();
    CFrameWnd frame;
    ASSERT_TRUE(frame.Create(nullptr, L"main"));
    PRINTDLG shown{};
    int shows = 0;
    // The host is a pair of functions. The first is shown the dialog's settings, and its result
    // decides between IDOK and IDCANCEL; the second makes the printer's context when one is
    // wanted.
    AfxSetPrintHost({[&](const PRINTDLG& pd) {
                         shown = pd;
                         ++shows;
                         return true;
                     },
                     [recorder] { return AfxCreateRecordingDC(recorder); }});

    CPrintDialog dialog(FALSE, PD_ALLPAGES | PD_NOPAGENUMS, &frame);
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(shown.hwndOwner, frame.GetSafeHwnd());
    // The mask picks three flags: PD_NOPAGENUMS came from the caller, PD_RETURNDC was added by the
    // dialog, and PD_PRINTSETUP must be absent for an ordinary print dialog.
    EXPECT_EQ(shown.Flags & (PD_NOPAGENUMS | PD_RETURNDC | PD_PRINTSETUP), PD_NOPAGENUMS | PD_RETURNDC);
    HDC hdc = dialog.GetPrinterDC();
    ASSERT_NE(hdc, nullptr);
    // The context belongs to whoever asked for it and must be deleted by the caller; the balance
    // of the counts below depends on it.
    EXPECT_TRUE(DeleteDC(hdc));

    CPrintDialog setup(TRUE);
    ASSERT_EQ(setup.DoModal(), IDOK);
    EXPECT_NE(shown.Flags & PD_PRINTSETUP, 0u);
    EXPECT_EQ(setup.GetPrinterDC(), nullptr) << "a print-setup dialog returns no context";
    // A setup dialog has no context until this call makes one; from then on GetPrinterDC returns
    // the same handle, so it is deleted once and not once per getter.
    HDC created = setup.CreatePrinterDC();
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(setup.GetPrinterDC(), created);
    DeleteDC(created);
    EXPECT_EQ(recorder->contextsCreated, recorder->contextsDeleted);

    // This host could supply a context, but the refusal comes first: a cancelled dialog must not
    // leave one behind.
    AfxSetPrintHost(
        {[](const PRINTDLG&) { return false; }, [recorder] { return AfxCreateRecordingDC(recorder); }});
    CPrintDialog cancelled(FALSE);
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    EXPECT_EQ(cancelled.GetPrinterDC(), nullptr);
}

TEST(PdfDC, RendersPagesInPrinterDotsWithTheFixedPitchFace) {
    const fs::path dir = TempDir("pdf-dc");
    const fs::path file = dir / "out.pdf";
    AFX_PDF_PAGE page; // A4 at 300 dots per inch
    CDC dc;
    ASSERT_TRUE(dc.Attach(AfxCreatePdfDC(CString(file.c_str()), page)));
    // A4 is 210 by 297 mm: 210 / 25.4 * 300 = 2480.3 and 297 / 25.4 * 300 = 3507.9, rounded to
    // whole dots.
    EXPECT_EQ(dc.GetDeviceCaps(HORZRES), 2480);
    EXPECT_EQ(dc.GetDeviceCaps(VERTRES), 3508);
    EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSX), 300);

    LOGFONT lf{};
    GetObject(GetStockObject(ANSI_FIXED_FONT), (int)sizeof lf, &lf);
    // A negative height asks for the character height rather than the cell height, and a zero
    // width lets the width follow from the face. The stock font's own width would otherwise
    // stretch or squeeze the glyphs.
    lf.lfHeight = -50;
    lf.lfWidth = 0;
    CFont font;
    ASSERT_TRUE(font.CreateFontIndirect(&lf));
    CFont* old = dc.SelectObject(&font);
    TEXTMETRIC tm{};
    ASSERT_TRUE(dc.GetTextMetrics(&tm));
    // DejaVu Sans Mono: a cell a little larger than the character height; advance 0.6 em.
    EXPECT_GE(tm.tmHeight, 55);
    EXPECT_LE(tm.tmHeight, 65);
    EXPECT_EQ(tm.tmAveCharWidth, 30);

    ASSERT_GT(dc.StartDoc(L"Test document"), 0);
    EXPECT_FALSE(fs::exists(file)) << "the file appears when the document ends";
    for (int p = 1; p <= 2; ++p) {
        ASSERT_GT(dc.StartPage(), 0);
        dc.MoveTo(300, 150);
        dc.LineTo(2330, 150);
        // With this alignment the given point is the lower right corner of the text, so the page
        // number ends where the rule ends and stands on it.
        dc.SetTextAlign(TA_BOTTOM | TA_RIGHT);
        CString number;
        number.Format(L"Page %d of %d", p, 2);
        dc.TextOut(2330, 150, number);
        dc.SetTextAlign(TA_BOTTOM | TA_LEFT);
        dc.TextOut(360, 225, CString(L"|__MS3 precursor 300.10"));
        ASSERT_GT(dc.EndPage(), 0);
    }
    ASSERT_GT(dc.EndDoc(), 0);
    dc.SelectObject(old);
    dc.DeleteDC();
    ASSERT_TRUE(fs::exists(file));

    // The trailing "-" sends the text to standard output, where RunCommand can collect it.
    const std::string text = RunCommand("pdftotext -layout '" + file.string() + "' -");
    EXPECT_NE(text.find("Page 1 of 2"), std::string::npos) << text;
    EXPECT_NE(text.find("Page 2 of 2"), std::string::npos) << text;
    EXPECT_NE(text.find("|__MS3 precursor 300.10"), std::string::npos) << text;
    const std::string info = RunCommand("pdfinfo '" + file.string() + "'");
    // The line break in the pattern ends the number, so 20 or more pages would not pass for 2.
    EXPECT_TRUE(std::regex_search(info, std::regex("Pages:\\s+2\n"))) << info;
    EXPECT_NE(info.find("Test document"), std::string::npos) << info;
    // 2480 dots at 300 per inch are 2480 * 72 / 300 = 595.2 points.
    EXPECT_NE(info.find("595.2"), std::string::npos) << "A4 width in points: " << info;
    EXPECT_NE(RunCommand("pdffonts '" + file.string() + "'").find("DejaVuSansMono"), std::string::npos);
}

TEST(PdfDC, AnUnwritablePathFailsTheDocumentAndAnAbandonedJobLeavesNoFile) {
    CDC unwritable;
    // Making the context does not touch the path, so Attach succeeds and the bad folder shows only
    // at StartDoc. An empty path is refused at once, with a null handle.
    ASSERT_TRUE(unwritable.Attach(AfxCreatePdfDC(CString(L"/nonexistent-folder/out.pdf"))));
    EXPECT_LE(unwritable.StartDoc(L"job"), 0);
    EXPECT_EQ(AfxCreatePdfDC(CString()), nullptr);

    const fs::path file = TempDir("pdf-abandoned") / "out.pdf";
    {
        CDC dc;
        ASSERT_TRUE(dc.Attach(AfxCreatePdfDC(CString(file.c_str()))));
        ASSERT_GT(dc.StartDoc(L"job"), 0);
        ASSERT_GT(dc.StartPage(), 0);
        dc.TextOut(100, 100, CString(L"never printed"));
    } // released without EndDoc
    // The whole folder is checked and not just out.pdf, so an unfinished file under another name
    // would be noticed too.
    EXPECT_TRUE(fs::is_empty(file.parent_path()));
}

// Lines are drawn from a cache of the current font's glyphs; a change of font must change the glyphs
// and advances with it. Right-aligned words end at the given x in every font, fonts taken in turn and
// taken again, and a line with characters outside ASCII (drawn by the library's own text path) keeps
// them.
TEST(PdfDC, RightAlignedTextEndsAtItsPointInEveryFontTakenInTurn) {
    const fs::path file = TempDir("pdf-fonts") / "out.pdf";
    CDC dc;
    ASSERT_TRUE(dc.Attach(AfxCreatePdfDC(CString(file.c_str()))));
    LOGFONT base{};
    GetObject(GetStockObject(ANSI_FIXED_FONT), (int)sizeof base, &base);
    struct Case {
        LONG height;
        LONG weight;
    };
    // The last case repeats the first after two other fonts, so glyphs or advances left over from
    // the bold or the larger font would move its right edge.
    const Case cases[] = {{-50, FW_NORMAL}, {-90, FW_NORMAL}, {-50, FW_BOLD}, {-50, FW_NORMAL}};
    ASSERT_GT(dc.StartDoc(L"fonts"), 0);
    ASSERT_GT(dc.StartPage(), 0);
    int y = 300;
    // A selected font must stay alive while the context uses it. Holding the fonts by pointer also
    // keeps their addresses fixed when the vector grows.
    std::vector<std::unique_ptr<CFont>> fonts;
    for (const Case& c : cases) {
        LOGFONT lf = base;
        lf.lfHeight = c.height;
        lf.lfWidth = 0;
        lf.lfWeight = c.weight;
        fonts.push_back(std::make_unique<CFont>());
        ASSERT_TRUE(fonts.back()->CreateFontIndirect(&lf));
        dc.SelectObject(fonts.back().get());
        dc.SetTextAlign(TA_BOTTOM | TA_RIGHT);
        dc.TextOut(2000, y, CString(L"WWWW"));
        y += 150;
    }
    dc.SetTextAlign(TA_BOTTOM | TA_LEFT);
    dc.TextOut(300, y, CString(L"r\u00e9sum\u00e9 \u00b10.5"));
    ASSERT_GT(dc.EndPage(), 0);
    ASSERT_GT(dc.EndDoc(), 0);
    dc.DeleteDC();

    const std::string boxes = RunCommand("pdftotext -bbox '" + file.string() + "' -");
    // Captures the right edge of a box whose word is exactly WWWW; the part before the closing
    // bracket skips the attributes that follow xMax.
    const std::regex word("xMax=\"([0-9.]+)\"[^>]*>WWWW<");
    int seen = 0;
    for (auto it = std::sregex_iterator(boxes.begin(), boxes.end(), word); it != std::sregex_iterator();
         ++it) {
        // The tool reports points: x 2000 at 300 dots per inch is 2000 * 72 / 300 = 480.
        EXPECT_NEAR(std::stod((*it)[1]), 2000 * 72.0 / 300, 0.5) << "word " << seen << "\n" << boxes;
        ++seen;
    }
    // Without this count the loop would pass when no word was found at all.
    EXPECT_EQ(seen, 4) << boxes;
    const std::string text = RunCommand("pdftotext '" + file.string() + "' -");
    EXPECT_NE(text.find("r\u00e9sum\u00e9 \u00b10.5"), std::string::npos) << text;
}

namespace {

// A document to print: pages of rules and lines of text, each line in one of the fonts.
struct DocCall {
    // Chooses which of the other fields count: a rule runs from x, y to toX, toY, while text uses
    // x, y, align, font and text.
    bool rule = false;
    int x = 0, y = 0, toX = 0, toY = 0;
    UINT align = TA_BOTTOM | TA_LEFT;
    // Index into the fonts PrintDocument makes: 0 is normal, 1 is bold.
    int font = 0;
    std::wstring text;
};
// The values are given by position, so here and in Line they must follow the order of DocCall's
// fields.
DocCall Rule(int x, int y, int toX, int toY) {
    return DocCall{true, x, y, toX, toY, 0, 0, L""};
}
DocCall Line(int x, int y, std::wstring text, UINT align = TA_BOTTOM | TA_LEFT, int font = 0) {
    return DocCall{false, x, y, 0, 0, align, font, std::move(text)};
}
using DocPage = std::vector<DocCall>;

// The file's bytes, or "" when printing failed.
std::string PrintDocument(const fs::path& file, const std::vector<DocPage>& pages, LONG height, bool direct) {
    AFX_PDF_PAGE page;
    // Asks for the direct way of writing pages, or turns it off so that cairo draws them all.
    // Nothing else differs between the two runs a test compares.
    page.writeTextPagesDirectly = direct;
    CDC dc;
    if (!dc.Attach(AfxCreatePdfDC(CString(file.c_str()), page)))
        return "";
    LOGFONT base{};
    GetObject(GetStockObject(ANSI_FIXED_FONT), (int)sizeof base, &base);
    std::vector<std::unique_ptr<CFont>> fonts;
    // The order of the weights gives DocCall::font its meaning.
    for (LONG weight : {FW_NORMAL, FW_BOLD}) {
        LOGFONT lf = base;
        lf.lfHeight = height;
        lf.lfWidth = 0;
        lf.lfWeight = weight;
        fonts.push_back(std::make_unique<CFont>());
        fonts.back()->CreateFontIndirect(&lf);
    }
    CFont* old = dc.SelectObject(fonts[0].get());
    if (dc.StartDoc(L"MSn Experiment Summary") <= 0)
        return "";
    for (const DocPage& calls : pages) {
        dc.StartPage();
        for (const DocCall& call : calls) {
            if (call.rule) {
                dc.MoveTo(call.x, call.y);
                dc.LineTo(call.toX, call.toY);
                continue;
            }
            dc.SelectObject(fonts[(size_t)call.font].get());
            dc.SetTextAlign(call.align);
            dc.TextOut(call.x, call.y, call.text.c_str(), (int)call.text.size());
        }
        dc.EndPage();
    }
    // The file is complete only once EndDoc has succeeded, so it is opened after this, and its
    // bytes are used only when the document ended well.
    const bool ended = dc.EndDoc() > 0;
    dc.SelectObject(old);
    dc.DeleteDC();
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (!ended || in == nullptr)
        return "";
    std::string bytes;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
        bytes.append(buffer, n);
    std::fclose(in);
    return bytes;
}

// A page as the tree's printout makes it: rules at the top and bottom, the page number on the top
// rule, then lines of text down the page.
DocPage RuledPage(int number, std::vector<std::wstring> lines) {
    DocPage page = {Rule(300, 150, 2330, 150), Rule(300, 3352, 2330, 3352),
                    Line(2330, 150, L"Page " + std::to_wstring(number) + L" of 2", TA_BOTTOM | TA_RIGHT)};
    // Lines go down the page in steps of 62 dots: 225, 287, 349 and so on.
    int y = 225;
    for (std::wstring& line : lines) {
        page.push_back(Line(362, y, std::move(line)));
        y += 62;
    }
    return page;
}

} // namespace

// Pages of rules and ASCII lines in one font are written without cairo's drawing; every document,
// written that way or not, has the bytes cairo gives it: escapes, lines about cairo's wrapping column,
// a line longer than its glyph buffer, lines running past the page's edge, every alignment, pages with
// only text, only rules, nothing or blanks, and the shapes drawn through cairo instead (text before a rule,
// two fonts, accents, a line far off the page, no pages at all).
TEST(PdfDC, EveryDocumentHasTheBytesCairoGivesIt) {
    const char* previousEpoch = std::getenv("SOURCE_DATE_EPOCH");
    // Copied because the pointer from getenv need not survive the setenv below. The pointer itself
    // is later compared with null only, which tells an unset variable from an empty one.
    const std::string savedEpoch = previousEpoch != nullptr ? previousEpoch : "";
    setenv("SOURCE_DATE_EPOCH", "1700000000", 1); // the same creation date for both files
    // 9 + 230 + 6 = 245 characters. At height -8 a character is about 4.8 dots wide, so the line
    // takes some 1180 dots and still fits on the page from x 362; at -52 it would run far past the
    // edge.
    const std::wstring longLine = L"|  |  |__" + std::wstring(230, L'x') + L" (1-2)";
    struct Case {
        const char* name;
        LONG fontHeight;
        std::vector<DocPage> pages;
    };
    const Case cases[] = {
        {"ruled text pages",
         -52,
         {RuledPage(1, {L"run.mzML", L"Monday, January 04, 2027", L"MS2 precursor 350.05",
                        L"|__Average spectrum MS3 350.05,164.10 (175086-175106)",
                        L"a \\ back(slash) and (parens)", L"~`!@#$%^&*_+-={}[]|:;\"'<>,.?/",
                        std::wstring(68, L'a'), std::wstring(69, L'b'), std::wstring(70, L'c')}),
          RuledPage(2, {L"|  |  |__Average spectrum MS4 1020.69,1006.17,990.52 (135124-135144)", L"z"})}},
        {"a line longer than a glyph run and the wrapping column",
         -8,
         {RuledPage(1, {longLine, L"(" + longLine + L")"})}},
        {"alignments",
         -52,
         {{Line(1240, 400, L"centred", TA_CENTER | TA_TOP), Line(1240, 500, L"top left", TA_TOP),
           Line(1240, 600, L"baseline", TA_BASELINE), Line(2330, 700, L"right", TA_BOTTOM | TA_RIGHT),
           Line(2300, 800, L"past the right edge")}}},
        {"text, rules, nothing or blanks on a page",
         -52,
         {{Line(300, 300, L"only text")},
          {Rule(300, 300, 2000, 300), Rule(300, 300, 300, 2000)},
          {},
          {Line(300, 300, L"   ")}}},
        {"text before a rule", -52, {{Line(300, 300, L"text"), Rule(300, 400, 2000, 400)}}},
        {"two fonts", -52, {{Line(300, 300, L"plain"), Line(300, 400, L"bold", TA_BOTTOM | TA_LEFT, 1)}}},
        {"accents", -52, {RuledPage(1, {L"r\u00e9sum\u00e9 \u00b10.5"})}},
        {"far off the page", -52, {{Line(300, 300, L"on the page"), Line(9000, 300, L"off it")}}},
        {"no pages", -52, {}},
    };
    const fs::path dir = TempDir("pdf-direct");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string direct = PrintDocument(dir / "direct.pdf", c.pages, c.fontHeight, true);
        const std::string drawn = PrintDocument(dir / "drawn.pdf", c.pages, c.fontHeight, false);
        // Printing returns an empty text on failure, and two failures would compare equal. With
        // this one known to have bytes, a failed direct run shows up as a difference.
        ASSERT_FALSE(drawn.empty());
        // Compared as a plain truth value, so that a failure prints the two sizes and not the
        // contents of both files.
        EXPECT_TRUE(direct == drawn) << "the files differ: " << direct.size() << " and " << drawn.size()
                                     << " bytes";
    }
    if (previousEpoch != nullptr)
        setenv("SOURCE_DATE_EPOCH", savedEpoch.c_str(), 1);
    else
        unsetenv("SOURCE_DATE_EPOCH");
}
