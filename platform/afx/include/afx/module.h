// Extension modules and the resource chain.
//
// A module is a table of resources compiled into a shared library. At load, a library registers its
// module with AfxInitExtensionModule and creates a CDynLinkLibrary, which puts the module on the
// resource chain; AfxFindResourceHandle then finds the first module on the chain that holds a resource.
#pragma once

#include <cstddef>

#include "afx/object.h"
#include "afx/types.h"

#define MAKEINTRESOURCE(i) ((LPCTSTR)(std::uintptr_t)(WORD)(i))
#define IS_INTRESOURCE(p) ((((std::uintptr_t)(p)) >> 16) == 0)
#define RT_BITMAP MAKEINTRESOURCE(2)

struct AFX_RESOURCE {
    UINT id;
    UINT type; // the integer resource type, e.g. 2 for bitmaps
    const unsigned char* data;
    std::size_t size;
};

// What a module handle stands for: the module's name and its resource table.
struct AFX_MODULE_RESOURCES {
    const char* name;
    const AFX_RESOURCE* resources;
    std::size_t count;
};
typedef const AFX_MODULE_RESOURCES* HINSTANCE;
typedef HINSTANCE HMODULE;

struct AFX_EXTENSION_MODULE {
    BOOL bInitialized = FALSE;
    HINSTANCE hModule = nullptr;
    HINSTANCE hResource = nullptr;
};

// Registers a module; fails for a null handle or a module that is already registered.
BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HINSTANCE hInstance);
void AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, BOOL bAll = FALSE);

// While it lives, its module is on the resource chain (most recent first).
class CDynLinkLibrary : public CObject {
public:
    explicit CDynLinkLibrary(AFX_EXTENSION_MODULE& state);
    ~CDynLinkLibrary() override;
    CDynLinkLibrary(const CDynLinkLibrary&) = delete;
    CDynLinkLibrary& operator=(const CDynLinkLibrary&) = delete;

    HINSTANCE m_hModule;
    HINSTANCE m_hResource;
};

// The first module on the chain holding the resource, or null.
HINSTANCE AfxFindResourceHandle(LPCTSTR name, LPCTSTR type);
// The resource of a module, or null.
const AFX_RESOURCE* AfxFindModuleResource(HINSTANCE hModule, LPCTSTR name, LPCTSTR type);
