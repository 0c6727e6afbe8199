// Activation contexts: the class library activates a module's own context (made from the module's
// manifest) around the common-control calls it makes for that module, and restores the previous
// context afterwards.
//
// Stand-in: contexts form a stack per thread. When an activation fails, the code that runs on
// without the context finds the calls that need it failing (the image-list calls report failure and
// empty lists) until the failed activation is undone. Tests can make every activation fail.
#pragma once

#include <cstdint>

#include "afx/module.h"
#include "afx/types.h"

typedef void* HANDLE;
#define INVALID_HANDLE_VALUE ((HANDLE)(std::intptr_t)-1)

// The activation context of a module; INVALID_HANDLE_VALUE for a null module.
HANDLE AfxGetModuleActCtx(HINSTANCE hModule);

class CActivationContext {
public:
    explicit CActivationContext(HANDLE hCtxt = INVALID_HANDLE_VALUE) : m_hCtxt(hCtxt) {}
    // Restores the previous context if this one is still active.
    ~CActivationContext() { Deactivate(); }
    CActivationContext(const CActivationContext&) = delete;
    CActivationContext& operator=(const CActivationContext&) = delete;

    void Set(HANDLE hCtxt) { m_hCtxt = hCtxt; }
    // Makes the context the thread's active one. Fails for an invalid handle, when this object is
    // active already, or when activation failure is switched on.
    BOOL Activate();
    // Restores the context that was active before Activate, also after a failed activation.
    BOOL Deactivate();

private:
    HANDLE m_hCtxt;
    bool m_bPushed = false;
};

// Test hook: while on, every activation on the calling thread fails.
void AfxSetActivationFailure(BOOL bFail);
// Whether the calls that need the active context can run on the calling thread.
BOOL AfxIsActCtxUsable();
