// Random calls through IDispatch::Invoke on the two automation classes:
// arbitrary dispatch identifiers, kinds of call, counts of arguments and
// VARIANTs of every type, by value and by reference, null references among
// them. Whatever comes in, Invoke answers with a result code; a crash, a
// sanitizer report or a leak is a bug.
//
// Two methods are left out because they act on the machine rather than the
// object: writing an image file (DISPID 201) and loading a plug-in (202).
// Source names that carry a memory address ("POINTER:") are left out too:
// they are a host's promise about its own memory.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "graphono/automation/automation_objects.h"
#include "graphono/automation/interfaces.h"
#include "vorimend_gdi.h"

namespace {

class Input {
  public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return at_ >= size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint64_t Word() {
        uint64_t w = 0;
        for (int i = 0; i < 8; ++i) w = w << 8 | Byte();
        return w;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

constexpr VARTYPE kTypes[] = {VT_EMPTY, VT_NULL,     VT_I2,    VT_I4,   VT_R4,      VT_R8,
                              VT_BSTR,  VT_DISPATCH, VT_ERROR, VT_BOOL, VT_VARIANT, VT_UNKNOWN,
                              VT_I1,    VT_UI1,      VT_UI2,   VT_UI4,  VT_I8,      VT_UI8,
                              VT_INT,   VT_UINT,     0x3FF};

bool NamesMemory(const std::u16string& text) {
    static const char prefix[] = "pointer";
    for (size_t i = 0; i < 7; ++i)
        if (i >= text.size() || (text[i] | 0x20) != prefix[i]) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const bool spectogram = in.Byte() & 1;
    const GUID clsid = spectogram ? graphono::kSpectogramClsid : graphono::kCreateDisplayClsid;
    const GUID iid = spectogram ? graphono::ISpectogram::kIid : graphono::IGraphono::kIid;
    vm::com::IClassFactory* factory = nullptr;
    if (graphono::GetClassObject(clsid, vm::com::IClassFactory::kIid,
                                 reinterpret_cast<void**>(&factory)) != S_OK)
        __builtin_trap();
    vm::com::IDispatch* object = nullptr;
    if (factory->CreateInstance(nullptr, iid, reinterpret_cast<void**>(&object)) != S_OK)
        __builtin_trap();

    for (int call = 0; call < 16 && !in.Empty(); ++call) {
        DISPID id = 195 + in.Byte() % 36;
        if (id == 201 || id == 202) id = 203;
        const uint16_t flags = in.Byte() % 4;
        const uint32_t count = in.Byte() % 9;
        const uint32_t named = std::min<uint32_t>(in.Byte() % 3, count);
        std::vector<VARIANT> arguments(count);
        std::vector<DISPID> names(named);
        VARIANT outs[8] = {};  // targets of VARIANT references, empty as out arguments are
        VARIANT held[8] = {};  // values passed by reference
        std::vector<BSTR> made;
        bool skip = false;
        for (uint32_t k = 0; k < count; ++k) {
            VARIANT& v = arguments[k];
            const uint8_t kind = in.Byte();
            const bool byReference = kind & 0x80;
            v.vt = kTypes[(kind & 0x7F) % std::size(kTypes)];
            if (v.vt == VT_BSTR) {
                std::u16string text;
                for (uint8_t n = in.Byte() % 64; n > 0; --n)
                    text += static_cast<char16_t>(in.Byte() | in.Byte() << 8);
                skip = skip || NamesMemory(text);
                v.bstrVal = vm_bstr_alloc_len(text.data(), static_cast<uint32_t>(text.size()));
                made.push_back(v.bstrVal);
            } else if (v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN) {
                v.pdispVal = in.Byte() & 1 ? object : nullptr;
            } else if (v.vt == VT_VARIANT) {
                // A reference to a VARIANT: an out slot, another argument,
                // or nothing.
                v.vt = VT_BYREF | VT_VARIANT;
                const uint8_t target = in.Byte();
                v.pvarVal = target < 64    ? &outs[target % 8]
                            : target < 128 ? &arguments[target % count]
                                           : nullptr;
            } else {
                v.llVal = static_cast<int64_t>(in.Word());
            }
            if (byReference && v.vt != (VT_BYREF | VT_VARIANT)) {
                // The value moves to a slot of its own, the argument points
                // to it (or to nothing).
                held[k] = v;
                v.vt |= VT_BYREF;
                v.byref = in.Byte() & 1 ? static_cast<void*>(&held[k].llVal) : nullptr;
            }
        }
        for (uint32_t k = 0; k < named; ++k) names[k] = static_cast<DISPID>(in.Byte() % 10) - 1;
        if (!skip) {
            DISPPARAMS params{arguments.data(), names.data(), count, named};
            VARIANT result{};
            uint32_t argumentError = 0;
            object->Invoke(id, vm::com::IUnknown::kIid, 0x409, flags,
                           in.Byte() == 0 ? nullptr : &params, &result, nullptr, &argumentError);
        }
        // The caller frees what it made; handles handed out are the caller's
        // (a number that is no handle is refused by the delete).
        for (BSTR text : made) vm_bstr_free(text);
        for (VARIANT& v : outs)
            if (v.vt == VT_I8) vm_bitmap_delete(static_cast<uint64_t>(v.llVal));
        for (VARIANT& v : arguments)
            if (v.vt == VT_I8) vm_bitmap_delete(static_cast<uint64_t>(v.llVal));
    }
    object->Release();
    return 0;
}
