/* A host in C that knows the automation classes only by name: it asks
 * IDispatch for the identifiers and calls everything through Invoke, with
 * the arguments last first, as late-binding hosts do. Each function returns
 * 0 when every step answered as expected, else the line of the step that
 * did not. */
#include "automation_host.h"

static const IID NoIid = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

/* Calls the method `name` of `object` with `count` arguments, given last
 * first; its result code goes to *result. */
static HRESULT CallByName(IGraphono* object, const OLECHAR* name, VARIANT* arguments,
                          uint32_t count, HRESULT* result) {
    OLECHAR* names[1] = {(OLECHAR*)name};
    DISPID id = 0;
    const HRESULT found = object->lpVtbl->GetIDsOfNames(object, &NoIid, names, 1, 0x409, &id);
    if (found != S_OK) return found;
    DISPPARAMS params = {arguments, 0, count, 0};
    VARIANT answer;
    vm_variant_init(&answer);
    uint32_t argumentError = 0;
    *result = object->lpVtbl->Invoke(object, id, &NoIid, 0x409, DISPATCH_METHOD, &params, &answer,
                                     0, &argumentError);
    return S_OK;
}

/* Draws `source` as SlotHostPicture does, by name, with the colour as
 * `topColor`; CreatePictureHandle is called by its DISPID, 203, as well. */
int DispatchHostPicture(const OLECHAR* source, VARIANT topColor, VARIANT* handle) {
    IGraphono* g = (IGraphono*)HostCreate(&CLSID_CreateDisplay, &IID_IGraphono);
    HOST_CHECK(g != 0);
    HRESULT result = -1;
    VARIANT mode = HostI4(3);
    /* Names match without regard to letter case. */
    HOST_CHECK(CallByName(g, u"setmode", &mode, 1, &result) == S_OK && result == 0);
    VARIANT size[2] = {HostI4(32), HostI4(64)}; /* Height, then Width */
    HOST_CHECK(CallByName(g, u"SetDimensions", size, 2, &result) == S_OK && result == 0);
    VARIANT level = HostI4(1);
    HOST_CHECK(CallByName(g, u"SetAALevel", &level, 1, &result) == S_OK && result == 0);
    VARIANT colors[7] = {HostI4(0), HostI4(0), HostI4(0), HostI4(0), HostI4((int32_t)0xFF000000),
                         topColor,  topColor};
    HOST_CHECK(CallByName(g, u"SetColors", colors, 7, &result) == S_OK && result == 0);

    OLECHAR* names[2] = {(OLECHAR*)u"CreatePictureHandle", (OLECHAR*)u"BitmapHandle"};
    DISPID ids[2] = {0, 0};
    HOST_CHECK(g->lpVtbl->GetIDsOfNames(g, &NoIid, names, 2, 0x409, ids) == S_OK);
    HOST_CHECK(ids[0] == 203 && ids[1] == 1);
    vm_variant_init(handle);
    VARIANT arguments[2];
    vm_variant_init(&arguments[0]);
    arguments[0].vt = VT_BYREF | VT_VARIANT;
    arguments[0].pvarVal = handle;
    arguments[1] = HostText(source);
    DISPPARAMS params = {arguments, 0, 2, 0};
    VARIANT answer;
    vm_variant_init(&answer);
    result = g->lpVtbl->Invoke(g, 203, &NoIid, 0x409, DISPATCH_METHOD, &params, &answer, 0, 0);
    vm_variant_clear(&arguments[1]);
    HOST_CHECK(result == 0);
    HOST_CHECK(answer.vt == VT_I4 && answer.lVal == 0);
    HOST_CHECK(g->lpVtbl->Release(g) == 0);
    return 0;
}
