// The entry points of the in-process automation server. Classes are
// registered in the system's store by DllRegisterServer, in either store by
// DllInstall; platform/com's registry.h says where the stores are.
#include <dlfcn.h>

#include <string>

#include "graphono.h"
#include "graphono/automation/automation_objects.h"
#include "graphono/automation/graphono_type_library.h"
#include "platform/com/registry.h"

namespace {

// The file this library was loaded from, as the registry names the server.
std::string ServerPath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ServerPath), &info) == 0 || info.dli_fname == nullptr)
        return {};
    char resolved[4096];
    return realpath(info.dli_fname, resolved) != nullptr ? std::string(resolved)
                                                         : std::string(info.dli_fname);
}

HRESULT Register(vm::com::TRegistryScope scope) {
    return vm::com::RegisterServer(graphono::GraphonoTypeLibrary(), ServerPath(), scope);
}

HRESULT Unregister(vm::com::TRegistryScope scope) {
    return vm::com::UnregisterServer(graphono::GraphonoTypeLibrary(), scope);
}

}  // namespace

extern "C" GRAPHONO_API HRESULT DllGetClassObject(const CLSID* clsid, const IID* iid,
                                                  void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (clsid == nullptr || iid == nullptr) return E_INVALIDARG;
    return graphono::GetClassObject(*clsid, *iid, object);
}

extern "C" GRAPHONO_API HRESULT DllCanUnloadNow(void) {
    return graphono::CanUnloadNow();
}

extern "C" GRAPHONO_API HRESULT DllRegisterServer(void) {
    return Register(vm::com::TRegistryScope::System);
}

extern "C" GRAPHONO_API HRESULT DllUnregisterServer(void) {
    return Unregister(vm::com::TRegistryScope::System);
}

// A registration that fails is taken back, so no store is left with half a
// server in it.
extern "C" GRAPHONO_API HRESULT DllInstall(int32_t install, const OLECHAR* commandLine) {
    const vm::com::TRegistryScope scope = vm::com::ScopeOfCommandLine(commandLine);
    if (install == 0) return Unregister(scope);
    const HRESULT hr = Register(scope);
    if (hr < 0) Unregister(scope);
    return hr;
}
