#include "session/EngineThread.h"

namespace msnav::session {

ThreadScope::ThreadScope(CWnd* mainWindow) {
    m_thread = AfxGetThread();
    if (m_thread == nullptr) {
        // A thread object registers itself as the thread's current one when there is none.
        m_own = std::make_unique<CWinThread>();
        m_thread = m_own.get();
    }
    m_savedMainWindow = m_thread->m_pMainWnd;
    m_thread->m_pMainWnd = mainWindow;
}

ThreadScope::~ThreadScope() {
    m_thread->m_pMainWnd = m_savedMainWindow;
}

} // namespace msnav::session
