// What a desktop host sets up around the engine: the application object, its main window, a tree
// control in that window, and the engine object that fills it.
#pragma once

#include "afx/afx.h"
#include "afx/treectrl.h"
#include "afx/window.h"
#include "session/HostEngine.h"

namespace msnav::session {

class HostSession {
public:
    // Creates the windows and the engine's icons; throws HostError when a window cannot be created.
    HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    CFrameWnd& MainWindow() { return m_frame; }
    CTreeCtrl& Tree() { return m_tree; }
    HostMSnData& Engine() { return m_engine; }

private:
    // Declared in the order of creation; destroyed in reverse, the engine before the tree it fills.
    CWinApp m_app{L"msnav"};
    CFrameWnd m_frame;
    CTreeCtrl m_tree;
    HostMSnData m_engine;
};

} // namespace msnav::session
