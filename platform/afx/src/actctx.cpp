#include "afx/actctx.h"

#include <vector>

namespace {
// The thread's activations, innermost last; false marks an activation that failed.
thread_local std::vector<bool> t_activations;
thread_local bool t_failActivation = false;
} // namespace

HANDLE AfxGetModuleActCtx(HINSTANCE hModule) {
    // One context per module: the module's own handle stands for it.
    return hModule != nullptr ? (HANDLE)hModule : INVALID_HANDLE_VALUE;
}

BOOL CActivationContext::Activate() {
    if (m_bPushed)
        return FALSE;
    const bool ok = m_hCtxt != INVALID_HANDLE_VALUE && m_hCtxt != nullptr && !t_failActivation;
    t_activations.push_back(ok);
    m_bPushed = true;
    return ok ? TRUE : FALSE;
}

BOOL CActivationContext::Deactivate() {
    if (!m_bPushed)
        return FALSE;
    if (!t_activations.empty())
        t_activations.pop_back();
    m_bPushed = false;
    return TRUE;
}

void AfxSetActivationFailure(BOOL bFail) {
    t_failActivation = bFail != FALSE;
}

BOOL AfxIsActCtxUsable() {
    return t_activations.empty() || t_activations.back() ? TRUE : FALSE;
}
