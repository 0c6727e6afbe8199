#include "afx/module.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {
// Extension modules are registered from shared-library initialisers, which run before any thread the
// host starts; the lock keeps a library loaded later from racing with a look-up.
// Never destroyed: libraries take themselves off the chain from their own finalisers, which may run
// after this library's static objects are gone.
std::mutex& g_chainLock = *new std::mutex;
std::vector<CDynLinkLibrary*>& Chain() {
    static auto* chain = new std::vector<CDynLinkLibrary*>;
    return *chain;
}
} // namespace

BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HINSTANCE hInstance) {
    if (hInstance == nullptr || state.bInitialized)
        return FALSE;
    state.hModule = hInstance;
    state.hResource = hInstance;
    state.bInitialized = TRUE;
    return TRUE;
}

void AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, BOOL) {
    if (!state.bInitialized)
        return;
    std::lock_guard<std::mutex> lock(g_chainLock);
    auto& chain = Chain();
    // A CDynLinkLibrary that the module left on the chain goes with it.
    for (auto it = chain.begin(); it != chain.end();) {
        if ((*it)->m_hModule == state.hModule) {
            CDynLinkLibrary* library = *it;
            it = chain.erase(it);
            library->m_hModule = nullptr; // tells the destructor it is off the chain already
            delete library;
        } else {
            ++it;
        }
    }
    state.bInitialized = FALSE;
    state.hModule = state.hResource = nullptr;
}

CDynLinkLibrary::CDynLinkLibrary(AFX_EXTENSION_MODULE& state)
    : m_hModule(state.hModule), m_hResource(state.hResource) {
    std::lock_guard<std::mutex> lock(g_chainLock);
    Chain().insert(Chain().begin(), this);
}

CDynLinkLibrary::~CDynLinkLibrary() {
    if (m_hModule == nullptr)
        return;
    std::lock_guard<std::mutex> lock(g_chainLock);
    auto& chain = Chain();
    chain.erase(std::remove(chain.begin(), chain.end(), this), chain.end());
}

const AFX_RESOURCE* AfxFindModuleResource(HINSTANCE hModule, LPCTSTR name, LPCTSTR type) {
    if (hModule == nullptr || !IS_INTRESOURCE(name) || !IS_INTRESOURCE(type))
        return nullptr;
    UINT id = (UINT)(std::uintptr_t)name, kind = (UINT)(std::uintptr_t)type;
    for (std::size_t i = 0; i < hModule->count; ++i)
        if (hModule->resources[i].id == id && hModule->resources[i].type == kind)
            return &hModule->resources[i];
    return nullptr;
}

HINSTANCE AfxFindResourceHandle(LPCTSTR name, LPCTSTR type) {
    std::lock_guard<std::mutex> lock(g_chainLock);
    for (CDynLinkLibrary* library : Chain())
        if (AfxFindModuleResource(library->m_hResource, name, type) != nullptr)
            return library->m_hResource;
    return nullptr;
}
