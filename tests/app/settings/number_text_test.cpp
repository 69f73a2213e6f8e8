// Number texts: the float and integer writers, the readers with their exact
// failure texts, and the spin-button arithmetic, under both separators.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/settings/number_text.h"
#include "vorimend/numeric.h"

namespace {

// The value is first rounded to 15 significant digits, then the form is chosen. The cases fix both
// limits: 0.00001 is still written out while 0.00000999999 gets an exponent, and 123456789012345
// is written out while 1e15 becomes 1E15.
TEST(FloatToText, FifteenDigitsFixedOrShortestExponent) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.05, "0.05"},
        {200, "200"},
        {0.000001, "1E-6"},
        {0.00001, "0.00001"},
        {0.0000123456, "0.0000123456"},
        {0.00000999999, "9.99999E-6"},
        {0.1 + 0.2, "0.3"},  // 0.30000000000000004 has 17 significant digits
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {-2.5, "-2.5"},
        {0, "0"},
        {-0.0, "0"},
        {123456789012345, "123456789012345"},
        {999999999999999.9, "1E15"},  // rounds up to 16 digits before the separator
        {1e15, "1E15"},
        {1.5e20, "1.5E20"},
        {-1.25e-7, "-1.25E-7"},
        {1e300, "1E300"},
        {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
        {0.300000011920929, "0.300000011920929"},
        {double(0.3f), "0.300000011920929"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(vm::FloatToText(c.value, "."), c.text);
    }
    // The separator appears in the mantissa of either form, and a whole number such as 1000 has
    // none to replace.
    EXPECT_EQ(vm::FloatToText(0.0575, ","), "0,0575");
    EXPECT_EQ(vm::FloatToText(1.5e-9, ","), "1,5E-9");
    EXPECT_EQ(vm::FloatToText(1000, ","), "1000");
    // Infinity and NaN have no text: the writer throws, matching the reader, which refuses "inf"
    // and "nan".
    EXPECT_THROW(vm::FloatToText(std::numeric_limits<double>::infinity(), "."), vm::NumericError);
    EXPECT_THROW(vm::FloatToText(std::nan(""), "."), vm::NumericError);
}

// Rounding looks at the double's exact value, not at its decimal spelling. 0.125 is a true half
// and becomes 0.13, but 0.995 is stored slightly below the half and becomes 0.99. A carry may add
// a digit, as 99.996 to 100.00 shows.
TEST(FixedText, TwoDecimalsRoundedHalfAwayFromZero) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.125, "0.13"},  // exactly half: away from zero
        {-0.125, "-0.13"},
        {0.145, "0.14"},  // the double lies just below 0.145
        {20.833332061767578, "20.83"},
        {0.995, "0.99"},
        {9.995, "9.99"},
        {99.996, "100.00"},
        {-0.001, "0.00"},  // zero carries no sign
        {0, "0.00"},
        {6165.45, "6165.45"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(vm::FixedText(c.value, 2, "."), c.text);
    }
    EXPECT_EQ(vm::FixedText(-32.0411998265592, 2, ","), "-32,04");
}

// Outer spaces are allowed, but everything between them must be one number. Too small a value
// becomes zero or a subnormal such as 1e-320; too large a value is an error.
TEST(ParseFloat, AcceptsTheUsersNotationOnly) {
    const struct {
        const char* text;
        double value;
    } valid[] = {
        {"0.05", 0.05},
        {"-1.5", -1.5},
        {"+2", 2},
        {"5.", 5},
        {".5", 0.5},
        {"1E-6", 1e-6},
        {"1e+3", 1000},
        {" 7 ", 7},
        {"1E-400", 0},
        {"-1e-400", -0.0},
        {"0.0000000000000000000001e-330", 0},
        {"1e-320", 1e-320},
    };
    for (const auto& c : valid) {
        SCOPED_TRACE(c.text);
        // Exact equality is intended: the result must be the same double as the compiler's
        // literal. As -0.0 equals 0, the sign of a zero is not checked here.
        EXPECT_EQ(vm::ParseFloat(c.text, "."), c.value);
    }
    // "0x10" is refused here although ParseInteger reads hexadecimal, and "1 000" fails because of
    // its inner space.
    const char* invalid[] = {"",    "-",   ".",     "1,5",   "1.5.2", "E5",  "1E",  "1e+",   "0x10",
                             "inf", "nan", "1 000", "1E400", "12a",   "--1", "+-1", "1.5 e3"};
    for (const char* text : invalid) {
        SCOPED_TRACE(text);
        // A try block instead of EXPECT_THROW, since the message has to be compared as well.
        try {
            vm::ParseFloat(text, ".");
            ADD_FAILURE() << "converted";
        } catch (const vm::ConversionError& error) {
            EXPECT_EQ(error.what(),
                      "'" + std::string(text) + "' is not a valid floating point value");
        }
    }
    // Under a comma locale the point is the foreign separator.
    EXPECT_EQ(vm::ParseFloat("0,0575", ","), 0.0575);
    // The point is not accepted as a second choice.
    EXPECT_THROW(vm::ParseFloat("0.0575", ","), vm::ConversionError);
    // A separator of more than one byte (U+066B).
    EXPECT_EQ(vm::ParseFloat("2\xD9\xAB"
                             "5",
                             "\xD9\xAB"),
              2.5);
}

// Both ends of the 32-bit range are readable, and one past the top is an error instead of a wrap
// to a negative number. 0x1F reads as 31, but a bare "0x" has no digits and fails.
TEST(ParseInteger, ThirtyTwoBitDecimalOrHexadecimal) {
    const struct {
        const char* text;
        int32_t value;
    } valid[] = {
        {"200", 200}, {"-1", -1},  {"+7", 7}, {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN},
        {"0x1F", 31}, {" 10 ", 10}};
    for (const auto& c : valid) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(vm::ParseInteger(c.text), c.value);
    }
    // "200.5" and "1E3" are valid for ParseFloat; here the notation itself is refused, even where
    // the value would be whole.
    const char* invalid[] = {"", "-", "200.5", "1E3", "2147483648", "abc", "0x", "1 0"};
    for (const char* text : invalid) {
        SCOPED_TRACE(text);
        try {
            vm::ParseInteger(text);
            ADD_FAILURE() << "converted";
        } catch (const vm::ConversionError& error) {
            EXPECT_EQ(error.what(), "'" + std::string(text) + "' is not a valid integer value");
        }
    }
}

// A spin reads the text, adds the step and writes a text again, so it can fail in two ways:
// ConversionError for an unreadable text and NumericError for a result out of range.
TEST(SpinText, ArithmeticOnTexts) {
    std::string text = "0.05";
    // Every step starts from the text of the one before, so the 15-digit rounding removes binary
    // noise before it can add up.
    for (int i = 0; i < 3; ++i) text = vm::SpinFloatText(text, 0.0025, ".");
    EXPECT_EQ(text, "0.0575");  // no rounding noise
    EXPECT_EQ(vm::SpinFloatText("0,05", 0.0025, ","), "0,0525");
    // There is no lower bound at this level; a step may cross zero.
    EXPECT_EQ(vm::SpinFloatText("0.0005", -0.001, "."), "-0.0005");
    EXPECT_EQ(vm::SpinIntegerText("0", -1), "-1");
    EXPECT_EQ(vm::SpinIntegerText("190", 10), "200");
    // 1.7E308 is a valid double, but the sum of 2.7E308 is beyond the largest one, which is about
    // 1.8E308.
    EXPECT_THROW(vm::SpinFloatText("1.7E308", 1e308, "."), vm::NumericError);
    EXPECT_THROW(vm::SpinIntegerText("2147483647", 1), vm::NumericError);
    EXPECT_THROW(vm::SpinFloatText("0,05", 0.0025, "."), vm::ConversionError);
    EXPECT_THROW(vm::SpinIntegerText("5.5", 1), vm::ConversionError);
}

}  // namespace
