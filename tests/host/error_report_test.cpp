/*
 * Exceptions are raised, caught as exception pointers and passed to DescribeError, and the report
 * that comes back is compared field by field. The first test throws each kind directly and checks
 * the kind, message, exit status and HTTP status. The second goes through the real option parsers
 * and checks the position a report carries, which is an option's name or a line number. The third
 * provokes real file errors, so it depends on a folder it makes under the test's temporary
 * directory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <stdexcept>

#include "afx/exception.h"
#include "formats/OutputTargets.h"
#include "formats/PlotRenderer.h"
#include "formats/ReportFormats.h"
#include "session/ErrorReport.h"
#include "session/Ranges.h"
#include "session/RunFile.h"

using namespace msnav::session;
using namespace msnav::formats;

// Every host reports an exception through DescribeError: the command line by the exit status, the
// viewer by the HTTP status, the Python module by the kind. One table holds all three.
TEST(ErrorReport, EveryExceptionGetsItsMessageAndStatuses) {
    // The throw sits inside a function, so a row can raise a value of any type, even a plain int.
    // The message is the full expected text, except in the Computation row, where it is only the
    // beginning.
    struct Case {
        const char* what;
        std::function<void()> raise;
        ErrorKind kind;
        const char* message;
        int exitStatus;
        int httpStatus;
    } cases[] = {
        {"usage", [] { throw UsageError("--format: expected text, csv or json, got 'x'", "--format"); },
         ErrorKind::Usage, "--format: expected text, csv or json, got 'x'", 2, 400},
        {"plain host error", [] { throw HostError("no item is labelled 'x'"); }, ErrorKind::Failure,
         "no item is labelled 'x'", 1, 422},
        {"run", [] { throw RunError("cannot read run 'a.mzML'"); }, ErrorKind::Run,
         "cannot read run 'a.mzML'", 1, 422},
        {"output", [] { throw OutputError("cannot write 'o'"); }, ErrorKind::Output, "cannot write 'o'", 1,
         422},
        {"not found", [] { throw NotFoundError("no run 'x'"); }, ErrorKind::NotFound, "no run 'x'", 1, 404},
        {"conflict", [] { throw ConflictError("still loading"); }, ErrorKind::Conflict, "still loading", 1,
         409},
        {"class library", [] { AfxThrowInvalidArgException(); }, ErrorKind::Computation,
         "the computation failed: ", 1, 422},
        {"memory", [] { throw std::bad_alloc(); }, ErrorKind::OutOfMemory, "out of memory", 1, 507},
        {"standard", [] { throw std::logic_error("broken"); }, ErrorKind::Unexpected,
         "unexpected failure: broken", 1, 500},
        {"anything", [] { throw 42; }, ErrorKind::Unexpected, "unexpected failure", 1, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::exception_ptr thrown;
        try {
            c.raise();
        } catch (...) {
            // The pointer keeps the exception alive after the handler ends, so DescribeError can
            // be called outside it.
            thrown = std::current_exception();
        }
        const ErrorReport report = DescribeError(thrown);
        EXPECT_EQ(report.kind, c.kind);
        // The class library's own text follows its prefix.
        EXPECT_EQ(report.message.rfind(c.message, 0), 0u) << report.message;
        // The check above only compares the beginning, so by itself it would accept "unexpected
        // failure: broken" where "unexpected failure" is expected. The exact comparison tells such
        // rows apart.
        if (c.kind != ErrorKind::Computation) {
            EXPECT_EQ(report.message, c.message);
        }
        // Usage errors alone exit with 2, every other row with 1. The HTTP status is finer: not
        // found is 404 and a conflict 409, though both exit with 1.
        EXPECT_EQ(report.exitStatus, c.exitStatus);
        EXPECT_EQ(report.httpStatus, c.httpStatus);
    }
}

// The option parsers say which option a usage error is about, beside the message that names it.
TEST(ErrorReport, ParsersNameTheirOption) {
    const std::function<void()> parses[] = {
        [] { ParseTimeWindow("--time", "5"); },
        [] { ParseReportFormat("--format", "xml"); },
        [] { PlotFormatForPath("--plot", "a.bmp"); },
        [] {
            ChooseOutputFormat("--format", "xml", "-", {{"text", {".txt"}}}, "text");
        },
    };
    // Paired with parses by index, and the loop is bounded by parses alone, so a new parser needs
    // its option added here at the same place. "--format" stands twice because two different
    // functions report it.
    const char* options[] = {"--time", "--format", "--plot", "--format"};
    for (std::size_t i = 0; i < std::size(parses); ++i) {
        SCOPED_TRACE(options[i]);
        try {
            parses[i]();
            // Reached only when the parser returns without throwing.
            ADD_FAILURE() << "accepted";
        } catch (...) {
            const ErrorReport report = DescribeError(std::current_exception());
            EXPECT_EQ(report.kind, ErrorKind::Usage);
            EXPECT_EQ(report.position.option, options[i]);
        }
    }
    try {
        throw RunError("library 'a.mgf', line 12: not a number", {"", 12});
    } catch (...) {
        EXPECT_EQ(DescribeError(std::current_exception()).position.line, 12u);
    }
}

// What cannot be read as a run and what cannot be written say so by their kind.
TEST(ErrorReport, RunsAndOutputsThatFailSayWhichTheyAre) {
    const std::string folder = ::testing::TempDir() + "/error-report-kinds";
    std::filesystem::create_directories(folder);
    // The stream is a temporary that closes at the end of this statement, so the empty file exists
    // before a row opens it.
    std::ofstream(folder + "/empty.mzML");
    const struct {
        const char* what;
        std::function<void()> fail;
        ErrorKind kind;
    } cases[] = {
        {"missing run", [&] { OpenRunFile(folder + "/missing.mzML"); }, ErrorKind::Run},
        {"folder as run", [&] { OpenRunFile(folder); }, ErrorKind::Run},
        {"empty run", [&] { OpenRunFile(folder + "/empty.mzML"); }, ErrorKind::Run},
        {"output in a missing folder", [&] { WriteTextOutput(folder + "/no/such/out.txt", "x"); },
         ErrorKind::Output},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.fail();
            ADD_FAILURE() << "no error";
        } catch (...) {
            const ErrorReport report = DescribeError(std::current_exception());
            EXPECT_EQ(report.kind, c.kind) << report.message;
            // Both kinds exit with 1, so only the kind tells an unreadable run from an unwritable
            // output.
            EXPECT_EQ(report.exitStatus, 1);
        }
    }
}
