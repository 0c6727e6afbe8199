// Text from runs and file names printed on a terminal: nothing in it may start a new line or talk to
// the terminal, and what is readable stays as it was.
#include <gtest/gtest.h>

#include <string>

#include "util/printable.h"

using msnav::util::PrintableText;

TEST(PrintableText, EscapesWhatCouldForgeOrHijackALine) {
    struct Case {
        std::string text;
        std::string printed;
    };
    const Case cases[] = {
        {"plain run.mzML", "plain run.mzML"},
        {"x\nmsnav: warning: forged\x1b[2J.mzML", "x\\nmsnav: warning: forged\\x1B[2J.mzML"},
        {"a\rb\tc", "a\\rb\\tc"},
        {std::string("nul\0here", 8), "nul\\x00here"},
        {"del\x7f", "del\\x7F"},
        {"caf\xe9 run.mzML", "caf\\xE9 run.mzML"}, // Latin-1, not UTF-8
        {"caf\xc3\xa9 \xce\xbc"
         "s \xe2\x82\xac \xf0\x9f\x94\xac",
         "caf\xc3\xa9 \xce\xbc"
         "s \xe2\x82\xac \xf0\x9f\x94\xac"},
        {"csi \xc2\x9b"
         "2J",
         "csi \\xC2\\x9B2J"},                 // U+009B, a C1 control
        {"cut \xe2\x82", "cut \\xE2\\x82"},   // a sequence cut short
        {"over \xc0\xaf", "over \\xC0\\xAF"}, // an overlong '/'
        {"surrogate \xed\xa0\x80", "surrogate \\xED\\xA0\\x80"},
        {"back\\slash", "back\\slash"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printed);
        EXPECT_EQ(PrintableText(c.text), c.printed);
        // Printing a message that already holds escaped parts changes nothing more.
        EXPECT_EQ(PrintableText(PrintableText(c.text)), c.printed);
    }
}
