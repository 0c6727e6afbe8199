/*
 * Checks the text side of CEdit: how a text is cut into lines and how GetLine, LineIndex and
 * LineLength report them. The control needs a parent window before it can hold a text, so the
 * fixture creates a frame first and the edit control inside it.
 */
#include <gtest/gtest.h>

#include <string>

#include "afx/afx.h"

namespace {

// The frame is declared before the control, so the control is destroyed first. Line builds its
// string from the count GetLine returns, because the buffer gets no terminating zero; max may not
// exceed the 64 characters of the buffer.
struct EditFixture : ::testing::Test {
    CFrameWnd frame;
    CEdit edit;
    void SetUp() override {
        ASSERT_TRUE(frame.Create(nullptr, L"main"));
        ASSERT_TRUE(edit.Create(ES_MULTILINE | WS_DISABLED | WS_HSCROLL | WS_VSCROLL, CRect(0, 0, 100, 100),
                                &frame, 20000));
    }
    std::wstring Line(int index, int max) {
        wchar_t buffer[64];
        int n = edit.GetLine(index, buffer, max);
        return std::wstring(buffer, (size_t)n);
    }
};

} // namespace

// A null parent and a parent object without a window are both refused. The text set afterwards is
// not kept, so there are 0 lines, not the single empty line of a created control.
TEST(CEditCreation, NeedsAParentWindow) {
    CEdit edit;
    EXPECT_FALSE(edit.Create(ES_MULTILINE, CRect(0, 0, 100, 100), nullptr, 1));
    CWnd notCreated;
    EXPECT_FALSE(edit.Create(ES_MULTILINE, CRect(0, 0, 100, 100), &notCreated, 1));
    edit.SetWindowText(L"a\r\nb");
    EXPECT_EQ(edit.GetLineCount(), 0);
    wchar_t buffer[4];
    EXPECT_EQ(edit.GetLine(0, buffer, 4), 0);
}

TEST_F(EditFixture, IsAHiddenChildWithItsStyleRectangleAndId) {
    EXPECT_EQ(frame.GetDlgItem(20000), &edit);
    EXPECT_FALSE(edit.IsWindowVisible());
    // Create adds WS_CHILD to the style it is given.
    EXPECT_EQ(edit.GetStyle(), ES_MULTILINE | WS_DISABLED | WS_HSCROLL | WS_VSCROLL | WS_CHILD);
    EXPECT_EQ(edit.GetCreateRect().right, 100);
    EXPECT_EQ(edit.GetDlgCtrlID(), 20000u);
}

// The count is the number of CR LF pairs plus one, so a text ending in a pair has an empty last
// line.
TEST_F(EditFixture, LinesFollowTheEditControlsRules) {
    struct Case {
        const wchar_t* text;
        std::vector<std::wstring> lines;
    };
    const std::vector<Case> cases{
        {L"", {L""}},
        {L"one", {L"one"}},
        {L"one\r\n", {L"one", L""}},
        {L"one\r\ntwo", {L"one", L"two"}},
        {L"\r\n\r\n", {L"", L"", L""}},
        {L"a\nb\rc", {L"a\nb\rc"}}, // only CR LF breaks a line
        {L"title\r\nMonday\r\n\r\nMS2 precursor 445.12\r\n",
         {L"title", L"Monday", L"", L"MS2 precursor 445.12", L""}},
    };
    for (const Case& c : cases) {
        edit.SetWindowText(c.text);
        ASSERT_EQ(edit.GetLineCount(), (int)c.lines.size()) << c.text;
        for (size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(Line((int)i, 64), c.lines[i]) << c.text << " line " << i;
    }
}

TEST_F(EditFixture, GetLineCopiesAtMostTheBufferAndNothingForMissingLines) {
    edit.SetWindowText(L"abcdef\r\nxy");
    wchar_t buffer[8] = {L'#', L'#', L'#', L'#', L'#', L'#', L'#', L'#'};
    EXPECT_EQ(edit.GetLine(0, buffer, 4), 4);
    EXPECT_EQ(std::wstring(buffer, 5), L"abcd#") << "no terminating zero, nothing past the limit";
    EXPECT_EQ(Line(1, 64), L"xy");
    EXPECT_EQ(Line(2, 64), L"");
    EXPECT_EQ(Line(-1, 64), L"");
    EXPECT_EQ(Line(0, 0), L"");
    // The capacity may also come in the buffer's first character.
    buffer[0] = 3;
    EXPECT_EQ(edit.GetLine(0, buffer), 3);
    EXPECT_EQ(std::wstring(buffer, 3), L"abc");
    EXPECT_EQ(edit.LineIndex(1), 8);
    EXPECT_EQ(edit.LineLength(0), 6);
    EXPECT_EQ(edit.LineIndex(2), -1);
}

// Without ES_MULTILINE the CR LF counts as two ordinary characters, giving a length of 4.
TEST_F(EditFixture, ASingleLineControlHoldsItsTextAsOneLine) {
    CEdit single;
    ASSERT_TRUE(single.Create(ES_LEFT, CRect(0, 0, 10, 10), &frame, 2));
    single.SetWindowText(L"a\r\nb");
    EXPECT_EQ(single.GetLineCount(), 1);
    EXPECT_EQ(single.LineLength(0), 4);
}
