/*
 * Answers late-bound calls from a table of method descriptions: a name becomes an identifier, and
 * the identifier finds the method to call. DispatchInvoke sorts the caller's arguments into
 * declaration order before the method converts them, and turns C++ exceptions into result codes,
 * since a host behind a function table cannot catch them. The object and lock counters are shared
 * state: the class factory changes the locks, and ServerCanUnload reads both.
 */
#include "platform/com/dispatch.h"

#include <cstdint>
#include <new>
#include <string_view>

namespace vm::com {

namespace {

// Folds only A to Z. The length test inside the loop keeps a longer `name` from reading past the
// end of `ascii`; the last test rejects a mere prefix, so "Ad" does not match "Add".
bool SameName(const OLECHAR* name, std::string_view ascii) {
    std::size_t i = 0;
    for (; name[i] != 0; ++i) {
        if (i >= ascii.size()) return false;
        auto fold = [](char32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        if (fold(name[i]) != fold(static_cast<unsigned char>(ascii[i]))) return false;
    }
    return i == ascii.size();
}

}  // namespace

const TMethod* TInterface::Find(DISPID id) const {
    for (const TMethod& m : Methods)
        if (m.Id == id) return &m;
    return nullptr;
}

HRESULT DispatchIdsOfNames(const TInterface& info, OLECHAR** names, uint32_t count, DISPID* ids) {
    if (names == nullptr || ids == nullptr) return E_INVALIDARG;
    if (count == 0) return S_OK;
    // Each slot starts as unknown, so the early returns below leave no identifier unset.
    for (uint32_t i = 0; i < count; ++i) ids[i] = -1;
    if (names[0] == nullptr) return DISP_E_UNKNOWNNAME;
    const TMethod* method = nullptr;
    for (const TMethod& m : info.Methods)
        if (SameName(names[0], m.Name)) method = &m;
    if (method == nullptr) return DISP_E_UNKNOWNNAME;
    ids[0] = method->Id;
    HRESULT hr = S_OK;
    // For a method with parameters (x, y), a second name "Y" gives ids[1] = 1. An unknown name
    // keeps its -1 and the loop goes on, so the host can see which names failed.
    for (uint32_t i = 1; i < count; ++i) {
        const auto params = method->Parameters();
        for (std::size_t p = 0; p < params.size(); ++p)
            if (names[i] != nullptr && SameName(names[i], params[p].Spec.Name))
                ids[i] = static_cast<DISPID>(p);
        if (ids[i] == -1) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

HRESULT DispatchInvoke(const TInterface& info, IDispatch* self, DISPID id, uint16_t flags,
                       DISPPARAMS* params, VARIANT* result, uint32_t* argumentError) {
    const TMethod* method = info.Find(id);
    // Only the method bit is tested, so a call that sets DISPATCH_PROPERTYGET as well is still
    // accepted.
    if (method == nullptr || (flags & DISPATCH_METHOD) == 0) return DISP_E_MEMBERNOTFOUND;
    if (params == nullptr) return E_INVALIDARG;
    const std::size_t wanted = method->ParamCount;
    if (params->cArgs != wanted) return DISP_E_BADPARAMCOUNT;
    if (params->cNamedArgs > params->cArgs) return E_INVALIDARG;
    if (wanted > 0 && params->rgvarg == nullptr) return E_INVALIDARG;
    if (params->cNamedArgs > 0 && params->rgdispidNamedArgs == nullptr) return E_INVALIDARG;

    // Declaration order: positional arguments come last to first after the
    // named ones, which say their positions themselves.
    const VARIANT* ordered[kMaxParams] = {};
    // Remembers which rgvarg entry fed each parameter, because errors are reported in the caller's
    // numbering.
    uint32_t source[kMaxParams] = {};
    for (uint32_t k = 0; k < params->cNamedArgs; ++k) {
        const DISPID position = params->rgdispidNamedArgs[k];
        if (position < 0 || static_cast<std::size_t>(position) >= wanted) {
            if (argumentError != nullptr) *argumentError = k;
            return DISP_E_UNKNOWNNAME;
        }
        if (ordered[position] != nullptr) return E_INVALIDARG;
        ordered[position] = &params->rgvarg[k];
        source[position] = k;
    }
    // With three arguments, the first of them named for position 2, parameters 0 and 1 come from
    // rgvarg[2] and rgvarg[1]. A positional argument that lands on a parameter already named is
    // refused.
    const uint32_t positional = params->cArgs - params->cNamedArgs;
    for (uint32_t p = 0; p < positional; ++p) {
        if (ordered[p] != nullptr) return E_INVALIDARG;
        const uint32_t at = params->cArgs - 1 - p;
        ordered[p] = &params->rgvarg[at];
        source[p] = at;
    }
    for (std::size_t p = 0; p < wanted; ++p)
        if (ordered[p] == nullptr) return DISP_E_PARAMNOTOPTIONAL;

    // Set only when an argument did not convert; a method that fails on its
    // own VARIANT says nothing about which.
    uint32_t failedAt = UINT32_MAX;
    HRESULT hr = E_FAIL;
    try {
        hr = method->Invoke(self, ordered, &failedAt);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
    // The initial UINT32_MAX fails the range test, so `argumentError` stays untouched unless a
    // conversion failed. With three positional arguments, a failure at parameter 0 is reported as
    // 2.
    if (hr < 0 && argumentError != nullptr && failedAt < wanted) *argumentError = source[failedAt];
    // The caller's result VARIANT is empty by the rules of the call; it is
    // overwritten, never freed.
    if (hr >= 0 && result != nullptr) {
        *result = VARIANT{};
        result->vt = VT_I4;
        result->lVal = hr;
    }
    return hr;
}

// A static inside the function is built on first use, so the counter is ready even for objects
// made during static initialisation.
std::atomic<int64_t>& ServerObjects() {
    static std::atomic<int64_t> count{0};
    return count;
}

std::atomic<int64_t>& ServerLocks() {
    static std::atomic<int64_t> count{0};
    return count;
}

bool ServerCanUnload() {
    return ServerObjects().load() == 0 && ServerLocks().load() == 0;
}

// Adds no reference, since AddRef and Release of the factory count nothing.
HRESULT TClassFactory::QueryInterface(const IID& iid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (SameGuid(iid, IUnknown::kIid) || SameGuid(iid, IClassFactory::kIid)) {
        *object = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT TClassFactory::CreateInstance(IUnknown* outer, const IID& iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    try {
        return create_(iid, object);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

// fetch_sub returns the count before the subtraction: 1 goes to 0 and stays there, while 0 goes to
// -1 and is put back.
HRESULT TClassFactory::LockServer(int32_t lock) {
    if (lock != 0)
        ServerLocks().fetch_add(1);
    else if (ServerLocks().fetch_sub(1) <= 0)
        ServerLocks().fetch_add(1);  // an unlock without its lock changes nothing
    return S_OK;
}

}  // namespace vm::com
