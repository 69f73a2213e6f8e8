/*
 * Checks the conversions between UTF-8 and UTF-16 in two forms: file names, which must come back
 * byte for byte, and text, where bad input turns into U+FFFD and is lost. A bad byte in a name is
 * kept as 0xDC00 plus its value. Two tables pin down single cases in each direction, and a sweep
 * over two-byte and pseudo-random strings checks the round trip of names.
 */
#include "vorimend/utf.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Lone surrogates cannot be written as universal character names in a string literal, so the
// tables spell such strings as lists of units, where R fits in.
constexpr char16_t R = u'\uFFFD';

// How each kind of byte sequence reads as a file name (bytes kept as lone
// surrogates U+DC80..U+DCFF) and as text (U+FFFD per bad byte).
TEST(Utf, Utf8ToUtf16) {
    // Bad bytes are taken one at a time, not as one broken sequence: E2 82 at the end gives two
    // units. In C3 28 C3 A9 the first C3 is bad, reading resumes at 28, and C3 A9 still becomes
    // U+00E9.
    const struct {
        const char* what;
        std::string bytes;
        std::u16string fileName;
        std::u16string text;
    } cases[] = {
        {"empty", "", u"", u""},
        {"ASCII", "/tmp/a b.wav", u"/tmp/a b.wav", u"/tmp/a b.wav"},
        {"two bytes", "\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9", u"\u00E9t\u00E9"},
        {"three bytes", "\xE2\x82\xAC", u"\u20AC", u"\u20AC"},
        {"four bytes become a surrogate pair", "\xF0\x9D\x84\x9E", u"\U0001D11E", u"\U0001D11E"},
        {"largest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF", u"\U0010FFFF"},
        {"Latin-1", "caf\xE9", {u'c', u'a', u'f', 0xDCE9}, {u'c', u'a', u'f', R}},
        {"lone continuation byte", "\x80", {0xDC80}, {R}},
        {"0xFF", "a\xFF", {u'a', 0xDCFF}, {u'a', R}},
        {"overlong slash, two bytes", "\xC0\xAF", {0xDCC0, 0xDCAF}, {R, R}},
        {"overlong slash, three bytes", "\xE0\x80\xAF", {0xDCE0, 0xDC80, 0xDCAF}, {R, R, R}},
        {"overlong, four bytes",
         "\xF0\x82\x82\xAC",
         {0xDCF0, 0xDC82, 0xDC82, 0xDCAC},
         {R, R, R, R}},
        {"encoded surrogate", "\xED\xA0\x80", {0xDCED, 0xDCA0, 0xDC80}, {R, R, R}},
        {"past U+10FFFF", "\xF4\x90\x80\x80", {0xDCF4, 0xDC90, 0xDC80, 0xDC80}, {R, R, R, R}},
        {"lead byte 0xF5", "\xF5\x80\x80\x80", {0xDCF5, 0xDC80, 0xDC80, 0xDC80}, {R, R, R, R}},
        {"cut off at the end", "x\xE2\x82", {u'x', 0xDCE2, 0xDC82}, {u'x', R, R}},
        {"cut off before ASCII",
         "\xF0\x9D\x84"
         "A",
         {0xDCF0, 0xDC9D, 0xDC84, u'A'},
         {R, R, R, u'A'}},
        {"good after bad", "\xC3(\xC3\xA9", {0xDCC3, u'(', u'\u00E9'}, {R, u'(', u'\u00E9'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(vm::FileNameToUtf16(c.bytes), c.fileName);
        // Only the name form is converted back; the text form has lost which byte each U+FFFD
        // stood for.
        EXPECT_EQ(vm::FileNameFromUtf16(c.fileName), c.bytes);
        EXPECT_EQ(vm::Utf8ToUtf16(c.bytes), c.text);
        // Code points for drawing read the same as the text.
        std::u16string drawn;
        for (const char32_t cp : vm::Utf8ToCodePoints(c.bytes)) vm::AppendUtf16(drawn, cp);
        EXPECT_EQ(drawn, c.text);
    }
}

TEST(Utf, Utf16ToUtf8) {
    // Name and text differ only in the escaped-byte row, where DC80 and DCFF turn back into 80 and
    // FF; DC7F and DD00 lie just outside that range. D800 DC80 is a pair: 0x10000 + 0x80 =
    // U+10080, or F0 90 82 80.
    const struct {
        const char* what;
        std::u16string units;
        std::string fileName;
        std::string text;
    } cases[] = {
        {"BMP", u"a\u00e9\u20ac", "a\xc3\xa9\xe2\x82\xac", "a\xc3\xa9\xe2\x82\xac"},
        {"pair", u"\U0001F3B5", "\xf0\x9f\x8e\xb5", "\xf0\x9f\x8e\xb5"},
        {"lone high surrogate", {u'x', 0xD800, u'y'}, "x\xef\xbf\xbdy", "x\xef\xbf\xbdy"},
        {"high surrogate at the end", {u'x', 0xDBFF}, "x\xef\xbf\xbd", "x\xef\xbf\xbd"},
        {"low surrogate below the byte range", {0xDC7F}, "\xef\xbf\xbd", "\xef\xbf\xbd"},
        {"low surrogate above the byte range", {0xDD00}, "\xef\xbf\xbd", "\xef\xbf\xbd"},
        {"escaped byte", {0xDC80, 0xDCFF}, "\x80\xFF", "\xef\xbf\xbd\xef\xbf\xbd"},
        {"reversed pair", {0xDC00, 0xD800}, "\xef\xbf\xbd\xef\xbf\xbd", "\xef\xbf\xbd\xef\xbf\xbd"},
        // A high surrogate pairs with the unit after it, even one in the
        // byte range.
        {"pair ending in the byte range", {0xD800, 0xDC80}, "\xF0\x90\x82\x80", "\xF0\x90\x82\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(vm::FileNameFromUtf16(c.units), c.fileName);
        EXPECT_EQ(vm::Utf16ToUtf8(c.units), c.text);
    }
}

// Whatever bytes a name holds come back unchanged, and the UTF-16 form holds
// no unpaired surrogate but the byte escapes.
TEST(Utf, AnyFileNameSurvivesTheRoundTrip) {
    auto check = [](const std::string& bytes) {
        const std::u16string units = vm::FileNameToUtf16(bytes);
        ASSERT_EQ(vm::FileNameFromUtf16(units), bytes);
        // ReadUtf16 moves i past the one or two units it reads, so the loop has no step of its
        // own. A proper pair comes back as one code point, so a surrogate here is unpaired.
        for (std::size_t i = 0; i < units.size();) {
            const char32_t c = vm::ReadUtf16(units, i);
            if (vm::IsSurrogate(c)) {
                ASSERT_TRUE(c >= 0xDC80 && c <= 0xDCFF) << int(c);
            }
        }
    };
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) check({char(a), char(b)});
    // The fixed seed gives the same strings on each run, of 0 to 11 bytes.
    std::mt19937 random(12);
    for (int n = 0; n < 20000; ++n) {
        std::string bytes(random() % 12, '\0');
        // Mostly high bytes, so that near-valid sequences are common.
        for (char& byte : bytes)
            byte = char(random() % 4 == 0 ? random() % 128 : 0x80 + random() % 128);
        check(bytes);
    }
}

}  // namespace
