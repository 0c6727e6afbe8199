#include "session/HostSession.h"

#include "session/HostError.h"

namespace msnav::session {

// Identifier of the host's tree control in its main window.
constexpr UINT kTreeControlId = 1001;

HostSession::HostSession() {
    if (!m_frame.Create(nullptr, L"msnav"))
        throw HostError("cannot create the main window");
    m_app.m_pMainWnd = &m_frame;
    if (!m_tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT,
                       CRect(0, 0, 300, 600), &m_frame, kTreeControlId))
        throw HostError("cannot create the tree control");
    m_engine.SetTree(&m_tree);
    // The icons only decorate the tree; the command line works without them.
    m_engine.InitImageList();
}

} // namespace msnav::session
