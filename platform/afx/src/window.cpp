/*
 * Models windows as a tree of CWnd objects, each created with a handle of its own and listed by
 * its parent, and records one CWinThread per thread. A child needs a parent that already has a
 * window, and destroying a window destroys its children first.
 */
#include "afx/window.h"

#include <algorithm>

// A window handle only has to be unique and non-null; the stand-in draws nothing behind it.
struct HWND__ {
    CWnd* owner;
};

CWnd::~CWnd() {
    CWnd::DestroyWindow();
}

BOOL CWnd::CreateChild(DWORD style, const RECT& rect, CWnd* pParentWnd, UINT id) {
    if (m_hWnd != nullptr || pParentWnd == nullptr || pParentWnd->m_hWnd == nullptr)
        return FALSE;
    m_hWnd = new HWND__{this};
    m_pParent = pParentWnd;
    pParentWnd->m_children.push_back(this);
    m_style = style | WS_CHILD;
    m_id = id;
    m_rect = rect;
    return TRUE;
}

BOOL CWnd::CreateTopLevel(const wchar_t* title, DWORD style) {
    if (m_hWnd != nullptr)
        return FALSE;
    m_hWnd = new HWND__{this};
    m_style = style & ~WS_CHILD;
    m_text = title;
    return TRUE;
}

BOOL CWnd::DestroyWindow() {
    if (m_hWnd == nullptr)
        return FALSE;
    // Children go first, as the platform destroys them with their parent.
    while (!m_children.empty())
        m_children.back()->DestroyWindow();
    Detach();
    delete m_hWnd;
    m_hWnd = nullptr;
    return TRUE;
}

CWnd* CWnd::GetDlgItem(int id) const {
    for (CWnd* child : m_children)
        if (child->m_id == (UINT)id)
            return child;
    return nullptr;
}

// Must run while the parent pointer is still set; a top-level window has none and is left alone.
void CWnd::Detach() {
    if (m_pParent != nullptr) {
        auto& siblings = m_pParent->m_children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
        m_pParent = nullptr;
    }
}

namespace {
thread_local CWinThread* t_currentThread = nullptr;
}

CWinThread::CWinThread() {
    // The first object made on a thread stays its current one; later ones do not replace it.
    if (t_currentThread == nullptr)
        t_currentThread = this;
}

CWinThread::~CWinThread() {
    if (t_currentThread == this)
        t_currentThread = nullptr;
}

CWinThread* AfxGetThread() {
    return t_currentThread;
}

CWinApp* AfxGetApp() {
    // Gives null when the thread has no object or when it is not a CWinApp.
    return dynamic_cast<CWinApp*>(t_currentThread);
}
