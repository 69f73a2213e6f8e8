// IDispatch answered from a type description, and the reference counting
// every automation object shares. A server counts its live objects and the
// locks its clients hold on its class factories, which is what decides
// whether it may be unloaded.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/com/com.h"
#include "platform/com/type_library.h"

namespace vm::com {

// Names to dispatch identifiers: the first name is a method of `info`, the
// others name its parameters (their positions). Letter case does not count.
HRESULT DispatchIdsOfNames(const TInterface& info, OLECHAR** names, uint32_t count, DISPID* ids);

// Calls the method `id` of `info` on `self` with the caller's arguments
// (last first, named ones as their identifiers say). The method's own
// result is the answer; when it is a success and `result` is given, it is
// also stored there as VT_I4, for hosts whose late binding keeps only
// failures of the call itself. `argumentError` receives the position in
// `params->rgvarg` of an argument that did not convert.
HRESULT DispatchInvoke(const TInterface& info, IDispatch* self, DISPID id, uint16_t flags,
                       DISPPARAMS* params, VARIANT* result, uint32_t* argumentError);

// Objects alive in this server and the locks held on its factories.
std::atomic<int64_t>& ServerObjects();
std::atomic<int64_t>& ServerLocks();
// Whether no object is alive and no lock is held.
bool ServerCanUnload();

// The IUnknown and IDispatch parts of an automation object implementing
// `Interface`, described by `Info`. `Derived` is the object's class; the
// last Release deletes it.
template <typename Derived, typename Interface>
class TDispatchObject : public Interface {
  public:
    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (SameGuid(iid, IUnknown::kIid) || SameGuid(iid, IDispatch::kIid) ||
            SameGuid(iid, Interface::kIid)) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return references_.fetch_add(1) + 1; }
    uint32_t Release() override {
        const uint32_t left = references_.fetch_sub(1) - 1;
        if (left == 0) delete static_cast<Derived*>(this);
        return left;
    }
    // The description is the interface's; hosts that need it read the
    // printed type library.
    HRESULT GetTypeInfoCount(uint32_t* count) override {
        if (count == nullptr) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(uint32_t, LCID, void** typeInfo) override {
        if (typeInfo != nullptr) *typeInfo = nullptr;
        return DISP_E_BADINDEX;
    }
    HRESULT GetIDsOfNames(const IID&, OLECHAR** names, uint32_t count, LCID, DISPID* ids) override {
        return DispatchIdsOfNames(Derived::Info(), names, count, ids);
    }
    HRESULT Invoke(DISPID id, const IID&, LCID, uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO*, uint32_t* argumentError) override {
        return DispatchInvoke(Derived::Info(), this, id, flags, params, result, argumentError);
    }

  protected:
    TDispatchObject() { ServerObjects().fetch_add(1); }
    ~TDispatchObject() { ServerObjects().fetch_sub(1); }

  private:
    std::atomic<uint32_t> references_{1};
};

// The factory of one class: it lives as long as the server, so its own
// references count nothing; LockServer counts in ServerLocks.
class TClassFactory final : public IClassFactory {
  public:
    // Makes a new object and asks it for `iid`.
    using Create = HRESULT (*)(const IID& iid, void** object);
    explicit TClassFactory(Create create) : create_(create) {}

    HRESULT QueryInterface(const IID& iid, void** object) override;
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) override;
    HRESULT LockServer(int32_t lock) override;

  private:
    Create create_;
};

// Makes a `T` (a TDispatchObject), hands out `iid` of it and drops the
// creation reference, so a failed request leaves nothing behind.
template <typename T>
HRESULT CreateObject(const IID& iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    T* made = new T();
    const HRESULT hr = made->QueryInterface(iid, object);
    made->Release();
    return hr;
}

}  // namespace vm::com
