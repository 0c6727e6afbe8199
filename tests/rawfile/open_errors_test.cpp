// Open errors say where: a run that is cut short or not well-formed names the byte offset and, inside
// the spectrum list, the spectrum (its index and id), through both readers and in both formats; the
// parser's own words are kept, on one line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "run_files.h"

using namespace fixtures;
using readertest::BackendName;
using readertest::Peaks;
using runfiles::Format;
using runfiles::FormatName;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

RunSpec FiveScans() {
    RunSpec run;
    run.indexed = false;
    for (int i = 0; i < 5; ++i)
        run.scans.push_back(Ms1Scan(1.0 + 0.1 * i, Peaks(300, 4)));
    return run;
}

const char* StartOf(Format f) {
    return f == Format::MzML ? "<spectrum index=\"" : "<scan num=\"";
}

// Where spectrum k starts in the text.
std::size_t SpectrumAt(const std::string& doc, Format f, int k) {
    std::size_t at = doc.find(StartOf(f));
    for (int i = 0; i < k && at != std::string::npos; ++i)
        at = doc.find(StartOf(f), at + 1);
    return at;
}

std::string IdOf(Format f, int k) {
    return f == Format::MzML ? "controllerType=0 controllerNumber=1 scan=" + std::to_string(k + 1)
                             : "scan=" + std::to_string(k + 1);
}

} // namespace

TEST(OpenErrors, TheyNameTheByteAndTheSpectrum) {
    struct Case {
        const char* name;
        // Damages the text; returns the byte offset the error must name, or npos when only roughly
        // known (then the offset must lie within spectrum `spectrum`).
        std::function<std::size_t(std::string&, Format)> damage;
        const char* opening; // how the error starts
        int spectrum;        // the spectrum named, -1 none
    };
    const Case cases[] = {
        {"cut short inside spectrum 3",
         [](std::string& doc, Format f) {
             doc.resize(SpectrumAt(doc, f, 3) + 200);
             return doc.size();
         },
         "the run is cut short: it ends at byte offset ", 3},
        {"cut short after the spectra",
         [](std::string& doc, Format f) {
             doc.resize(doc.rfind(f == Format::MzML ? "</run>" : "</msRun>"));
             return doc.size();
         },
         "the run is cut short: it ends at byte offset ", -1},
        {"a tag left open in spectrum 2",
         [](std::string& doc, Format f) {
             std::size_t at = SpectrumAt(doc, f, 2);
             std::size_t tagEnd = doc.find('>', doc.find(f == Format::MzML ? "<scanList" : "<peaks", at));
             doc.erase(tagEnd, 1);
             return std::string::npos;
         },
         "the run is not well-formed XML at byte offset ", 2},
    };
    for (const Case& c : cases)
        for (Format format : runfiles::kFormats)
            for (RawfileBackend backend : readertest::kBackends) {
                SCOPED_TRACE(std::string(c.name) + ", " + FormatName(format) + ", " + BackendName(backend));
                std::size_t expectedAt = 0;
                std::size_t from = 0, to = 0; // spectrum c.spectrum's bytes in the damaged text
                runfiles::Run run(FiveScans(), format, backend, "open-error", [&](std::string& doc) {
                    expectedAt = c.damage(doc, format);
                    if (c.spectrum >= 0) {
                        from = SpectrumAt(doc, format, c.spectrum);
                        to = std::min(SpectrumAt(doc, format, c.spectrum + 1), doc.size());
                    }
                });
                ASSERT_TRUE(run.written);
                EXPECT_EQ(run.Stream(), nullptr);
                const std::string error = run.Error();
                EXPECT_THAT(error, StartsWith(c.opening));
                EXPECT_THAT(error, Not(HasSubstr("\n")));
                std::size_t at = std::stoul(error.substr(std::string(c.opening).size()));
                if (expectedAt != std::string::npos)
                    EXPECT_EQ(at, expectedAt);
                else
                    EXPECT_TRUE(at >= from && at <= to) << at << " not in [" << from << ", " << to << "]";
                if (c.spectrum >= 0)
                    EXPECT_THAT(error, HasSubstr("spectrum index " + std::to_string(c.spectrum) + " (id \"" +
                                                 IdOf(format, c.spectrum) + "\")"));
                else
                    EXPECT_THAT(error, Not(HasSubstr(" in spectrum index")));
            }
}

// Errors of the backend itself (after the markup check) keep its words, on one line, with the spectrum
// it was reading.
TEST(OpenErrors, TheReferenceReadersOwnErrorsAreOneLineWithTheSpectrum) {
    runfiles::Run run(FiveScans(), Format::MzXML, RawfileBackend::Reference, "backend-error",
                      [](std::string& doc) {
                          runfiles::Replace(doc, "retentionTime=\"PT72S\"", "retentionTime=\"soon\nafter\"");
                      });
    ASSERT_TRUE(run.written);
    EXPECT_EQ(run.Stream(), nullptr);
    const std::string error = run.Error();
    EXPECT_THAT(error, StartsWith("the run cannot be read: in spectrum index 2 (id \"scan=3\"): "));
    EXPECT_THAT(error, HasSubstr("retention time"));
    EXPECT_THAT(error, Not(HasSubstr("\n")));
}

// Before the spectra, the fast reader names the byte too.
TEST(OpenErrors, BeforeTheSpectra) {
    for (RawfileBackend backend : readertest::kBackends) {
        SCOPED_TRACE(BackendName(backend));
        std::size_t at = 0;
        runfiles::Run run(FiveScans(), Format::MzML, backend, "prologue-error", [&](std::string& doc) {
            at = doc.find("<instrumentConfigurationList");
            doc.insert(at + 1, "<");
        });
        EXPECT_EQ(run.Stream(), nullptr);
        EXPECT_THAT(run.Error(), StartsWith("the run is not well-formed XML at byte offset "));
        EXPECT_THAT(run.Error(), Not(HasSubstr("spectrum index")));
        std::size_t named = std::stoul(run.Error().substr(46));
        EXPECT_TRUE(named >= at && named <= at + 40) << named << " for " << at;
    }
}
