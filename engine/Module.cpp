// Module start-up: at load the library registers itself as an extension module and puts its
// resources on the resource chain; at unload it takes them off again.
//
// A shared library cannot refuse to load from an initialiser, so a failed registration leaves the
// library loaded without resources: the tree icons then fail to load, which InitImageList reports.
#include "afx/module.h"
#include "res/resources.h"

namespace {
AFX_EXTENSION_MODULE g_module;

__attribute__((constructor)) void AttachModule() {
    if (AfxInitExtensionModule(g_module, &MsnavResources()))
        new CDynLinkLibrary(g_module); // owned by the resource chain until AfxTermExtensionModule
}

__attribute__((destructor)) void DetachModule() {
    AfxTermExtensionModule(g_module);
}
} // namespace
