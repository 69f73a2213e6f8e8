// A type library as one static description: its classes and interfaces, each
// method's name, dispatch identifier, help and parameters in slot order. The
// parameter types are read from the C++ declaration of the method itself, so
// the description cannot drift from the slots a host calls. IDispatch is
// answered from it (dispatch.h), registration writes its identifiers
// (registry.h), and the readable type library and the C header are printed
// from it.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <tuple>
#include <type_traits>

#include "platform/com/com.h"
#include "platform/com/invoke_arguments.h"

namespace vm::com {

// Calls the method with the arguments in declaration order, already checked
// to be as many as it takes.
using TInvoker = HRESULT (*)(IDispatch* self, const VARIANT* const* arguments,
                             uint32_t* argumentError);

inline constexpr std::size_t kMaxParams = 8;

struct TMethod {
    const char* Name;
    DISPID Id;
    const char* Help;  // null: none
    std::array<TParam, kMaxParams> Params;
    std::size_t ParamCount;
    TInvoker Invoke;

    std::span<const TParam> Parameters() const { return {Params.data(), ParamCount}; }
};

// What a type description says of its type.
enum TTypeFlags : unsigned {
    kTypeOleAutomation = 1,  // its parameters are all automation types
    kTypeDispatchable = 2,   // reachable through IDispatch
    kTypeCreatable = 4,      // a class clients may create
};

struct TInterface {
    const char* Name;
    GUID Iid;
    const char* Help;  // null: none
    unsigned Flags;
    std::span<const TMethod> Methods;  // in slot order, from slot 7

    // The method with dispatch identifier `id`, or null.
    const TMethod* Find(DISPID id) const;
};

struct TClass {
    const char* Name;
    GUID Clsid;
    const char* Help;
    unsigned Flags;
    const TInterface* Default;
};

// One entry of the library, in the library's order.
struct TTypeItem {
    const TInterface* Interface;  // or
    const TClass* Class;
};

struct TTypeLibrary {
    const char* Name;
    const char* Help;
    GUID Libid;
    uint16_t MajorVersion;
    uint16_t MinorVersion;
    LCID Locale;
    std::span<const TTypeItem> Items;
};

// The first own slot of an interface derived from IDispatch.
inline constexpr int kFirstOwnSlot = 7;

namespace detail {

template <auto M>
struct MethodOf;
template <typename I, typename... A, HRESULT (I::*M)(A...)>
struct MethodOf<M> {
    using Interface = I;
    static constexpr std::size_t Arity = sizeof...(A);

    static HRESULT Invoke(IDispatch* self, const VARIANT* const* arguments,
                          uint32_t* argumentError) {
        return Call(self, arguments, argumentError, std::index_sequence_for<A...>());
    }

    template <std::size_t... K>
    static HRESULT Call(IDispatch* self, const VARIANT* const* arguments, uint32_t* argumentError,
                        std::index_sequence<K...>) {
        std::tuple<Argument<A>...> held;
        HRESULT failed = S_OK;
        auto load = [&](auto& argument, std::size_t index) {
            if (failed != S_OK) return;
            failed = argument.Load(*arguments[index]);
            if (failed != S_OK && argumentError != nullptr)
                *argumentError = static_cast<uint32_t>(index);
        };
        (load(std::get<K>(held), K), ...);
        if (failed != S_OK) return failed;
        return (static_cast<I*>(self)->*M)(std::get<K>(held).Get()...);
    }

    template <std::size_t N>
    static consteval void Describe(std::array<TParam, kMaxParams>& params,
                                   const TParamSpec (&names)[N]) {
        std::size_t i = 0;
        ((params[i] = ParamOf<A>(names[i]), ++i), ...);
    }
};

}  // namespace detail

// A row of an interface's method table: the parameter types come from `M`,
// the names in `names` (one per parameter).
template <auto M, std::size_t N>
consteval TMethod Method(const char* name, DISPID id, const TParamSpec (&names)[N],
                         const char* help = nullptr) {
    using Of = detail::MethodOf<M>;
    static_assert(N == Of::Arity, "one name per parameter");
    static_assert(N <= kMaxParams);
    TMethod m{name, id, help, {}, N, &Of::Invoke};
    Of::Describe(m.Params, names);
    return m;
}

}  // namespace vm::com
