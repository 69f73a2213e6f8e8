// The parameter types our automation methods take, and how Invoke turns a
// caller's VARIANT into each: the type a parameter has in the description is
// the C++ type of the method's parameter, and each type has one way to be
// read from a VARIANT.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "platform/com/com.h"
#include "platform/com/variant.h"

namespace vm::com {

enum class TParamType {
    Int32,
    Int64,
    UInt64,
    Float32,
    Float64,
    Text,
    Variant,
    OutVariant,
    Interface
};

// A parameter's name and, where the parameter sets a setting, the value a
// new object has (for the printed type library).
struct TParamSpec {
    consteval TParamSpec(const char* name) : Name(name) {}
    consteval TParamSpec(const char* name, double initial, bool hex)
        : Name(name), HasInitial(true), Initial(initial), Hex(hex) {}
    const char* Name;
    bool HasInitial = false;
    double Initial = 0;
    bool Hex = false;  // written in hexadecimal (colours)
};

struct TParam {
    TParamSpec Spec = TParamSpec(nullptr);
    TParamType Type = TParamType::Int32;
    // For an interface parameter: the interface the argument must offer.
    const char* InterfaceName = nullptr;
    GUID InterfaceIid{};
};

// A callback interface that a method takes declares its name and identifier.
template <typename T>
concept NamedInterface = std::is_base_of_v<IUnknown, T> && requires {
    { T::kName } -> std::convertible_to<const char*>;
    T::kIid;
};

template <typename A>
consteval TParam ParamOf(const TParamSpec& name) {
    using enum TParamType;
    if constexpr (std::is_same_v<A, int32_t>)
        return {name, Int32};
    else if constexpr (std::is_same_v<A, int64_t>)
        return {name, Int64};
    else if constexpr (std::is_same_v<A, uint64_t>)
        return {name, UInt64};
    else if constexpr (std::is_same_v<A, float>)
        return {name, Float32};
    else if constexpr (std::is_same_v<A, double>)
        return {name, Float64};
    else if constexpr (std::is_same_v<A, BSTR>)
        return {name, Text};
    else if constexpr (std::is_same_v<A, VARIANT>)
        return {name, Variant};
    else if constexpr (std::is_same_v<A, VARIANT*>)
        return {name, OutVariant};
    else if constexpr (std::is_pointer_v<A> && NamedInterface<std::remove_pointer_t<A>>)
        return {name, Interface, std::remove_pointer_t<A>::kName, std::remove_pointer_t<A>::kIid};
    else
        static_assert(sizeof(A) == 0, "a parameter type automation does not carry");
}

// One argument of a call through Invoke, converted and held for the call.
template <typename A>
class Argument;

template <typename A>
requires std::is_arithmetic_v<A>
class Argument<A> {
  public:
    HRESULT Load(const VARIANT& v) {
        if constexpr (std::is_same_v<A, int32_t>)
            return ToInt32(v, value_);
        else if constexpr (std::is_same_v<A, int64_t>)
            return ToInt64(v, value_);
        else if constexpr (std::is_same_v<A, uint64_t>)
            return ToUInt64(v, value_);
        else if constexpr (std::is_same_v<A, float>)
            return ToFloat(v, value_);
        else
            return ToDouble(v, value_);
    }
    A Get() const { return value_; }

  private:
    A value_{};
};

template <>
class Argument<BSTR> {
  public:
    HRESULT Load(const VARIANT& v) {
        std::u16string text;
        if (const HRESULT hr = ToText(v, text); hr != S_OK) return hr;
        text_ = std::make_unique<Bstr>(text);
        return S_OK;
    }
    BSTR Get() const { return text_->Get(); }

  private:
    std::unique_ptr<Bstr> text_;
};

// The method gets the caller's value as it is and converts it itself.
template <>
class Argument<VARIANT> {
  public:
    HRESULT Load(const VARIANT& v) {
        const VARIANT* d = Dereferenced(v);
        if (d == nullptr) return E_POINTER;
        value_ = *d;
        return S_OK;
    }
    VARIANT Get() const { return value_; }

  private:
    VARIANT value_{};
};

// An out parameter: the caller passes its VARIANT by reference.
template <>
class Argument<VARIANT*> {
  public:
    HRESULT Load(const VARIANT& v) {
        if (v.vt != (VT_BYREF | VT_VARIANT)) return DISP_E_TYPEMISMATCH;
        if (v.pvarVal == nullptr) return E_POINTER;
        target_ = v.pvarVal;
        return S_OK;
    }
    VARIANT* Get() const { return target_; }

  private:
    VARIANT* target_ = nullptr;
};

// A callback interface: nothing (VT_EMPTY, VT_NULL, a null reference) clears
// it; an object must offer the interface.
template <NamedInterface T>
class Argument<T*> {
  public:
    HRESULT Load(const VARIANT& v) {
        const VARIANT* d = Dereferenced(v);
        if (d == nullptr) return E_POINTER;
        void* object = nullptr;
        if (d->vt == VT_DISPATCH || d->vt == VT_UNKNOWN)
            object = d->punkVal;
        else if (d->vt == (VT_BYREF | VT_DISPATCH) || d->vt == (VT_BYREF | VT_UNKNOWN)) {
            if (d->byref == nullptr) return E_POINTER;
            object = *static_cast<void**>(d->byref);
        } else if (d->vt != VT_EMPTY && d->vt != VT_NULL)
            return DISP_E_TYPEMISMATCH;
        if (object == nullptr) return S_OK;
        void* wanted = nullptr;
        if (static_cast<IUnknown*>(object)->QueryInterface(T::kIid, &wanted) != S_OK ||
            wanted == nullptr)
            return DISP_E_TYPEMISMATCH;
        T* typed = static_cast<T*>(wanted);
        held_ = ComPtr<T>(typed);
        typed->Release();  // the reference QueryInterface gave is now held_'s
        return S_OK;
    }
    T* Get() const { return held_.Get(); }

  private:
    ComPtr<T> held_;
};

}  // namespace vm::com
