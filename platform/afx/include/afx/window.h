// Windows, threads and the application object.
//
// A window exists only once it was created: either as a top-level frame, or as a child of a parent
// window that exists. Destroying a window destroys its children first. Nothing is drawn.
#pragma once

#include <vector>

#include "afx/object.h"
#include "afx/string.h"
#include "afx/types.h"

// Window styles (only those the stand-in records).
#define WS_CHILD 0x40000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_VSCROLL 0x00200000u
#define WS_HSCROLL 0x00100000u
#define WS_BORDER 0x00800000u
#define WS_OVERLAPPEDWINDOW 0x00CF0000u

class CWnd : public CObject {
public:
    CWnd() = default;
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // Creates the window as a child of pParentWnd, which must exist; fails without it.
    BOOL CreateChild(DWORD style, const RECT& rect, CWnd* pParentWnd, UINT id);
    // Creates a top-level window (a frame), which needs no parent.
    BOOL CreateTopLevel(const wchar_t* title, DWORD style = WS_OVERLAPPEDWINDOW);
    virtual BOOL DestroyWindow();

    HWND GetSafeHwnd() const { return m_hWnd; }
    CWnd* GetParent() const { return m_pParent; }
    // The child window with the given control identifier, or null.
    CWnd* GetDlgItem(int id) const;
    DWORD GetStyle() const { return m_style; }
    UINT GetDlgCtrlID() const { return m_id; }
    BOOL IsWindowVisible() const { return m_hWnd != nullptr && (m_style & WS_VISIBLE) != 0; }
    void SetWindowText(const wchar_t* text) { m_text = text; }
    void GetWindowText(CString& text) const { text = m_text; }
    RECT GetCreateRect() const { return m_rect; }

    HWND m_hWnd = nullptr;

protected:
    CString m_text;

private:
    void Detach();

    CWnd* m_pParent = nullptr;
    std::vector<CWnd*> m_children;
    DWORD m_style = 0;
    UINT m_id = 0;
    RECT m_rect{0, 0, 0, 0};
};

// A top-level frame window, as hosts create their main window.
class CFrameWnd : public CWnd {
public:
    BOOL Create(const wchar_t* className, const wchar_t* windowName, DWORD style = WS_OVERLAPPEDWINDOW) {
        (void)className;
        return CreateTopLevel(windowName, style);
    }
};

class CWinThread : public CObject {
public:
    CWinThread();
    ~CWinThread() override;
    CWinThread(const CWinThread&) = delete;
    CWinThread& operator=(const CWinThread&) = delete;

    CWnd* m_pMainWnd = nullptr;
};

class CWinApp : public CWinThread {
public:
    explicit CWinApp(const wchar_t* appName = nullptr) : m_pszAppName(appName) {}
    const wchar_t* m_pszAppName;
};

// The thread object of the calling thread, or null when the host made none.
CWinThread* AfxGetThread();
CWinApp* AfxGetApp();
