/*
 * The data that crosses our automation interfaces, for hosts in C and C++:
 * GUIDs, result codes (HRESULT), length-prefixed UTF-16 strings (BSTR),
 * VARIANTs and the argument block of IDispatch::Invoke. The layouts and the
 * numeric values are those automation hosts already use on 64-bit systems, so
 * a host's own definitions of them fit as well.
 *
 * Interfaces are reached through a pointer to a table of functions: slot 0
 * QueryInterface, 1 AddRef, 2 Release, then for IDispatch 3
 * GetTypeInfoCount, 4 GetTypeInfo, 5 GetIDsOfNames, 6 Invoke, then the
 * interface's own methods. Each function takes the interface pointer first.
 */
#ifndef VORIMEND_COM_H
#define VORIMEND_COM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
typedef char16_t OLECHAR;
#else
#include <uchar.h>
typedef char16_t OLECHAR;
#endif

typedef int32_t HRESULT;
typedef int32_t DISPID;
typedef uint32_t LCID;
typedef uint16_t VARTYPE;
typedef int16_t VARIANT_BOOL;
/* A string whose length in bytes is stored in the four bytes before its
 * first character; it is zero-terminated as well. Made and freed only by
 * vm_bstr_alloc and vm_bstr_free. */
typedef OLECHAR* BSTR;

typedef struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} GUID;
typedef GUID IID;
typedef GUID CLSID;

#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

/* Result codes. Success is zero or positive. */
#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_NOTIMPL ((HRESULT)0x80004001)
#define E_NOINTERFACE ((HRESULT)0x80004002)
#define E_POINTER ((HRESULT)0x80004003)
#define E_FAIL ((HRESULT)0x80004005)
#define E_UNEXPECTED ((HRESULT)0x8000FFFF)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define E_INVALIDARG ((HRESULT)0x80070057)
#define DISP_E_MEMBERNOTFOUND ((HRESULT)0x80020003)
#define DISP_E_TYPEMISMATCH ((HRESULT)0x80020005)
#define DISP_E_UNKNOWNNAME ((HRESULT)0x80020006)
#define DISP_E_NONAMEDARGS ((HRESULT)0x80020007)
#define DISP_E_BADVARTYPE ((HRESULT)0x80020008)
#define DISP_E_OVERFLOW ((HRESULT)0x8002000A)
#define DISP_E_BADINDEX ((HRESULT)0x8002000B)
#define DISP_E_BADPARAMCOUNT ((HRESULT)0x8002000E)
#define DISP_E_PARAMNOTOPTIONAL ((HRESULT)0x8002000F)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110)
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111)
#define SELFREG_E_TYPELIB ((HRESULT)0x80040200)
#define SELFREG_E_CLASS ((HRESULT)0x80040201)

/* VARIANT types. */
enum {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_BYREF = 0x4000
};

/* Invoke's kinds of call. */
enum { DISPATCH_METHOD = 1, DISPATCH_PROPERTYGET = 2 };

typedef struct VARIANT {
    VARTYPE vt;
    uint16_t wReserved1;
    uint16_t wReserved2;
    uint16_t wReserved3;
    union {
        int64_t llVal;
        int32_t lVal;
        uint8_t bVal;
        int16_t iVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        HRESULT scode;
        int8_t cVal;
        uint16_t uiVal;
        uint32_t ulVal;
        uint64_t ullVal;
        int32_t intVal;
        uint32_t uintVal;
        BSTR bstrVal;
        void* punkVal;  /* an IUnknown */
        void* pdispVal; /* an IDispatch */
        struct VARIANT* pvarVal;
        void* byref;
        /* Room for the largest member hosts use (two pointers). */
        void* reserved[2];
    };
} VARIANT;
typedef VARIANT VARIANTARG;

/* The arguments of Invoke, last argument first. */
typedef struct DISPPARAMS {
    VARIANTARG* rgvarg;
    DISPID* rgdispidNamedArgs;
    uint32_t cArgs;
    uint32_t cNamedArgs;
} DISPPARAMS;

typedef struct EXCEPINFO {
    uint16_t wCode;
    uint16_t wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    uint32_t dwHelpContext;
    void* pvReserved;
    HRESULT (*pfnDeferredFillIn)(struct EXCEPINFO*);
    HRESULT scode;
} EXCEPINFO;

#define VM_COM_API __attribute__((visibility("default")))

/* A new BSTR with the characters of the zero-terminated `text` (an empty one
 * for null), or `length` characters of it; null when memory ran out. */
VM_COM_API BSTR vm_bstr_alloc(const OLECHAR* text);
VM_COM_API BSTR vm_bstr_alloc_len(const OLECHAR* text, uint32_t length);
/* Frees a BSTR made by vm_bstr_alloc; null is ignored. */
VM_COM_API void vm_bstr_free(BSTR text);
/* The characters of a BSTR; 0 for null. */
VM_COM_API uint32_t vm_bstr_len(BSTR text);
/* Sets `v` to VT_EMPTY without looking at what it held. */
VM_COM_API void vm_variant_init(VARIANT* v);
/* Frees what `v` owns (a BSTR, an interface reference) and sets VT_EMPTY. */
VM_COM_API HRESULT vm_variant_clear(VARIANT* v);

#ifdef __cplusplus
}
#endif

#endif
