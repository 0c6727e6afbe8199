// A run compressed with gzip (run.mzML.gz) is a run to every command: the same tree, filters and
// spectra as the plain file; a damaged one is one line and exit status 1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "HostRuns.h"
#include "MsnavProcess.h"

using namespace hosttest;

// Runs four commands on the sample run and on a gzip copy of it, and requires the same standard
// output byte for byte once the copy's path is replaced by the sample's. The copy then serves as
// the source of the damaged file, so the gzip step must succeed before the rest can run.
TEST(HostCompressedRuns, CommandsReadAGzipRunAsThePlainOne) {
    REQUIRE_MSNAV();
    const std::string folder = OutputDir("compressed runs");
    const std::string packed = folder + "/sample.mzML.gz";
    ASSERT_EQ(std::system(("gzip -c '" + SampleRun() + "' > '" + packed + "'").c_str()), 0);
    const std::vector<std::vector<std::string>> commands = {
        {"tree"},
        {"tree", "--items", "--backend", "reference"},
        {"filters", "--format", "json"},
        {"spectrum", "--scan", "5", "--format", "csv"},
    };
    for (const std::vector<std::string>& command : commands) {
        SCOPED_TRACE(command[0] + (command.size() > 1 ? " " + command[1] : ""));
        std::vector<std::string> plainArgs = {command[0], SampleRun()}, packedArgs = {command[0], packed};
        // The run goes straight after the subcommand and the options follow it: {"spectrum",
        // "--scan", "5"} becomes spectrum RUN --scan 5. The + 1 skips the subcommand, which is
        // already in place.
        plainArgs.insert(plainArgs.end(), command.begin() + 1, command.end());
        packedArgs.insert(packedArgs.end(), command.begin() + 1, command.end());
        ProcessResult plain = RunMsnav(plainArgs), compressed = RunMsnav(packedArgs);
        EXPECT_EQ(compressed.status, 0) << compressed.err;
        EXPECT_EQ(compressed.err, "");
        // Two empty outputs would compare equal below, so the plain one must hold something.
        EXPECT_FALSE(plain.out.empty());
        // Documents name the run they read.
        for (std::size_t at; (at = compressed.out.find(packed)) != std::string::npos;)
            compressed.out.replace(at, packed.size(), SampleRun());
        EXPECT_EQ(compressed.out, plain.out);
    }
    const std::string cut = folder + "/cut.mzML.gz";
    std::filesystem::copy_file(packed, cut, std::filesystem::copy_options::overwrite_existing);
    // Half the bytes keep the start of the gzip stream but not its end. Cutting a copy leaves the
    // packed run whole.
    std::filesystem::resize_file(cut, std::filesystem::file_size(packed) / 2);
    ProcessResult r = RunMsnav({"tree", cut});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "msnav: cannot read run '" + cut +
                         "': the gzip-compressed run is cut short: it ends inside its compressed data\n");
}
