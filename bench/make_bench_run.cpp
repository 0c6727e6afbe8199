// Writes the benchmark run: make_bench_run <output.mzML> [spectra] [plain|hard]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/large_run.h"

// Arguments are checked before any writing starts, and the exit code tells bad usage (2) from a
// run that could not be written (1).
int main(int argc, char** argv) {
    if (argc < 2 || (argc > 3 && std::strcmp(argv[3], "plain") != 0 && std::strcmp(argv[3], "hard") != 0)) {
        std::fprintf(stderr, "usage: make_bench_run <output.mzML> [spectra] [plain|hard]\n");
        return 2;
    }
    // Arguments are positional, so choosing the mix means giving the count too: "out.mzML 200000
    // hard".
    std::size_t spectra = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : bench::kLargeRunSpectra;
    const bench::ChainMix mix =
        argc > 3 && std::strcmp(argv[3], "hard") == 0 ? bench::ChainMix::Hard : bench::ChainMix::Plain;
    return bench::WriteLargeRun(argv[1], spectra, mix) ? 0 : 1;
}
