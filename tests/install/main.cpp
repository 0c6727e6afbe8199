// A program outside the msnav tree that uses the installed library as a C++ user would: it opens a
// run with options of its own, lets the engine find the run's MSn experiments and prints their
// processing filter texts, one a line.
#include <cstdio>
#include <memory>

#include <msnav/MSnData.h>
#include <msnav/afx/treectrl.h>
#include <msnav/afx/window.h>
#include <msnav/rawfile/rawfile.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: outside RUN\n");
        return 2;
    }
    CWinApp app(L"outside");
    CFrameWnd frame;
    CTreeCtrl tree;
    if (!frame.Create(nullptr, L"outside") ||
        !tree.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 600), &frame, 1001)) {
        std::fprintf(stderr, "outside: cannot create the tree control\n");
        return 1;
    }
    RawfileOptions options;
    options.readerThreads = 2;
    CRawfile run(CString(argv[1]), 0, options);
    if (run.GetOpenError() != 0) {
        std::fprintf(stderr, "outside: %s\n", run.GetOpenErrorText().ToUtf8().c_str());
        return 1;
    }
    for (const RunWarning& warning : run.GetRunWarnings())
        std::fprintf(stderr, "outside: scan %d: %s\n", warning.scanNumber, warning.message.c_str());
    CMSnData engine(&tree);
    engine.RetrieveMSnInfo(&run);
    engine.FillTree();
    const CStringArray* filters = engine.GetProcessingFilters();
    for (int i = 0; filters && i < filters->GetSize(); ++i)
        std::printf("%s\n", filters->GetAt(i).ToUtf8().c_str());
    return filters && filters->GetSize() > 0 ? 0 : 1;
}
