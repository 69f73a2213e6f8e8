/*
 * Turns automation VARIANTs into C++ integers, floats and text, and allocates, measures and frees
 * the length-prefixed strings they carry. The numeric conversions start at ReadNumber, which
 * resolves a reference and has ReadValue fill a Number; the conversion then applies its own range
 * check to whichever kind of number came back. ToText uses ReadValue too, but first takes the
 * types whose text is not their number. Each conversion writes its output only when it returns
 * S_OK. The BSTR functions at the end depend on one shared block layout, so a string must be freed
 * and measured by the functions that match its allocation.
 */
#include "platform/com/variant.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "platform/com/com.h"
#include "vorimend/utf.h"

namespace vm::com {

namespace {

// The value of a VARIANT, before it is fitted to the wanted type.
struct Number {
    // Says which one of the three fields holds the value. Integers stay out of `r` because a
    // double cannot hold all 64-bit values: 2^53 + 1 would come back as 2^53.
    enum Kind { Signed, Unsigned, Real } kind = Signed;
    int64_t i = 0;
    uint64_t u = 0;
    double r = 0;
};

Number SignedNumber(int64_t v) {
    return {Number::Signed, v, 0, 0};
}
Number UnsignedNumber(uint64_t v) {
    return {Number::Unsigned, 0, v, 0};
}
Number RealNumber(double v) {
    return {Number::Real, 0, 0, v};
}

// Decimal texts, with blanks around them: an integer, else a float. The
// decimal point is always '.', whatever the process's locale.
HRESULT ParseNumber(std::u16string_view text, Number& out) {
    std::string ascii;
    for (char16_t c : text) {
        // Must come before the narrowing below, which would drop the high byte and turn U+0131
        // into the digit '1'.
        if (c > 0x7F) return DISP_E_TYPEMISMATCH;
        ascii += static_cast<char>(c);
    }
    const auto first = ascii.find_first_not_of(" \t");
    // Empty text is a mismatch, and so is a null BSTR, which arrives here as an empty view; only
    // VT_EMPTY reads as 0.
    if (first == std::string::npos) return DISP_E_TYPEMISMATCH;
    const auto last = ascii.find_last_not_of(" \t");
    std::string_view s(ascii.data() + first, last - first + 1);
    // std::from_chars accepts a leading minus but no plus.
    if (s.front() == '+') s.remove_prefix(1);
    const char* end = s.data() + s.size();
    int64_t i = 0;
    auto [ip, ie] = std::from_chars(s.data(), end, i);
    // The whole text has to be used up. "12.5" stops at the point and ends as a float, while
    // "9223372036854775808" is one too large for int64_t and is taken by the unsigned attempt
    // below.
    if (ie == std::errc() && ip == end) {
        out = SignedNumber(i);
        return S_OK;
    }
    uint64_t u = 0;
    auto [up, ue] = std::from_chars(s.data(), end, u);
    if (ue == std::errc() && up == end) {
        out = UnsignedNumber(u);
        return S_OK;
    }
    double r = 0;
    auto [rp, re] = std::from_chars(s.data(), end, r);
    if (rp != end || s.empty()) return DISP_E_TYPEMISMATCH;
    if (re == std::errc::result_out_of_range) return DISP_E_OVERFLOW;
    // std::from_chars also reads "inf" and "nan"; as texts these count as no number, whereas an
    // infinite VT_R8 is an overflow.
    if (re != std::errc() || !std::isfinite(r)) return DISP_E_TYPEMISMATCH;
    out = RealNumber(r);
    return S_OK;
}

// Reads the value at `p`, of type `type`.
HRESULT ReadValue(VARTYPE type, const void* p, Number& out) {
    // The argument only selects T. Copying the bytes lets `p` point either into the VARIANT's
    // union or at a caller's variable.
    auto get = [p]<typename T>(T) {
        T v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    switch (type) {
        case VT_EMPTY:
            out = SignedNumber(0);
            return S_OK;
        case VT_I1:
            out = SignedNumber(get(int8_t{}));
            return S_OK;
        case VT_I2:
            out = SignedNumber(get(int16_t{}));
            return S_OK;
        case VT_I4:
        case VT_INT:
            out = SignedNumber(get(int32_t{}));
            return S_OK;
        case VT_I8:
            out = SignedNumber(get(int64_t{}));
            return S_OK;
        case VT_UI1:
            out = UnsignedNumber(get(uint8_t{}));
            return S_OK;
        case VT_UI2:
            out = UnsignedNumber(get(uint16_t{}));
            return S_OK;
        case VT_UI4:
        case VT_UINT:
            out = UnsignedNumber(get(uint32_t{}));
            return S_OK;
        case VT_UI8:
            out = UnsignedNumber(get(uint64_t{}));
            return S_OK;
        case VT_BOOL:
            // Any nonzero value becomes -1, even a 1 stored by a careless caller, so ToUInt64
            // answers DISP_E_OVERFLOW for true.
            out = SignedNumber(get(VARIANT_BOOL{}) != 0 ? -1 : 0);
            return S_OK;
        case VT_R4: {
            const float f = get(float{});
            if (!std::isfinite(f)) return DISP_E_OVERFLOW;
            out = RealNumber(f);
            return S_OK;
        }
        case VT_R8: {
            const double d = get(double{});
            if (!std::isfinite(d)) return DISP_E_OVERFLOW;
            out = RealNumber(d);
            return S_OK;
        }
        case VT_BSTR: {
            const BSTR text = get(BSTR{});
            return ParseNumber(text == nullptr ? std::u16string_view()
                                               : std::u16string_view(text, vm_bstr_len(text)),
                               out);
        }
        default:
            return DISP_E_TYPEMISMATCH;
    }
}

HRESULT ReadNumber(const VARIANT& v, Number& out) {
    const VARIANT* d = Dereferenced(v);
    if (d == nullptr) return E_POINTER;
    // The union's members share one address, so &llVal serves for a value of any type.
    if ((d->vt & VT_BYREF) == 0) return ReadValue(d->vt, &d->llVal, out);
    const VARTYPE base = static_cast<VARTYPE>(d->vt & ~VT_BYREF);
    // Dereferenced has already followed one VARIANT reference. A second is refused, so a VARIANT
    // that refers to itself cannot cause a loop.
    if (base == VT_VARIANT) return DISP_E_BADVARTYPE;
    if (d->byref == nullptr) return E_POINTER;
    return ReadValue(base, d->byref, out);
}

// A float rounded to an integer with ties to even, when it fits [lo, hi).
template <typename T>
HRESULT RoundReal(double r, T& out) {
    // Under the default rounding mode 2.5 gives 2 and 3.5 gives 4. For an unsigned target -0.5
    // becomes -0.0, which passes the lower bound and yields 0.
    const double rounded = std::nearbyint(r);
    // 2^63 and 2^64 are exact doubles; the upper bound is exclusive.
    const double lo = std::is_signed_v<T> ? -9223372036854775808.0 : 0.0;
    const double hi = std::is_signed_v<T> ? 9223372036854775808.0 : 18446744073709551616.0;
    // Checked before the cast, which is undefined for a value outside T. The bounds are those of
    // 64-bit integers, so T must be one; ToInt32 narrows afterwards.
    if (!(rounded >= lo && rounded < hi)) return DISP_E_OVERFLOW;
    out = static_cast<T>(rounded);
    return S_OK;
}

}  // namespace

const VARIANT* Dereferenced(const VARIANT& v) {
    if (v.vt != (VT_BYREF | VT_VARIANT)) return &v;
    return v.pvarVal;
}

HRESULT ToInt64(const VARIANT& v, int64_t& out) {
    Number n;
    if (const HRESULT hr = ReadNumber(v, n); hr != S_OK) return hr;
    switch (n.kind) {
        case Number::Signed:
            out = n.i;
            return S_OK;
        case Number::Unsigned:
            if (n.u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
                return DISP_E_OVERFLOW;
            out = static_cast<int64_t>(n.u);
            return S_OK;
        case Number::Real:
            return RoundReal(n.r, out);
    }
    return DISP_E_TYPEMISMATCH;
}

HRESULT ToUInt64(const VARIANT& v, uint64_t& out) {
    Number n;
    if (const HRESULT hr = ReadNumber(v, n); hr != S_OK) return hr;
    switch (n.kind) {
        case Number::Signed:
            if (n.i < 0) return DISP_E_OVERFLOW;
            out = static_cast<uint64_t>(n.i);
            return S_OK;
        case Number::Unsigned:
            out = n.u;
            return S_OK;
        case Number::Real:
            return RoundReal(n.r, out);
    }
    return DISP_E_TYPEMISMATCH;
}

HRESULT ToInt32(const VARIANT& v, int32_t& out) {
    int64_t wide = 0;
    if (const HRESULT hr = ToInt64(v, wide); hr != S_OK) return hr;
    // The range is tested after rounding: 2147483647.4 converts, but 2147483647.5 rounds to
    // 2147483648 and overflows.
    if (wide < std::numeric_limits<int32_t>::min() || wide > std::numeric_limits<int32_t>::max())
        return DISP_E_OVERFLOW;
    out = static_cast<int32_t>(wide);
    return S_OK;
}

HRESULT ToDouble(const VARIANT& v, double& out) {
    Number n;
    if (const HRESULT hr = ReadNumber(v, n); hr != S_OK) return hr;
    switch (n.kind) {
        case Number::Signed:
            out = static_cast<double>(n.i);
            return S_OK;
        case Number::Unsigned:
            out = static_cast<double>(n.u);
            return S_OK;
        case Number::Real:
            out = n.r;
            return S_OK;
    }
    return DISP_E_TYPEMISMATCH;
}

HRESULT ToFloat(const VARIANT& v, float& out) {
    double wide = 0;
    if (const HRESULT hr = ToDouble(v, wide); hr != S_OK) return hr;
    // Compared as a double, because narrowing a value beyond float's range is undefined.
    if (std::fabs(wide) > static_cast<double>(std::numeric_limits<float>::max()))
        return DISP_E_OVERFLOW;
    out = static_cast<float>(wide);
    return S_OK;
}

HRESULT ToText(const VARIANT& v, std::u16string& out) {
    const VARIANT* d = Dereferenced(v);
    if (d == nullptr) return E_POINTER;
    VARTYPE type = d->vt;
    const void* p = &d->llVal;
    if ((type & VT_BYREF) != 0) {
        type = static_cast<VARTYPE>(type & ~VT_BYREF);
        if (type == VT_VARIANT) return DISP_E_BADVARTYPE;
        p = d->byref;
        if (p == nullptr) return E_POINTER;
    }
    if (type == VT_BSTR) {
        BSTR text;
        std::memcpy(&text, p, sizeof text);
        // The length comes from the prefix, so zero characters inside the text are kept.
        out = text == nullptr ? std::u16string() : std::u16string(text, vm_bstr_len(text));
        return S_OK;
    }
    if (type == VT_EMPTY || type == VT_NULL) {
        out.clear();
        return S_OK;
    }
    // Has to precede ReadValue, which would turn true into -1.
    if (type == VT_BOOL) {
        VARIANT_BOOL b;
        std::memcpy(&b, p, sizeof b);
        out = b != 0 ? u"True" : u"False";
        return S_OK;
    }
    Number n;
    if (const HRESULT hr = ReadValue(type, p, n); hr != S_OK) return hr;
    // Ample for the shortest form of a double, at most 24 characters, so the results of to_chars
    // are not checked.
    char digits[64];
    std::to_chars_result written{};
    // A VT_R4 is printed as a float again: 0.1f gives "0.1", while its widened double would give
    // "0.10000000149011612".
    if (n.kind == Number::Signed)
        written = std::to_chars(digits, digits + sizeof digits, n.i);
    else if (n.kind == Number::Unsigned)
        written = std::to_chars(digits, digits + sizeof digits, n.u);
    else if (type == VT_R4)
        written = std::to_chars(digits, digits + sizeof digits, static_cast<float>(n.r));
    else
        written = std::to_chars(digits, digits + sizeof digits, n.r);
    out = vm::Utf8ToUtf16(std::string_view(digits, static_cast<std::size_t>(written.ptr - digits)));
    return S_OK;
}

VARIANT Int64Variant(int64_t value) {
    VARIANT v{};
    v.vt = VT_I8;
    v.llVal = value;
    return v;
}

Bstr::Bstr(const std::u16string& text)
    : text_(vm_bstr_alloc_len(text.data(), static_cast<uint32_t>(text.size()))) {
    // Throwing on a failed allocation means Get() is never null on a constructed Bstr.
    if (text.size() > UINT32_MAX / 2 || text_ == nullptr) throw std::bad_alloc();
}

Bstr::~Bstr() {
    vm_bstr_free(text_);
}

}  // namespace vm::com

// The length prefix is the byte count, as hosts that read it themselves
// expect; the block behind it is one allocation.
extern "C" BSTR vm_bstr_alloc_len(const OLECHAR* text, uint32_t length) {
    // Keeps the byte count and the block size within 32 bits: the longest text, 2147483643
    // characters, needs 4294967292 bytes.
    if (length > (UINT32_MAX - 8) / 2) return nullptr;
    // Four bytes of prefix, the characters and a terminating zero. "abc" takes 12 bytes, with 6 in
    // the prefix, and the returned pointer is 4 bytes into the block.
    auto* block = static_cast<unsigned char*>(std::malloc(4 + (std::size_t{length} + 1) * 2));
    if (block == nullptr) return nullptr;
    const uint32_t bytes = length * 2;
    std::memcpy(block, &bytes, 4);
    auto* chars = reinterpret_cast<OLECHAR*>(block + 4);
    // A null `text` with a length gives that many zero characters for the caller to fill in.
    if (text != nullptr && length > 0)
        std::memcpy(chars, text, std::size_t{length} * 2);
    else if (length > 0)
        std::memset(chars, 0, std::size_t{length} * 2);
    chars[length] = 0;
    return chars;
}

extern "C" BSTR vm_bstr_alloc(const OLECHAR* text) {
    uint32_t length = 0;
    // The scan's limit lies just above the longest length vm_bstr_alloc_len accepts, so an
    // overlong text yields null instead of wrapping the counter. A null `text` yields an empty
    // string.
    if (text != nullptr)
        while (text[length] != 0 && length < UINT32_MAX / 2) ++length;
    return vm_bstr_alloc_len(text, length);
}

extern "C" void vm_bstr_free(BSTR text) {
    // Steps back over the prefix to the address malloc returned; a pointer to ordinary characters
    // must not be passed.
    if (text != nullptr) std::free(reinterpret_cast<unsigned char*>(text) - 4);
}

extern "C" uint32_t vm_bstr_len(BSTR text) {
    if (text == nullptr) return 0;
    uint32_t bytes;
    std::memcpy(&bytes, reinterpret_cast<unsigned char*>(text) - 4, 4);
    return bytes / 2;
}

extern "C" void vm_variant_init(VARIANT* v) {
    // Overwrites without releasing, so a VARIANT that already owns something goes to
    // vm_variant_clear instead.
    if (v != nullptr) *v = VARIANT{};
}

extern "C" HRESULT vm_variant_clear(VARIANT* v) {
    if (v == nullptr) return E_INVALIDARG;
    // The exact comparison leaves by-reference types alone, as their target belongs to someone
    // else. Resetting to VT_EMPTY afterwards means a second call finds nothing to release.
    if (v->vt == VT_BSTR)
        vm_bstr_free(v->bstrVal);
    else if ((v->vt == VT_DISPATCH || v->vt == VT_UNKNOWN) && v->punkVal != nullptr)
        static_cast<vm::com::IUnknown*>(v->punkVal)->Release();
    *v = VARIANT{};
    return S_OK;
}
