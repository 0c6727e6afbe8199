/*
 * Runs PrintTree of a SummaryEngine over a hand-built tree and checks what reaches the dialog and
 * the printer. The fixture installs a print host with two callbacks: one answers for the dialog
 * and keeps the PRINTDLG it got, the other hands out a device context that logs its calls into a
 * shared recorder. A test sets metrics or failure switches on the recorder, calls Print, then
 * reads the log, split by page and by kind of call. The host outlives a single test, so it is
 * replaced at the end of each. The last test prints to a PDF instead and reads its text back.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "HandTree.h"
#include "afx/recording_dc.h"

using tree_test::FixedClock;
using tree_test::HandTree;
using tree_test::kExampleLines;
using tree_test::SummaryEngine;

namespace {

const CString kDateLine = L"Monday, March 03, 2008";

// The calls between each StartPage and its EndPage.
std::vector<std::vector<AFX_DC_CALL>> Pages(const CDCRecorder& recorder) {
    // A page opens at the StartPage call itself, whether or not that call succeeded, so a page
    // that failed to start still counts as an entry here.
    std::vector<std::vector<AFX_DC_CALL>> pages;
    bool inPage = false;
    for (const AFX_DC_CALL& call : recorder.calls) {
        if (call.kind == AFX_DC_CALL::StartPage) {
            pages.emplace_back();
            inPage = true;
        } else if (call.kind == AFX_DC_CALL::EndPage) {
            inPage = false;
        } else if (inPage) {
            // Calls outside a page, such as StartDoc or the first font selection, are dropped.
            pages.back().push_back(call);
        }
    }
    return pages;
}

// Keeps the recorded order, so index 0 of a page's TextOut calls is the page number and the text
// lines follow from index 1.
std::vector<AFX_DC_CALL> Of(const std::vector<AFX_DC_CALL>& calls, AFX_DC_CALL::Kind kind) {
    std::vector<AFX_DC_CALL> found;
    for (const AFX_DC_CALL& call : calls)
        if (call.kind == kind)
            found.push_back(call);
    return found;
}

// The lines of the example's printed text: title, date, empty line, tree lines, the empty line
// after the final line break.
std::vector<CString> ExampleTextLines(const CString& title) {
    std::vector<CString> lines{title, kDateLine, L""};
    CString rest = kExampleLines;
    // Cuts at each CR LF and skips both characters. The example ends with a line break, so nothing
    // is left in rest after the loop and the closing empty line has to be added by hand. That
    // makes 3 heading lines, 9 tree lines and 1 empty line, 13 in all.
    for (int at = rest.Find(L"\r\n"); at >= 0; at = rest.Find(L"\r\n")) {
        lines.push_back(rest.Left(at));
        rest = rest.Mid(at + 2);
    }
    lines.push_back(L"");
    return lines;
}

// The member order matters: the engine points at the tree inside hand and the clock refers to the
// engine, so each must be built after, and destroyed before, what it uses.
struct PrintFixture : ::testing::Test {
    HandTree hand;
    SummaryEngine engine{&hand.tree};
    FixedClock clock{engine};
    std::shared_ptr<CDCRecorder> recorder = std::make_shared<CDCRecorder>();
    // The answer of the dialog callback; false stands for a cancelled dialog.
    bool confirm = true;
    int dialogsShown = 0;
    PRINTDLG shown{};
    // Runs inside the dialog callback, while PrintTree is still under way, so a test can look at
    // windows that are gone once the call returns.
    std::function<void()> whileShown;

    void SetUp() override {
        hand.BuildExample(true);
        // The callbacks capture this and read the members when they are called, so a test may
        // change confirm or put a new recorder in place after SetUp and the next Print uses it.
        AfxSetPrintHost({[this](const PRINTDLG& pd) {
                             ++dialogsShown;
                             shown = pd;
                             if (whileShown)
                                 whileShown();
                             return confirm;
                         },
                         [this] { return AfxCreateRecordingDC(recorder); }});
    }
    // The installed callbacks point into this fixture, so they must be replaced before it is
    // destroyed, or a later print would call into a dead object.
    void TearDown() override { AfxSetPrintHost(AfxPrintCancelHost()); }
    void Print(const CString& title = L"Run 1") { engine.PrintTree(&hand.frame, title); }
    // Everything the printer got was released, and the font in use at the end is the default one.
    void ExpectContextReleasedWithItsFont() {
        EXPECT_EQ(recorder->contextsCreated, 1);
        EXPECT_EQ(recorder->contextsDeleted, 1);
        auto fonts = recorder->Calls(AFX_DC_CALL::SelectFont);
        // One selection puts the print font in, the second puts the former font back. The
        // assertion guards the index below; on failure it leaves only this helper, not the calling
        // test.
        ASSERT_EQ(fonts.size(), 2u);
        EXPECT_EQ(fonts[1].text, L"System") << "the previous font is selected back";
    }
};

} // namespace

TEST_F(PrintFixture, TheHiddenEditControlHoldsTheTitledTextWhileTheDialogIsShown) {
    CString text;
    DWORD style = 0;
    RECT rect{};
    // Starts as true, and the other values start empty or zero, so the checks below fail if the
    // callback never ran or left early.
    bool visible = true;
    int lines = 0;
    whileShown = [&] {
        // The cast gives null both when no child has this id and when the child is not an edit
        // control.
        auto* edit = dynamic_cast<CEdit*>(hand.frame.GetDlgItem(20000));
        ASSERT_NE(edit, nullptr);
        edit->GetWindowText(text);
        style = edit->GetStyle();
        rect = edit->GetCreateRect();
        visible = edit->IsWindowVisible();
        lines = edit->GetLineCount();
    };
    Print(L"Run 1");
    EXPECT_EQ(dialogsShown, 1);
    EXPECT_EQ(text, CString(L"Run 1\r\n") + kDateLine + L"\r\n\r\n" + kExampleLines);
    EXPECT_EQ(style, ES_MULTILINE | WS_DISABLED | WS_HSCROLL | WS_VSCROLL | WS_CHILD);
    EXPECT_FALSE(visible);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 100);
    EXPECT_EQ(rect.bottom, 100);
    // Title, date, empty line, nine tree lines, and the empty line after the last line break.
    EXPECT_EQ(lines, 13);
    EXPECT_EQ(hand.frame.GetDlgItem(20000), nullptr) << "destroyed when the call returns";

    EXPECT_EQ(shown.hwndOwner, hand.frame.GetSafeHwnd());
    EXPECT_EQ(shown.Flags, PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE |
                               PD_NOSELECTION | PD_RETURNDC);
}

TEST_F(PrintFixture, OnePageLaysOutRulesPageNumberAndLines) {
    // US letter at 300 dots per inch: U = 3300 - 375 = 2925, character height 2925 / 60 = 48,
    // line height 57 and character width 28 (the recorder's metrics), 2925 / 57 = 51 lines a page.
    Print(L"Run 1");
    auto docs = recorder->Calls(AFX_DC_CALL::StartDoc);
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0].text, L"MSn Experiment Summary");
    auto fonts = recorder->Calls(AFX_DC_CALL::SelectFont);
    ASSERT_GE(fonts.size(), 1u);
    // A negative LOGFONT height asks for a character height of 48, without internal leading; a
    // positive one would mean the cell height.
    EXPECT_EQ(fonts[0].fontHeight, -48);
    EXPECT_EQ(fonts[0].fontWidth, 0);
    EXPECT_EQ(fonts[0].text, L"Courier") << "the stock fixed-pitch font's face";

    auto pages = Pages(*recorder);
    ASSERT_EQ(pages.size(), 1u);
    auto rules = Of(pages[0], AFX_DC_CALL::LineTo);
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(std::vector<int>({rules[0].fromX, rules[0].fromY, rules[0].x, rules[0].y}),
              std::vector<int>({300, 150, 2400, 150}));
    EXPECT_EQ(std::vector<int>({rules[1].fromX, rules[1].fromY, rules[1].x, rules[1].y}),
              std::vector<int>({300, 3144, 2400, 3144})); // (3300 - 150) - 0.02 * 300

    auto texts = Of(pages[0], AFX_DC_CALL::TextOut);
    // A page draws its full 51 lines after the page number. The text has 13, so the other 38 are
    // drawn as empty strings.
    ASSERT_EQ(texts.size(), 1u + 51u);
    EXPECT_EQ(texts[0].text, L"Page 1 of 1");
    EXPECT_EQ(texts[0].align, TA_BOTTOM | TA_RIGHT);
    // Right and bottom alignment make this point the lower right corner of the text: it ends where
    // the upper rule ends, and sits on that rule.
    EXPECT_EQ(texts[0].x, 2400);
    EXPECT_EQ(texts[0].y, 150);
    const auto expected = ExampleTextLines(L"Run 1");
    for (size_t i = 1; i < texts.size(); ++i) {
        const size_t line = i - 1;
        EXPECT_EQ(texts[i].align, TA_BOTTOM | TA_LEFT);
        EXPECT_EQ(texts[i].x, 300 + 2 * 28) << line;
        // With bottom alignment y is the lower edge of the line. The first line spans 168 to 225,
        // below the upper rule at 150; the last ends at 225 + 57 * 50 = 3075, above the lower rule
        // at 3144.
        EXPECT_EQ(texts[i].y, 225 + 57 * (int)line) << line;
        EXPECT_EQ(texts[i].fontHeight, -48);
        EXPECT_EQ(texts[i].text, line < expected.size() ? expected[line] : CString()) << line;
    }
    EXPECT_EQ(recorder->Calls(AFX_DC_CALL::EndDoc).size(), 1u);
    ExpectContextReleasedWithItsFont();
    LOGFONT stock{};
    // Stock objects are shared by the whole process, so the print font has to be made from a copy
    // of this description with its own height.
    GetObject(GetStockObject(ANSI_FIXED_FONT), (int)sizeof stock, &stock);
    EXPECT_EQ(stock.lfHeight, 12) << "the stock font is left as it was";
}

TEST_F(PrintFixture, ExactlyLLinesGiveOnePageAndOneMoreGivesTwo) {
    // The text has 13 lines. A line height of 225 fits 2925 / 225 = 13 lines, 240 fits 12.
    struct Case {
        LONG lineHeight;
        int linesPerPage;
        int pages;
    };
    for (Case c : {Case{225, 13, 1}, Case{240, 12, 2}}) {
        recorder = std::make_shared<CDCRecorder>();
        recorder->lineHeight = c.lineHeight;
        Print(L"Run 1");
        auto pages = Pages(*recorder);
        ASSERT_EQ((int)pages.size(), c.pages) << c.lineHeight;
        const auto expected = ExampleTextLines(L"Run 1");
        size_t line = 0;
        for (int p = 0; p < c.pages; ++p) {
            auto texts = Of(pages[(size_t)p], AFX_DC_CALL::TextOut);
            ASSERT_EQ((int)texts.size(), 1 + c.linesPerPage);
            CString number;
            number.Format(L"Page %d of %d", p + 1, c.pages);
            EXPECT_EQ(texts[0].text, number);
            for (size_t i = 1; i < texts.size(); ++i, ++line) {
                EXPECT_EQ(texts[i].y, 225 + (int)c.lineHeight * (int)(i - 1));
                EXPECT_EQ(texts[i].text, line < expected.size() ? expected[line] : CString()) << line;
            }
        }
        if (c.pages == 2) { // the line numbers run on: the first page ends with the last tree line
            EXPECT_EQ(Of(pages[0], AFX_DC_CALL::TextOut).back().text,
                      L"|__Average spectrum MS2 445.12 (3-10)");
        }
    }
}

TEST_F(PrintFixture, ALineLongerThan255CharactersIsCut) {
    // The title is the first text line, so it is texts[1], after the page number.
    Print(CString(L'T', 300));
    auto texts = recorder->Calls(AFX_DC_CALL::TextOut);
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[1].text, CString(L'T', 255));
}

TEST_F(PrintFixture, TheViewByExperimentPrintsOnlyTitleAndDate) {
    hand.tree.DeleteAllItems();
    CString label;
    label.Format(msnav::labels::kExperimentPrecursorFormat, 445.12);
    HTREEITEM top = hand.tree.InsertItem(label, 0, 0);
    hand.Scans(top, 1, 3);
    engine.SetTreeMode(1);
    Print(L"Run 1");
    // The empty fillers of the page are left out, so any tree line that got printed would show up
    // in this list.
    std::vector<CString> printed;
    for (const AFX_DC_CALL& call : recorder->Calls(AFX_DC_CALL::TextOut))
        if (!call.text.IsEmpty())
            printed.push_back(call.text);
    EXPECT_EQ(printed, (std::vector<CString>{L"Page 1 of 1", L"Run 1", kDateLine}));
}

TEST_F(PrintFixture, NothingIsShownOrPrintedWithoutAParentWindow) {
    // A window object without a window behind it must be turned down just as a null pointer is,
    // before the dialog opens.
    CWnd notCreated;
    engine.PrintTree(&notCreated, L"Run 1");
    engine.PrintTree(nullptr, L"Run 1");
    EXPECT_EQ(dialogsShown, 0);
    EXPECT_EQ(recorder->contextsCreated, 0);
}

TEST_F(PrintFixture, ACancelledDialogPrintsNothing) {
    confirm = false;
    Print();
    EXPECT_EQ(dialogsShown, 1);
    // The device context is asked for only after the dialog is confirmed.
    EXPECT_EQ(recorder->contextsCreated, 0);
}

TEST_F(PrintFixture, ADocumentThatCannotStartReleasesThePrinter) {
    recorder->failStartDoc = true;
    Print();
    // The recorder logs the failed call too. No page may follow it, yet the font and the context
    // are still given back.
    EXPECT_EQ(recorder->Calls(AFX_DC_CALL::StartDoc).size(), 1u);
    EXPECT_TRUE(recorder->Calls(AFX_DC_CALL::StartPage).empty());
    EXPECT_TRUE(recorder->Calls(AFX_DC_CALL::TextOut).empty());
    ExpectContextReleasedWithItsFont();
}

TEST_F(PrintFixture, APageThatCannotStartEndsTheDocumentWithThePagesPrinted) {
    recorder->lineHeight = 240; // two pages
    // Counts from zero: page 1 starts, page 2 fails. That gives two StartPage calls but one
    // EndPage, since a page that did not start must not be ended.
    recorder->failStartPage = 1;
    Print();
    EXPECT_EQ(recorder->Calls(AFX_DC_CALL::StartPage).size(), 2u);
    EXPECT_EQ(recorder->Calls(AFX_DC_CALL::EndPage).size(), 1u);
    EXPECT_EQ(Pages(*recorder).size(), 2u);
    EXPECT_EQ(recorder->Calls(AFX_DC_CALL::EndDoc).size(), 1u);
    // The former font goes back after EndDoc, as the last call in the log.
    EXPECT_EQ(recorder->calls.back().kind, AFX_DC_CALL::SelectFont);
    ExpectContextReleasedWithItsFont();
}

TEST_F(PrintFixture, APageThatHoldsNoLineGetsNoJob) {
    struct Case {
        const char* what;
        int vertRes;
        LONG lineHeight;
    };
    // In each case no whole line fits. 380 - 375 leaves 5 units, less than one cell of 14; 300 -
    // 375 is negative, and a cell height of 0 cannot serve as a divisor; 2925 / 3000 is 0 in whole
    // numbers.
    const Case cases[] = {
        {"usable height 5, default font cell 14", 380, 0},
        {"page shorter than its margins: usable height negative, cell height 0", 300, 0},
        {"line taller than the usable height", 3300, 3000},
    };
    for (const Case& c : cases) {
        recorder = std::make_shared<CDCRecorder>();
        recorder->vertRes = c.vertRes;
        recorder->lineHeight = c.lineHeight;
        Print();
        EXPECT_TRUE(recorder->Calls(AFX_DC_CALL::StartDoc).empty()) << c.what;
        EXPECT_TRUE(recorder->Calls(AFX_DC_CALL::TextOut).empty()) << c.what;
        // The font must be selected before a line can be measured, so even without a job there is
        // a font to put back and a context to delete.
        ExpectContextReleasedWithItsFont();
    }
}

TEST_F(PrintFixture, PrintsToAPdfFileWhoseTextShowsTheTree) {
    const auto dir = std::filesystem::path(MSNAV_BINARY_DIR) / "test-output" / "print-tree";
    // Clears the results of earlier runs, so that an old PDF cannot satisfy the check that the
    // file exists.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto file = dir / "summary.pdf";
    // Takes the place of the fixture's host, so neither its dialog callback nor its recorder takes
    // part here.
    AfxSetPrintHost(AfxPrintToPdfHost(CString(file.c_str())));
    Print(L"Example run");
    ASSERT_TRUE(std::filesystem::exists(file));

    std::string text;
    // If the tool cannot be run, text stays empty and the searches below fail.
    if (std::FILE* pipe = popen(("pdftotext -layout '" + file.string() + "' -").c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            text.append(buffer, n);
        pclose(pipe);
    }
    EXPECT_NE(text.find("Page 1 of 1"), std::string::npos) << text;
    EXPECT_NE(text.find("Example run"), std::string::npos) << text;
    EXPECT_NE(text.find(kDateLine.ToUtf8()), std::string::npos) << text;
    // The text extractor guesses blanks from the gaps between glyphs and makes one of "|  |"; the
    // exact texts and positions are what the recording tests check.
    auto oneBlank = [](std::string s) {
        // Removes one blank of a pair until no pair is left, so "|  |__" becomes "| |__". Expected
        // lines go through the same step before they are compared.
        for (size_t at; (at = s.find("  ")) != std::string::npos;)
            s.erase(at, 1);
        return s;
    };
    const std::string extracted = oneBlank(text);
    for (const CString& line : ExampleTextLines(L"Example run"))
        if (!line.IsEmpty()) {
            // The added line feed makes the match reach the end of the line, so a line printed
            // with something after the label does not pass.
            EXPECT_NE(extracted.find(oneBlank(line.ToUtf8()) + "\n"), std::string::npos)
                << line.ToUtf8() << "\n"
                << text;
        }
}
