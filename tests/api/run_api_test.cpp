// msnav::Run as a C++ caller sees it: only <msnav/run.h> and the shared library, on run-builder runs.
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <msnav/run.h>
#include <stdexcept>
#include <thread>

#include "tests/fixtures/RunBuilder.h"
#include "tests/support/Files.h"
#include "tests/support/SmallMsnRun.h"

namespace fs = std::filesystem;
using msnavtest::ReadWholeFile;

namespace {

const std::string& TestRun() {
    return msnavtest::SmallMsnRun("api run.mzML");
}

// The test run with one character of scan 4's m/z array outside the base64 alphabet.
const std::string& DamagedRun() {
    // The lambda initialises a function-local static, so the damaged copy is written once, on the
    // first call. Later calls return a reference to the same path, which stays valid until the
    // process ends.
    static const std::string path = [] {
        std::string doc = ReadWholeFile(TestRun());
        // The closing quote in the search text keeps a scan such as 40 from matching. The
        // "<binary>" tag is eight characters long, so adding 8 lands on the first character of the
        // base64 text. One character replaces another, so the document's length and the offsets in
        // it do not change.
        doc[doc.find("<binary>", doc.find("scan=4\"")) + 8] = '-';
        std::string p = fixtures::TempPath("api damaged.mzML");
        // The stream is a temporary that closes at the end of this statement, so the whole file is
        // on disk before its path is handed out. Binary mode keeps the bytes exactly as they were
        // read.
        std::ofstream(p, std::ios::binary) << doc;
        return p;
    }();
    return path;
}

// Both kinds of precursor item only group the items below them. Asking one for a spectrum is an
// error, so loops over a tree must pass them by.
bool GivesSpectrum(const std::string& kind) {
    return kind != "precursor" && kind != "experiment precursor";
}

} // namespace

TEST(RunApi, TheTreeItsPlacesAndItsLabelsOpenTheSameSpectra) {
    msnav::Run run(TestRun());
    // The second argument asks for the scan items too. The list then has nine entries, against the
    // seven that a plain Tree() call gives.
    const std::vector<msnav::TreeItem> items = run.Tree(msnav::TreeView::ByMass, true);
    std::string outline;
    // The tree comes as a flat list with parents before their children, and depth alone carries
    // the nesting. Only items made from one scan have a scan number, so it is tested before it is
    // read.
    for (const msnav::TreeItem& item : items)
        outline += std::string(2 * item.depth, ' ') + item.label + " [" + item.kind + " " + item.path +
                   (item.scan ? " scan " + std::to_string(*item.scan) : "") + "]\n";
    // A path holds the zero-based position at each level: 0.0.1 is the second child of the first
    // child of the first root. The (2-4) in the average's label gives its first and last scan, not
    // each scan between, since scan 3 is an MS3 scan with an item of its own.
    EXPECT_EQ(outline, "MS2 precursor 445.12 [precursor 0]\n"
                       "  MS3 precursor 300.10 [precursor 0.0]\n"
                       "    Composite spectrum MS3 445.12,300.10 [composite 0.0.0]\n"
                       "    Single spectrum MS3 445.12,300.10 (3) [single spectrum 0.0.1 scan 3]\n"
                       "  Average spectrum MS2 445.12 (2-4) [average 0.1]\n"
                       "  2 at 0.20 mins [scan 0.2 scan 2]\n"
                       "  4 at 0.40 mins [scan 0.3 scan 4]\n"
                       "MS2 precursor 520.30 [precursor 1]\n"
                       "  Single spectrum MS2 520.30 (5) [single spectrum 1.0 scan 5]\n");
    for (const msnav::TreeItem& item : items) {
        if (!GivesSpectrum(item.kind))
            continue;
        SCOPED_TRACE(item.label);
        const msnav::Spectrum at = run.SpectrumAt(item.path);
        const msnav::Spectrum byLabel = run.SpectrumOfLabel(item.label);
        EXPECT_EQ(at.label, item.label);
        // Exact comparison is right here: path and label lead to the same item, so the two answers
        // may not differ even in the last digit.
        EXPECT_EQ(at.mz, byLabel.mz);
        EXPECT_EQ(at.intensity, byLabel.intensity);
        EXPECT_EQ(at.scans, byLabel.scans);
    }
    // Only the spectra combined from a group of scans are filters. The two single spectra and the
    // scan items of the same tree are left out.
    EXPECT_EQ(run.Filters(), (std::vector<std::string>{"Composite spectrum MS3 445.12,300.10",
                                                       "Average spectrum MS2 445.12 (2-4)"}));

    // The doubled blank after "spectrum" is deliberate: a typed label is matched after its runs of
    // blanks are collapsed.
    const msnav::Spectrum average = run.SpectrumOfLabel("Average spectrum  MS2 445.12 (2-4)");
    EXPECT_EQ(average.kind, "average");
    EXPECT_EQ(average.msLevel, 2);
    // The size is asserted, not just expected, because the next line indexes the vector.
    ASSERT_EQ(average.precursors.size(), 1u);
    EXPECT_DOUBLE_EQ(average.precursors[0].mz, 445.12);
    EXPECT_EQ(average.scans, (std::vector<int>{2, 4}));
    EXPECT_EQ(average.nativeIds.size(), 2u);
    EXPECT_DOUBLE_EQ(average.firstTime, 0.20);
    EXPECT_DOUBLE_EQ(average.lastTime, 0.40);
    EXPECT_EQ(average.Mz().size(), average.Intensity().size());
    EXPECT_EQ(average.mz, (std::vector<double>{150.5, 445.125}));
    EXPECT_EQ(average.intensity, (std::vector<double>{200.0, 400.0}));

    // Scan 6 has no item in the tree, so its label is made from its number.
    const msnav::Spectrum profile = run.SpectrumOfScan(6);
    EXPECT_EQ(profile.label, "scan 6");
    EXPECT_TRUE(profile.profile);
    EXPECT_EQ(profile.mz.size(), 3u);

    // In the view by experiment the scan items give the spectra.
    for (const msnav::TreeItem& item : run.Tree(msnav::TreeView::ByExperiment)) {
        if (item.kind == "scan") {
            // A path is a position within one view, so the view must go along with it. The call
            // without a view, further up, takes paths of the view by mass.
            EXPECT_EQ(run.SpectrumAt(item.path, msnav::TreeView::ByExperiment).scans,
                      std::vector<int>{*item.scan});
        }
    }

    const msnav::RunInfo info = run.Info();
    EXPECT_EQ(info.path, TestRun());
    EXPECT_EQ(info.reader, "fast");
    EXPECT_EQ(info.scans, 6);
    // Pairs of MS order and number of scans: two survey scans, three MS2 scans and one MS3 scan,
    // which add up to the six above.
    EXPECT_EQ(info.scansByOrder, (std::vector<std::pair<int, long>>{{1, 2}, {2, 3}, {3, 1}}));
    EXPECT_EQ(info.instrument, "Test Trap");
    EXPECT_DOUBLE_EQ(info.massResolution, 0.3);
    ASSERT_TRUE(info.precursor);
    EXPECT_DOUBLE_EQ(info.precursor->low, 445.12);
    // Asked last on purpose, so that a warning raised by any of the reads above would show here.
    EXPECT_TRUE(run.Warnings().empty());
}

TEST(RunApi, EachRunIsReadAndAnalysedWithItsOwnOptions) {
    msnav::RunOptions reference;
    reference.backend = msnav::ReaderBackend::Reference;
    reference.readerThreads = 1;
    msnav::RunOptions narrow;
    // Of the run's first precursors, 445.12 and 520.30, only the second lies in this window.
    narrow.mass = msnav::Window{500.0, 600.0};
    narrow.tolerance = 0.01;
    msnav::RunOptions empty;
    // The window starts well after the last MSn scan at 0.50 min, so the tree is empty. That is a
    // warning and not an error: the run still opens.
    empty.time = msnav::Window{5.0, 6.0};
    msnav::RunOptions tight;
    tight.memoryBudget = 16; // bytes: one peak's two values
    // Side by side in one process: none changes what another reads with.
    msnav::Run a(TestRun(), reference);
    msnav::Run b(TestRun(), narrow);
    msnav::Run c(TestRun(), empty);
    msnav::Run d(TestRun());
    EXPECT_EQ(a.Info().reader, "reference");
    EXPECT_EQ(d.Info().reader, "fast");
    // The two readers must give the same m/z to the last digit, so choosing one is no choice of
    // result.
    EXPECT_EQ(a.SpectrumOfLabel("Average spectrum MS2 445.12 (2-4)").mz,
              d.SpectrumOfLabel("Average spectrum MS2 445.12 (2-4)").mz);
    EXPECT_EQ(a.Options().readerThreads, 1);
    // What is left is the 520.30 precursor and its single spectrum. The assertion guards the index
    // on the next line.
    ASSERT_EQ(b.Tree().size(), 2u);
    EXPECT_EQ(b.Tree()[0].label, "MS2 precursor 520.30");
    EXPECT_TRUE(c.Tree().empty());
    EXPECT_EQ(c.Warnings(), std::vector<std::string>{"--time 5:6 holds no MSn scan of run '" + TestRun() +
                                                     "' (its MSn scans run from 0.20 to 0.50 min)"});
    // A scan of two peaks is beyond a budget of one, with either reader; the run beside it reads it
    // whole.
    for (msnav::ReaderBackend backend : {msnav::ReaderBackend::Fast, msnav::ReaderBackend::Reference}) {
        // The options are changed before a new run is constructed in each pass, so every run sees
        // one backend.
        tight.backend = backend;
        msnav::Run e(TestRun(), tight);
        SCOPED_TRACE(e.Info().reader);
        // Without strict, a scan that cannot be read gives an empty spectrum instead of an
        // exception. The reason appears only in Warnings(), which is therefore asked after the
        // read.
        EXPECT_TRUE(e.SpectrumOfScan(2).mz.empty());
        const std::vector<std::string> warnings = e.Warnings();
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find("scan 2 (controllerType=0 controllerNumber=1 scan=2): "),
                  std::string::npos)
            << warnings[0];
        EXPECT_NE(warnings[0].find("memory budget"), std::string::npos) << warnings[0];
        EXPECT_EQ(d.SpectrumOfScan(2).mz.size(), 2u);
        EXPECT_TRUE(d.Warnings().empty());
    }
}

TEST(RunApi, ADamagedScanIsAWarningAndWithStrictAnErrorThatWritesNothing) {
    const std::string warning =
        "run '" + DamagedRun() +
        "', scan 4 (controllerType=0 controllerNumber=1 scan=4): the m/z array is not "
        "valid base64";
    const std::string average = "Average spectrum MS2 445.12 (2-4)";
    const std::string output = fixtures::TempPath("api damaged.mgf");
    {
        msnav::Run run(DamagedRun());
        // Damage in scan 4 leaves the label as it was, and the average still has both of its m/z
        // values.
        EXPECT_EQ(run.SpectrumOfLabel(average).mz, (std::vector<double>{150.5, 445.125}));
        EXPECT_EQ(run.Warnings(), std::vector<std::string>{warning});
        run.Export(average, output);
        EXPECT_TRUE(fs::exists(output));
        // The file must go before the strict half, which takes its absence as proof that nothing
        // was written to the same path.
        fs::remove(output);
    }
    msnav::RunOptions strict;
    strict.strict = true;
    // Opening succeeds even with strict set. The error comes from a read that needs the damaged
    // scan, so scan 2 alone can still be had.
    msnav::Run run(DamagedRun(), strict);
    EXPECT_EQ(run.SpectrumOfScan(2).mz.size(), 2u); // a sound scan
    const std::string error = "run '" + DamagedRun() + "' has damaged or incomplete scans (strict)";
    // All three run on the same object, one after another, so the second and third also show that
    // a failed read does not make the next one pass.
    const std::function<void()> reads[] = {
        [&] { run.SpectrumOfLabel(average); },
        [&] { run.Export(average, output); },
        [&] { run.ExportAll(output); },
    };
    for (const auto& read : reads) {
        try {
            read();
            // Reached only when the call returns normally. ADD_FAILURE records the failure and
            // goes on, so the remaining calls are still tried.
            ADD_FAILURE() << "no error";
        } catch (const msnav::Error& e) {
            EXPECT_EQ(e.what(), error);
        }
        EXPECT_FALSE(fs::exists(output));
    }
    // Three failed reads met the same damaged scan, yet its warning is listed once.
    EXPECT_EQ(run.Warnings(), std::vector<std::string>{warning});
}

TEST(RunApi, BadInputIsRefusedWithOneLine) {
    msnav::Run run(TestRun());
    const std::string folder = fixtures::TempPath("api folder");
    fs::create_directories(folder);
    // Returns a call to be made later, so the constructor throws inside the loop's try block and
    // not while the table is built. Path and options are captured by value because the arguments
    // are gone by then.
    const auto open = [](const std::string& path, const msnav::RunOptions& options = {}) {
        return [path, options] { msnav::Run(path, options); };
    };
    // Starts from the default options and changes one field, so each case has a single reason to
    // be refused.
    const auto with = [](const std::function<void(msnav::RunOptions&)>& set) {
        msnav::RunOptions options;
        set(options);
        return options;
    };
    struct Case {
        std::function<void()> call;
        msnav::ErrorKind kind;
        std::string message;
    };
    // Run is for a run that cannot be opened, Usage for a request that is malformed or not
    // allowed, and Failure for a well-formed request that matches nothing. So path "7" is a
    // Failure, as the tree has no eighth root, while "x.1" is no path at all and is a Usage error.
    const Case cases[] = {
        {open("/no/such/run.mzML"), msnav::ErrorKind::Run,
         "cannot open run '/no/such/run.mzML': no such file"},
        {open(""), msnav::ErrorKind::Usage, "the run's path is empty"},
        {open(folder), msnav::ErrorKind::Run, "cannot open run '" + folder + "': is a directory"},
        {open(TestRun(), with([](auto& o) { o.readerThreads = 0; })), msnav::ErrorKind::Usage,
         "readerThreads: must be from 1 to 64, got 0"},
        {open(TestRun(), with([](auto& o) { o.tolerance = -1.0; })), msnav::ErrorKind::Usage,
         "tolerance: must be a positive number of m/z, got -1"},
        {open(TestRun(), with([](auto& o) {
                  o.mass = msnav::Window{600.0, 500.0};
              })),
         msnav::ErrorKind::Usage, "mass: must be 0 < LOW <= HIGH in m/z, got 600:500"},
        {open(TestRun(), with([](auto& o) { o.memoryBudget = 0; })), msnav::ErrorKind::Usage,
         "memoryBudget: must be at least one byte"},
        {[&] { run.SpectrumOfLabel("Average spectrum MS2 445.13 (2-4)"); }, msnav::ErrorKind::Failure,
         "no item of run '" + TestRun() + "' is labelled 'Average spectrum MS2 445.13 (2-4)'"},
        {[&] { run.SpectrumAt("7"); }, msnav::ErrorKind::Failure, "path '7'"},
        {[&] { run.SpectrumAt("x.1"); }, msnav::ErrorKind::Usage, "x.1"},
        {[&] { run.SpectrumOfScan(99); }, msnav::ErrorKind::Failure,
         "run '" + TestRun() + "' has no scan 99 (its scans are 1-6)"},
        {[&] { run.Export("Average spectrum MS2 445.12 (2-4)", folder + "/a.txt"); }, msnav::ErrorKind::Usage,
         "names no format that is written here"},
        {[&] { run.Export("Average spectrum MS2 445.12 (2-4)", TestRun(), msnav::ExportFormat::Mzml); },
         msnav::ErrorKind::Usage, "msnav never writes onto a file it reads"},
        {[&] { run.ExportAll(folder + "/a.mgf", msnav::ExportFormat::FromPath, "bogus"); },
         msnav::ErrorKind::Usage, "bogus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            c.call();
            ADD_FAILURE() << "no error";
        } catch (const msnav::Error& e) {
            EXPECT_EQ(e.Kind(), c.kind) << e.what();
            // The kind and the C++ type must agree in both directions, so a caller may test Kind()
            // or catch UsageError and get the same answer.
            EXPECT_EQ(e.Kind() == msnav::ErrorKind::Usage,
                      dynamic_cast<const msnav::UsageError*>(&e) != nullptr);
            // Some cases give only the telling part of the message, so the text is searched for
            // and not compared whole.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
        }
    }
    // Two of the refused exports named files in this folder, so it also shows that a refusal comes
    // before any output file is created.
    EXPECT_TRUE(fs::is_empty(folder));
    // The run answers as before.
    EXPECT_EQ(run.Filters().size(), 2u);
}

TEST(RunApi, ExportsReadBackAsTheSpectrumTheyWere) {
    msnav::Run run(TestRun());
    const std::string label = "Average spectrum MS2 445.12 (2-4)";
    const msnav::Spectrum spectrum = run.SpectrumOfLabel(label);
    const std::string mzml = fixtures::TempPath("api export.mzML");
    // No format is given, so it is taken from the extension of the name.
    run.Export(label, mzml);
    msnav::Run exported(mzml);
    // The number of the scan is asked of the exported run instead of assumed.
    const msnav::Spectrum back = exported.SpectrumOfScan(exported.Info().firstScan);
    // Equality is exact: writing and reading back may not cost a digit of these values.
    EXPECT_EQ(back.mz, spectrum.mz);
    EXPECT_EQ(back.intensity, spectrum.intensity);
    ASSERT_EQ(back.precursors.size(), 1u);
    EXPECT_DOUBLE_EQ(back.precursors[0].mz, spectrum.precursors[0].mz);

    // A library by the format asked for, whatever the name says; every kind, one record each.
    const std::string library = fixtures::TempPath("api library.txt");
    // The tree with scan items has nine entries, and three of them are precursors that give no
    // spectrum, which leaves six records. The explicit format is needed because .txt stands for
    // none.
    EXPECT_EQ(run.ExportAll(library, msnav::ExportFormat::Mgf, "all"), 6u);
    const std::string text = ReadWholeFile(library);
    std::size_t records = 0;
    // The returned count is checked against the file itself. Each search starts one past the last
    // match, or it would find the same record for ever.
    for (std::size_t at = text.find("BEGIN IONS"); at != std::string::npos;
         at = text.find("BEGIN IONS", at + 1))
        ++records;
    EXPECT_EQ(records, 6u);
}

TEST(RunApi, RunsKeepTheirOwnEngineAcrossThreadsAndMoves) {
    const std::string label = "Average spectrum MS2 445.12 (2-4)";
    // Held by pointer so that the test can choose the moment, and later the thread, in which the
    // run is destroyed.
    auto first = std::make_unique<msnav::Run>(TestRun());
    msnav::Run second(DamagedRun());
    const std::vector<double> sound = first->SpectrumOfLabel(label).mz;
    // The first run of the thread goes while the second is in use.
    first.reset();
    EXPECT_EQ(second.SpectrumOfLabel(label).mz, sound);

    // Opened here, used on two threads at once, closed on another.
    auto shared = std::make_unique<msnav::Run>(TestRun());
    std::vector<double> results[2];
    std::thread workers[2];
    // The index is captured by value because the loop changes it while the threads run. Each
    // thread writes only its own element of results, so the array needs no lock.
    for (int i = 0; i < 2; ++i)
        workers[i] = std::thread([&, i] { results[i] = shared->SpectrumOfLabel(label).mz; });
    // Joining comes before the results are read, which makes the threads' writes visible here. A
    // std::thread still joinable when destroyed would end the process.
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(results[0], sound);
    EXPECT_EQ(results[1], sound);
    std::thread([&] { shared.reset(); }).join();

    // The tree and path go over to the new object. The old one is used again below on purpose, to
    // show that a moved-from run answers with an exception.
    msnav::Run moved = std::move(second);
    EXPECT_EQ(moved.Tree().size(), 7u); // the scan items left out
    EXPECT_EQ(moved.Path(), DamagedRun());
    EXPECT_THROW(second.Filters(), msnav::UsageError); // refused, not a crash
}
