// The phases of `msnav tree` one by one, with the wall time, the peak and the resident memory after each:
// tree_phases RUN [--scans]. The calls are those the command makes (open, discovery, the processing
// filters, the host's tree, the summary text), so the figures say where its time goes.
#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "afx/afx.h"
#include "engine/MSnData.h"
#include "engine/MSnExperiment.h"
#include "rawfile/rawfile.h"

namespace {

struct Engine : CMSnData {
    using CMSnData::CMSnData;
    using CMSnData::CreateTreeOutputUtf8;
    using CMSnData::m_pExperiments;
};

// A figure of /proc/self/status in megabytes ("VmRSS": the resident size; "RssFile": the part of it
// that is pages of mapped files, the run's included).
long StatusMegabytes(const char* field) {
    long kilobytes = 0;
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const std::size_t length = std::strlen(field);
        while (std::fgets(line, sizeof line, status) != nullptr)
            if (std::strncmp(line, field, length) == 0 && line[length] == ':' &&
                std::sscanf(line + length + 1, "%ld", &kilobytes) == 1)
                break;
        std::fclose(status);
    }
    return kilobytes / 1024;
}

// What the heap holds now (small blocks in the arenas and large ones mapped on their own): the part of
// the resident size that the program's own records take.
long HeapMegabytes() {
    const struct mallinfo2 info = mallinfo2();
    return (long)((info.uordblks + info.hblkhd) / (1024 * 1024));
}

class Phases {
public:
    void Mark(const char* phase) {
        const auto now = std::chrono::steady_clock::now();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("%-22s %8.3f s  peak %6ld MB  resident %6ld MB (files %5ld MB)  heap %6ld MB\n", phase,
                    std::chrono::duration<double>(now - m_last).count(), usage.ru_maxrss / 1024,
                    StatusMegabytes("VmRSS"), StatusMegabytes("RssFile"), HeapMegabytes());
        m_last = now;
    }

private:
    std::chrono::steady_clock::time_point m_last = std::chrono::steady_clock::now();
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tree_phases RUN [--scans]\n");
        return 2;
    }
    const bool scans = argc > 2 && std::strcmp(argv[2], "--scans") == 0;
    Phases phases;
    CWinApp app;
    CFrameWnd frame;
    frame.Create(nullptr, L"main");
    app.m_pMainWnd = &frame;
    CTreeCtrl tree;
    tree.Create(TVS_HASLINES, CRect(0, 0, 1, 1), &frame, 1);
    auto file = std::make_unique<CRawfile>(CString(argv[1]), 0);
    if (file->GetOpenError() != 0) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    phases.Mark("open");
    auto engine = std::make_unique<Engine>(&tree);
    engine->RetrieveMSnInfo(file.get());
    phases.Mark("discovery, filters");
    if (scans)
        engine->SetIncludeSingleScanState(true);
    else
        engine->FillTree();
    phases.Mark("host's tree");
    std::string text; // as msnav tree writes it: UTF-8, line feeds alone
    engine->CreateTreeOutputUtf8(text);
    phases.Mark("summary (UTF-8)");
    std::printf("%d experiments, %u items, %d filters, %zu bytes of summary\n",
                engine->m_pExperiments->GetSize(), tree.GetCount(),
                (int)engine->GetProcessingFilters()->GetSize(), text.size());
    tree.DeleteAllItems();
    engine.reset();
    file.reset();
    phases.Mark("teardown");
    return 0;
}
