// Writes the benchmark run: make_bench_run <output.mzML> [spectra]
#include <cstdio>
#include <cstdlib>

#include "bench/large_run.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_bench_run <output.mzML> [spectra]\n");
        return 2;
    }
    std::size_t spectra = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : bench::kLargeRunSpectra;
    return bench::WriteLargeRun(argv[1], spectra) ? 0 : 1;
}
