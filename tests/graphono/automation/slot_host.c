/* A host in C that calls the automation classes through their function
 * tables, slot by slot, as generated in graphono_automation.h. Each function
 * returns 0 when every step answered as expected, else the line of the step
 * that did not. */
#include "automation_host.h"

/* Draws `source` in mode 3 on a new CreateDisplay, `topColor` and
 * `bottomColor` as given, the other settings small and plain; the picture's
 * handle goes to *handle. */
int SlotHostPicture(const OLECHAR* source, VARIANT topColor, int64_t* handle) {
    IGraphono* g = (IGraphono*)HostCreate(&CLSID_CreateDisplay, &IID_IGraphono);
    HOST_CHECK(g != 0);
    HOST_CHECK(g->lpVtbl->SetMode(g, 3) == 0);
    HOST_CHECK(g->lpVtbl->SetDimensions(g, 64, 32) == 0);
    HOST_CHECK(g->lpVtbl->SetAALevel(g, 1) == 0);
    HOST_CHECK(g->lpVtbl->SetColors(g, topColor, topColor, HostI4((int32_t)0xFF000000), HostI4(0),
                                    HostI4(0), HostI4(0), HostI4(0)) == 0);
    VARIANT name = HostText(source);
    VARIANT out;
    vm_variant_init(&out);
    const HRESULT result = g->lpVtbl->CreatePictureHandle(g, name, &out);
    vm_variant_clear(&name);
    HOST_CHECK(result == 0);
    HOST_CHECK(out.vt == VT_I8);
    *handle = out.llVal;
    HOST_CHECK(g->lpVtbl->Release(g) == 0);
    return 0;
}

/* A new CreateDisplay with nothing set but the mode draws `source`. */
int SlotHostDefaultPicture(const OLECHAR* source, int64_t* handle) {
    IGraphono* g = (IGraphono*)HostCreate(&CLSID_CreateDisplay, &IID_IGraphono);
    HOST_CHECK(g != 0);
    HOST_CHECK(g->lpVtbl->SetMode(g, 3) == 0);
    VARIANT name = HostText(source);
    VARIANT out;
    vm_variant_init(&out);
    const HRESULT result = g->lpVtbl->CreatePictureHandle(g, name, &out);
    vm_variant_clear(&name);
    HOST_CHECK(result == 0 && out.vt == VT_I8);
    *handle = out.llVal;
    HOST_CHECK(g->lpVtbl->Release(g) == 0);
    return 0;
}

/* The spectrogram's own setter rule, and the checks its requests make
 * before anything is drawn. */
int SlotHostSpectogram(const OLECHAR* missingFile) {
    ISpectogram* s = (ISpectogram*)HostCreate(&CLSID_Spectogram, &IID_ISpectogram);
    HOST_CHECK(s != 0);
    HOST_CHECK(s->lpVtbl->SetAALevel(s, 0) == 1);
    HOST_CHECK(s->lpVtbl->SetAALevel(s, -3) == 1);
    HOST_CHECK(s->lpVtbl->SetAALevel(s, 3) == 0);
    HOST_CHECK(s->lpVtbl->SetParameters(s, 8000, (int32_t)0x80000004u) == 0);
    VARIANT name = HostText(missingFile);
    VARIANT out;
    vm_variant_init(&out);
    HOST_CHECK(s->lpVtbl->CreateSpectogramHandle(s, name, &out) == 9);
    HOST_CHECK(out.vt == VT_I8 && out.llVal == 0);
    vm_variant_clear(&name);
    HOST_CHECK(s->lpVtbl->StartRealTime(s, HostI4(1)) == 7);
    HOST_CHECK(s->lpVtbl->Release(s) == 0);
    return 0;
}
