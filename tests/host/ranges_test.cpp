/*
 * Checks how the text of the range options becomes numbers: time windows, mass windows and
 * tolerances. Good text is compared with exact values; bad text has to raise a UsageError that
 * tells the user which option and which text was wrong.
 */
#include <gtest/gtest.h>

#include "session/HostError.h"
#include "session/Ranges.h"

using namespace msnav::session;

// An open side comes back as 0, so ":" gives 0 and 0. Blanks around a number are accepted, and so
// is a window whose ends are equal.
TEST(HostRanges, TimeWindowsTakeOpenSidesAsTheRunsEnds) {
    struct Case {
        const char* text;
        double low, high;
    } cases[] = {
        {"5:60", 5.0, 60.0}, {"5:", 5.0, 0.0},      {":12.5", 0.0, 12.5}, {":", 0.0, 0.0},
        {"0:0.5", 0.0, 0.5}, {" 2 : 3 ", 2.0, 3.0}, {"7:7", 7.0, 7.0},
    };
    for (const Case& c : cases) {
        Window w = ParseTimeWindow("--time", c.text);
        EXPECT_EQ(w.low, c.low) << c.text;
        EXPECT_EQ(w.high, c.high) << c.text;
    }
}

// "1:0" is refused although an open upper side is also returned as 0: a written zero is compared
// like any other number. "1e999" overflows a double. Mass windows are stricter, needing both sides
// and a lower end above zero.
TEST(HostRanges, MalformedWindowsNameTheOptionAndTheText) {
    struct Case {
        const char* option;
        const char* text;
        bool mass;
    } cases[] = {
        {"--time", "5", false},      {"--time", "5:4", false},    {"--time", "a:4", false},
        {"--time", "-1:4", false},   {"--time", "1:2:3", false},  {"--time", "1:0", false},
        {"--time", "nan:", false},   {"--time", "1e999:", false}, {"--mass", "400:", true},
        {"--mass", ":800", true},    {"--mass", "800:400", true}, {"--mass", "0:400", true},
        {"--mass", "400-800", true}, {"--mass", "4OO:800", true},
    };
    for (const Case& c : cases) {
        try {
            if (c.mass)
                ParseMassWindow(c.option, c.text);
            else
                ParseTimeWindow(c.option, c.text);
            ADD_FAILURE() << c.text << " was accepted";
        } catch (const UsageError& e) {
            std::string message = e.what();
            EXPECT_EQ(message.rfind(std::string(c.option) + ": ", 0), 0u) << message;
            EXPECT_NE(message.find(std::string("'") + c.text + "'"), std::string::npos) << message;
            // Usage errors exit with 2, unlike the 1 of a failed write.
            EXPECT_EQ(e.ExitCode(), 2);
        }
    }
}

TEST(HostRanges, MassWindowsAndTolerances) {
    Window w = ParseMassWindow("--mass", "400:800.5");
    EXPECT_EQ(w.low, 400.0);
    EXPECT_EQ(w.high, 800.5);
    EXPECT_EQ(ParseTolerance("--tolerance", "0.25"), 0.25);
    EXPECT_EQ(ParseTolerance("--tolerance", "1"), 1.0);
    // The whole text must be one finite number above zero, so a unit such as "10ppm" is refused
    // rather than read as 10.
    for (const char* bad : {"0", "-0.5", "", "abc", "0.5x", "inf", "10ppm", "ppm", "-5ppm", "10 ppm"})
        EXPECT_THROW(ParseTolerance("--tolerance", bad), UsageError) << bad;
}
