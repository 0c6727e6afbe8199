// The calling thread's thread object, lent for the length of an engine call.
//
// The engine finds the main window of the calling thread through the thread object a host creates on
// it (its temporary tree controls are children of that window). A host whose runs are used from any
// thread, several on one, and closed on a thread other than the one that opened them (the Python
// module, the C++ API) keeps its sessions' application objects from ever becoming a thread's current
// one (a scope of nullptr is current while a session is made) and lends every calling thread a thread
// object pointing at the run's own main window instead.
#pragma once

#include <memory>

#include "afx/window.h"

namespace msnav::session {

class ThreadScope {
public:
    // From now until the scope ends, AfxGetThread() on this thread is a thread object whose main window
    // is mainWindow (which may be null while a session is being created).
    explicit ThreadScope(CWnd* mainWindow);
    ~ThreadScope();
    ThreadScope(const ThreadScope&) = delete;
    ThreadScope& operator=(const ThreadScope&) = delete;

private:
    std::unique_ptr<CWinThread> m_own; // made when the thread had none
    CWinThread* m_thread = nullptr;    // the thread object in use, ours or the one we found
    CWnd* m_savedMainWindow = nullptr; // the main window of a thread object we found, given back at the end
};

} // namespace msnav::session
