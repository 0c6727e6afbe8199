// msnav from C++: open a run, print its tree, rebuild one spectrum by its label and write it as an MGF
// library entry.
//
//   tree_and_spectrum RUN [LABEL [OUT.mgf]]
//
// Without a label it takes the run's first processing filter text (a composite, average or total
// composite); without an output it writes spectrum.mgf.
#include <cstdio>
#include <msnav/run.h>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: %s RUN [LABEL [OUT.mgf]]\n", argv[0]);
        return 2;
    }
    try {
        msnav::RunOptions options;
        options.readerThreads = 2; // options of this run alone: nothing process-wide changes
        msnav::Run run(argv[1], options);

        for (const msnav::TreeItem& item : run.Tree())
            std::printf("%*s%s  [%s]\n", 2 * item.depth, "", item.label.c_str(), item.path.c_str());

        std::string label = argc > 2 ? argv[2] : "";
        if (label.empty()) {
            const std::vector<std::string> filters = run.Filters();
            if (filters.empty()) {
                std::fprintf(stderr, "%s: the run has no composite, average or total composite\n", argv[0]);
                return 1;
            }
            label = filters.front();
        }
        const msnav::Spectrum spectrum = run.SpectrumOfLabel(label);
        std::printf("\n%s: %s, %zu peaks from %zu scans, filter %s\n", spectrum.label.c_str(),
                    spectrum.kind.c_str(), spectrum.mz.size(), spectrum.scans.size(),
                    spectrum.filter.c_str());
        for (const msnav::Precursor& precursor : spectrum.precursors)
            std::printf("  precursor %.4f\n", precursor.mz);
        for (const msnav::PeakLabel& peak : spectrum.labels)
            std::printf("  label %.4f %s\n", peak.mz, peak.text.c_str());

        const std::string output = argc > 3 ? argv[3] : "spectrum.mgf";
        run.Export(label, output);
        std::printf("wrote %s\n", output.c_str());
        for (const std::string& warning : run.Warnings())
            std::fprintf(stderr, "warning: %s\n", warning.c_str());
    } catch (const msnav::Error& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return e.ExitCode();
    }
    return 0;
}
