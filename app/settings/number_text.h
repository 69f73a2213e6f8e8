// Numbers as the window's fields hold them: text in the user's notation, whose
// decimal separator is always passed in (only the adapters ask the system for
// it). Nothing here depends on the C locale.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vm {

// A text that does not convert; what() is the text the user sees.
class ConversionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

std::string NotAFloatMessage(std::string_view text);  // "'x' is not a valid floating point value"
std::string NotAnIntegerMessage(std::string_view text);  // "'x' is not a valid integer value"

// Float text: at most 15 significant digits, trailing zeros and a trailing
// separator dropped; fixed notation from 0.00001 up to 15 digits before the
// separator, otherwise "E" notation with the shortest exponent ("1E-6",
// "1.5E20"). Throws vm::NumericError for an infinity or a NaN.
std::string FloatToText(double value, std::string_view decimalSeparator);
// Plain decimal digits, a leading minus sign when negative.
std::string IntegerText(int64_t value);
// Fixed notation with exactly `decimals` decimals, rounded half away from
// zero (0.125 gives "0.13"); a result of zero carries no sign.
std::string FixedText(double value, int decimals, std::string_view decimalSeparator);

// An optional sign, digits with at most one decimal separator (at least one
// digit in all), an optional exponent after "E" or "e"; blanks around the
// text are allowed. Throws ConversionError for anything else, for a value
// beyond the double range, and for the other notation's separator.
double ParseFloat(std::string_view text, std::string_view decimalSeparator);
// A 32-bit integer in decimal, or hexadecimal after "0x"; blanks around the
// text are allowed. Throws ConversionError otherwise.
int32_t ParseInteger(std::string_view text);

// Spin-button arithmetic on a field's text: convert, add delta, write back.
// Float: double precision and float text; integer: 32-bit, where leaving the
// range is a vm::NumericError rather than a wrap-around.
std::string SpinFloatText(std::string_view text, double delta, std::string_view decimalSeparator);
std::string SpinIntegerText(std::string_view text, int32_t delta);

}  // namespace vm
