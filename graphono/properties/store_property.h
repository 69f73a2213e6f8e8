// Storing a value in a picture setting by its property's rule: the one
// place where the setters of the automation object and the copy of a
// request block turn what a host gives into a setting.
#pragma once

#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "graphono/properties/picture_properties.h"

namespace graphono {

// A zero-terminated UTF-16 text; a null pointer is an empty text.
inline std::u16string Utf16Text(const char16_t* text) {
    return text == nullptr ? std::u16string() : std::u16string(text);
}

// Stores `value` in the property's field by the property's rule: integers
// keep the bits that fit (a colour given as a negative 32-bit number and as
// its unsigned form is one colour), a flag is set by any nonzero value, a
// null text is empty.
template <typename V>
void StoreProperty(const TPictureProperty& property, TPictureSettings& settings, V value) {
    // Texts are converted first, so that the rules below only ever see
    // values of one kind.
    if constexpr (std::is_same_v<V, const char16_t*>) {
        StoreProperty(property, settings, Utf16Text(value));
    } else {
        std::visit(
            [&](auto field) {
                auto& target = settings.*field.Setting;
                using T = std::remove_cvref_t<decltype(target)>;
                if constexpr (std::is_same_v<T, bool> && std::is_integral_v<V>) {
                    target = value != V{};
                } else if constexpr (std::is_constructible_v<T, V> &&
                                     std::is_arithmetic_v<T> == std::is_arithmetic_v<V>) {
                    T stored = static_cast<T>(std::move(value));
                    if constexpr (std::is_arithmetic_v<T>)
                        if (property.Rule == TStoreRule::ZeroMeansOne && stored == T{0})
                            stored = T{1};
                    target = std::move(stored);
                } else {
                    throw std::logic_error(std::string(property.Name) + " cannot take this value");
                }
            },
            property.Field);
    }
}

}  // namespace graphono
