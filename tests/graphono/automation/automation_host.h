/* What both C hosts share: making an object through the server's entry
 * points, as a host in C does, and building VARIANTs. */
#ifndef AUTOMATION_HOST_H
#define AUTOMATION_HOST_H

#include "graphono_automation.h"

#define HOST_CHECK(condition)              \
    do {                                   \
        if (!(condition)) return __LINE__; \
    } while (0)

/* The object of class `clsid` offering `iid`, or null. */
static inline void* HostCreate(const CLSID* clsid, const IID* iid) {
    IClassFactory* factory = 0;
    void* object = 0;
    if (DllGetClassObject(clsid, &IID_IClassFactory, (void**)&factory) != S_OK) return 0;
    if (factory->lpVtbl->CreateInstance(factory, 0, iid, &object) != S_OK) object = 0;
    factory->lpVtbl->Release(factory);
    return object;
}

static inline VARIANT HostI4(int32_t value) {
    VARIANT v;
    vm_variant_init(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

static inline VARIANT HostI8(int64_t value) {
    VARIANT v;
    vm_variant_init(&v);
    v.vt = VT_I8;
    v.llVal = value;
    return v;
}

/* Owns a new BSTR, freed by the caller with vm_variant_clear. */
static inline VARIANT HostText(const OLECHAR* text) {
    VARIANT v;
    vm_variant_init(&v);
    v.vt = VT_BSTR;
    v.bstrVal = vm_bstr_alloc(text);
    return v;
}

#endif
