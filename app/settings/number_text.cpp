/*
 * Converts between field text and numbers in both directions. For output a double is expanded into
 * a long decimal digit string, rounded at the wanted place and laid out in fixed or E notation.
 * For input the text is rewritten into the form from_chars reads, while digit counts are kept to
 * classify a range error. The spin functions chain the two: parse, add the step, check the result,
 * write it back.
 */
#include "app/settings/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/ini/ini_file.h"
#include "vorimend/numeric.h"

namespace vm {

namespace {

// |value| = 0.d1d2d3... is kept as the digits "d1d2d3..." and the power of
// ten of d1: 0.0575 is {"575", -2}.
struct TDigits {
    std::string digits;  // no leading zero; empty means zero
    int exponent = 0;
};

// So many digits that rounding at any place we round to is decided by the
// exact binary value, never by an earlier rounding.
constexpr int kExactDigits = 60;

// Needs a finite value, because an infinity or NaN prints without the 'e' searched for below; both
// callers check that first. The sign is dropped here and put back by the callers.
TDigits ExactDigits(double value) {
    TDigits d;
    if (value == 0) return d;
    char text[kExactDigits + 16];
    const auto result = std::to_chars(text, text + sizeof text, std::fabs(value),
                                      std::chars_format::scientific, kExactDigits);
    const std::string_view s(text, size_t(result.ptr - text));  // "d.ddd...e-05"
    const size_t e = s.find('e');
    d.digits = std::string(1, s[0]) + std::string(s.substr(2, e - 2));
    // from_chars accepts a minus sign but no plus, so a plus is stepped over.
    std::from_chars(s.data() + e + (s[e + 1] == '+' ? 2 : 1), s.data() + s.size(), d.exponent);
    return d;
}

// Keeps the first `keep` digits (none when keep <= 0), rounding half away
// from zero, and drops trailing zeros.
TDigits Rounded(TDigits d, int keep) {
    // At keep = 0 the first digit can still round up into a new one: 0.006 to two decimals has
    // exponent -3 and keep 0, and becomes "1" with exponent -2, which is 0.01. Below 0 the value
    // is under a tenth of the last place and is simply zero.
    if (keep < 0) return {};
    if (size_t(keep) < d.digits.size()) {
        const bool up = d.digits[size_t(keep)] >= '5';
        d.digits.resize(size_t(keep));
        if (up) {
            size_t i = d.digits.size();
            while (i > 0 && d.digits[i - 1] == '9') d.digits[--i] = '0';
            // The carry ran through all kept digits: 9.996 to two decimals keeps "999", turns it
            // into "000" and then "1000" with the exponent raised to 1, giving 10.00.
            if (i == 0) {
                d.digits.insert(0, "1");
                ++d.exponent;
            } else {
                ++d.digits[i - 1];
            }
        }
    }
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    return d;
}

// The digit standing for 10^power.
char DigitAt(const TDigits& d, int power) {
    // Places outside the stored digits read as '0' on either side, which supplies the padding for
    // Fixed. For {"575", -2}, power -3 gives index 1 and '7', and power -1 gives index -1 and '0'.
    const int64_t index = int64_t(d.exponent) - power;
    return index >= 0 && index < int64_t(d.digits.size()) ? d.digits[size_t(index)] : '0';
}

// Fixed notation of d from its highest digit (or the units) down to 10^lowest.
std::string Fixed(const TDigits& d, int lowest, std::string_view separator) {
    std::string text;
    for (int p = std::max(d.exponent, 0); p >= 0; --p) text += DigitAt(d, p);
    if (lowest < 0) {
        text += separator;
        for (int p = -1; p >= lowest; --p) text += DigitAt(d, p);
    }
    return text;
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::string NotAFloatMessage(std::string_view text) {
    return "'" + std::string(text) + "' is not a valid floating point value";
}

std::string NotAnIntegerMessage(std::string_view text) {
    return "'" + std::string(text) + "' is not a valid integer value";
}

std::string FloatToText(double value, std::string_view decimalSeparator) {
    CheckedFinite(value);
    // Fifteen digits hide binary noise, so the sum of 0.1 and 0.2 shows as 0.3.
    const TDigits d = Rounded(ExactDigits(value), 15);
    if (d.digits.empty()) return "0";
    std::string text = value < 0 ? "-" : "";
    // Tested after rounding, which can raise the exponent: 999999999999999.9 rounds up to exponent
    // 15 and prints as "1E15". The lowest place is capped at the units, so 1500, kept as "15",
    // still gets its zeros and no separator.
    if (d.exponent >= -5 && d.exponent < 15)
        return text +
               Fixed(d, std::min(d.exponent - int(d.digits.size()) + 1, 0), decimalSeparator);
    text += d.digits[0];
    if (d.digits.size() > 1) text += std::string(decimalSeparator) + d.digits.substr(1);
    return text + "E" + std::to_string(d.exponent);
}

std::string IntegerText(int64_t value) {
    return std::to_string(value);
}

std::string FixedText(double value, int decimals, std::string_view decimalSeparator) {
    CheckedFinite(value);
    TDigits d = ExactDigits(value);
    d = Rounded(d, d.exponent + 1 + decimals);
    // The sign depends on the digits left after rounding, so -0.004 with two decimals gives
    // "0.00".
    return (value < 0 && !d.digits.empty() ? "-" : "") + Fixed(d, -decimals, decimalSeparator);
}

double ParseFloat(std::string_view text, std::string_view decimalSeparator) {
    const std::string_view s = TrimBlanks(text);
    // The text rewritten in the notation from_chars reads. The place of the
    // first significant digit tells an underflow (which is zero) from an
    // overflow (which is no double) when from_chars finds the value too small
    // or too large.
    std::string plain;
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-') plain += '-';
        ++i;
    }
    int64_t digits = 0, integerDigits = -1, firstSignificant = -1;
    while (i < s.size()) {
        if (IsDigit(s[i])) {
            if (s[i] != '0' && firstSignificant < 0) firstSignificant = digits;
            ++digits;
            plain += s[i++];
        } else if (integerDigits < 0 && !decimalSeparator.empty() &&
                   s.substr(i).starts_with(decimalSeparator)) {
            // Only the first separator is taken; a second one ends the loop and fails the check
            // for leftover text.
            integerDigits = digits;
            plain += '.';
            i += decimalSeparator.size();
        } else {
            break;
        }
    }
    if (digits == 0) throw ConversionError(NotAFloatMessage(text));
    if (integerDigits < 0) integerDigits = digits;
    int64_t exponent = 0;
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
        plain += 'e';
        ++i;
        bool negative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
        if (negative) plain += '-';
        if (i == s.size() || !IsDigit(s[i])) throw ConversionError(NotAFloatMessage(text));
        for (; i < s.size() && IsDigit(s[i]); ++i) {
            plain += s[i];
            // Capped so that a very long exponent cannot overflow the counter; `plain` still
            // receives all its digits.
            exponent = std::min<int64_t>(exponent * 10 + (s[i] - '0'), 1'000'000'000);
        }
        if (negative) exponent = -exponent;
    }
    if (i != s.size()) throw ConversionError(NotAFloatMessage(text));

    double value = 0;
    const auto result = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    // The sum is the power of ten of the first significant digit. "0.001E-400" gives 1 - 1 - 3 -
    // 400 = -403 and counts as zero, while "1E400" gives 400 and is refused.
    const bool underflow = result.ec == std::errc::result_out_of_range && firstSignificant >= 0 &&
                           integerDigits - 1 - firstSignificant + exponent < 0;
    if (underflow) return plain[0] == '-' ? -0.0 : 0.0;
    if (result.ec != std::errc() || result.ptr != plain.data() + plain.size())
        throw ConversionError(NotAFloatMessage(text));
    return value;
}

int32_t ParseInteger(std::string_view text) {
    if (const auto value = ini::ParseInteger(TrimBlanks(text))) return *value;
    throw ConversionError(NotAnIntegerMessage(text));
}

std::string SpinFloatText(std::string_view text, double delta, std::string_view decimalSeparator) {
    return FloatToText(CheckedFinite(ParseFloat(text, decimalSeparator) + delta), decimalSeparator);
}

std::string SpinIntegerText(std::string_view text, int32_t delta) {
    // Added in 64 bits, so 2147483647 plus 1 is seen as out of range instead of overflowing.
    const int64_t result = int64_t(ParseInteger(text)) + delta;
    if (result < std::numeric_limits<int32_t>::min() ||
        result > std::numeric_limits<int32_t>::max())
        throw NumericError("Integer overflow");
    return IntegerText(result);
}

}  // namespace vm
