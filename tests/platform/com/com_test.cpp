// The automation runtime's own rules: VARIANT conversions, BSTRs, GUID texts
// and the registry store.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "fixtures.h"
#include "platform/com/com.h"
#include "platform/com/registry.h"
#include "platform/com/variant.h"

namespace {

using namespace vm::com;

// Copies the raw bytes of the value into the start of the union, so plain numbers and the pointers
// of VT_BYREF go in the same way. The value must not be wider than llVal, and the type tag must
// match it, since nothing checks the pair. Nothing is allocated here.
template <typename T>
VARIANT Of(VARTYPE type, T value) {
    VARIANT v{};
    v.vt = type;
    std::memcpy(&v.llVal, &value, sizeof value);
    return v;
}

// Frees its BSTR at the end of the scope. The case table takes shallow copies of v, so the owner
// must outlive the table and the copies must not be cleared, or the text would be freed twice.
struct OwnedText {
    explicit OwnedText(const char16_t* text) : v(Of(VT_BSTR, vm_bstr_alloc(text))) {}
    ~OwnedText() { vm_variant_clear(&v); }
    VARIANT v;
};

// Reals go to the nearest integer with ties to even, so 2.5 gives 2 and 3.5 gives 4. A number out
// of range is an overflow (1 << 63 is one above the largest int64_t), while a text that is no
// number is a type mismatch.
TEST(Variant, ConvertsToInt64OrSaysWhyNot) {
    OwnedText spaced(u" 42 "), exponent(u"1e3"), word(u"x"), empty(u""),
        big(u"18446744073709551615");
    // byRef stores the address of target, so the conversion reads the 7 through it; target and
    // inner must stay alive while the cases run.
    int32_t target = 7;
    VARIANT byRef = Of(VT_BYREF | VT_I4, &target);
    VARIANT inner = Of(VT_I8, int64_t{-9});
    VARIANT byVariant = Of(VT_BYREF | VT_VARIANT, &inner);
    // One level of reference to a VARIANT is followed, so byVariant leads to -9. Here the VARIANT
    // referred to is itself a reference, which is refused.
    VARIANT twice = Of(VT_BYREF | VT_VARIANT, &byVariant);
    struct Case {
        const char* what;
        VARIANT v;
        HRESULT hr;
        int64_t value;
    };
    const Case cases[] = {
        {"I4", Of(VT_I4, int32_t{-6710785}), S_OK, -6710785},
        {"I8", Of(VT_I8, int64_t{4288256511}), S_OK, 4288256511},
        {"UI4", Of(VT_UI4, uint32_t{4288256511u}), S_OK, 4288256511},
        {"UI8 beyond int64", Of(VT_UI8, uint64_t{1} << 63), DISP_E_OVERFLOW, 0},
        {"R8 tie down to even", Of(VT_R8, 2.5), S_OK, 2},
        {"R8 tie up to even", Of(VT_R8, 3.5), S_OK, 4},
        {"R8 negative tie", Of(VT_R8, -2.5), S_OK, -2},
        {"R8 beyond int64", Of(VT_R8, 1e19), DISP_E_OVERFLOW, 0},
        {"R8 not a number", Of(VT_R8, std::nan("")), DISP_E_OVERFLOW, 0},
        {"R4", Of(VT_R4, 7.25f), S_OK, 7},
        {"BOOL true", Of(VT_BOOL, VARIANT_TRUE), S_OK, -1},
        {"EMPTY", VARIANT{}, S_OK, 0},
        {"NULL", Of(VT_NULL, 0), DISP_E_TYPEMISMATCH, 0},
        {"text with blanks", spaced.v, S_OK, 42},
        {"text with exponent", exponent.v, S_OK, 1000},
        {"text that is a word", word.v, DISP_E_TYPEMISMATCH, 0},
        {"empty text", empty.v, DISP_E_TYPEMISMATCH, 0},
        {"text beyond int64", big.v, DISP_E_OVERFLOW, 0},
        {"object", Of(VT_DISPATCH, nullptr), DISP_E_TYPEMISMATCH, 0},
        {"I4 by reference", byRef, S_OK, 7},
        {"I4 by null reference", Of(VT_BYREF | VT_I4, nullptr), E_POINTER, 0},
        {"VARIANT by reference", byVariant, S_OK, -9},
        {"VARIANT by null reference", Of(VT_BYREF | VT_VARIANT, nullptr), E_POINTER, 0},
        {"reference to a reference", twice, DISP_E_BADVARTYPE, 0},
        {"unknown type", Of(VARTYPE{0x3FF}, 0), DISP_E_TYPEMISMATCH, 0},
    };
    for (const Case& c : cases) {
        int64_t value = 0;
        EXPECT_EQ(ToInt64(c.v, value), c.hr) << c.what;
        // Failing cases carry 0 as a filler, so the number is compared on success alone.
        if (c.hr == S_OK) {
            EXPECT_EQ(value, c.value) << c.what;
        }
    }
}

TEST(Variant, NarrowAndUnsignedTargetsKeepToTheirRange) {
    int32_t i32 = 5;
    // 2^31 is 2147483648, one above the largest int32_t; -2^31 below is the smallest one and still
    // fits.
    EXPECT_EQ(ToInt32(Of(VT_I8, int64_t{1} << 31), i32), DISP_E_OVERFLOW);
    // A failed conversion must leave the caller's variable as it was.
    EXPECT_EQ(i32, 5);
    EXPECT_EQ(ToInt32(Of(VT_I8, -(int64_t{1} << 31)), i32), S_OK);
    uint64_t u64 = 0;
    // A negative number is refused instead of wrapping round to 2^64 - 1.
    EXPECT_EQ(ToUInt64(Of(VT_I4, int32_t{-1}), u64), DISP_E_OVERFLOW);
    EXPECT_EQ(ToUInt64(Of(VT_UI8, ~uint64_t{0}), u64), S_OK);
    EXPECT_EQ(u64, ~uint64_t{0});
    float f = 0;
    // The largest float is about 3.4e38, so 1e39 must be reported and not turned into infinity.
    EXPECT_EQ(ToFloat(Of(VT_R8, 1e39), f), DISP_E_OVERFLOW);
    EXPECT_EQ(ToFloat(Of(VT_I4, int32_t{3}), f), S_OK);
    EXPECT_EQ(f, 3.0f);
}

TEST(Variant, TextsAreExactAndNumbersReadBack) {
    const char16_t withZero[] = {u'a', 0, u'b'};
    // The length is passed in because the text holds a zero in the middle, where a search for the
    // terminator would stop after one character.
    BSTR raw = vm_bstr_alloc_len(withZero, 3);
    EXPECT_EQ(vm_bstr_len(raw), 3u);
    uint32_t prefix = 0;
    // The four bytes before the first character hold the length: 3 characters of 2 bytes make 6,
    // while vm_bstr_len counts characters.
    std::memcpy(&prefix, reinterpret_cast<char*>(raw) - 4, 4);
    EXPECT_EQ(prefix, 6u) << "the prefix counts bytes";
    // text takes over raw without a copy. The case table shares the same pointer, so the clearing
    // has to wait until the loop is done.
    VARIANT text = Of(VT_BSTR, raw);
    struct Case {
        VARIANT v;
        std::u16string expected;
    };
    // A real gives the shortest text that reads back as the same number in its own type: 0.1f
    // gives 0.1 and not the longer digits it would show once widened to double.
    const Case cases[] = {
        {text, std::u16string(withZero, 3)},
        {Of(VT_I8, int64_t{-5}), u"-5"},
        {Of(VT_UI8, ~uint64_t{0}), u"18446744073709551615"},
        {Of(VT_R8, 0.1), u"0.1"},
        {Of(VT_R4, 0.1f), u"0.1"},
        {Of(VT_BOOL, VARIANT_FALSE), u"False"},
        {VARIANT{}, u""},
        {Of(VT_BSTR, nullptr), u""},
    };
    for (const Case& c : cases) {
        // Starts with old contents, so a conversion to an empty text has to overwrite them to
        // pass.
        std::u16string out = u"old";
        EXPECT_EQ(ToText(c.v, out), S_OK);
        EXPECT_EQ(out, c.expected);
    }
    std::u16string out;
    EXPECT_EQ(ToText(Of(VT_UNKNOWN, nullptr), out), DISP_E_TYPEMISMATCH);
    vm_variant_clear(&text);
    EXPECT_EQ(text.vt, VT_EMPTY);
    EXPECT_EQ(vm_bstr_len(nullptr), 0u);
}

TEST(Guid, TextRoundTripsAndMalformedTextIsRefused) {
    // Parsed at compile time from mixed case; GuidText writes capitals, so the round trip is
    // compared by text first and then by value.
    constexpr GUID id = MakeGuid("{3f6b2c1a-7E45-4D9B-A2C8-5E91D04B7A63}");
    EXPECT_EQ(GuidText(id), "{3F6B2C1A-7E45-4D9B-A2C8-5E91D04B7A63}");
    const std::optional<GUID> back = ParseGuid(GuidText(id));
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(SameGuid(*back, id));
    // In order: nothing at all, one digit short, a last digit that is not hexadecimal, round
    // brackets for braces, and a plus where a hyphen belongs.
    for (const char* bad :
         {"", "{3F6B2C1A-7E45-4D9B-A2C8-5E91D04B7A6}", "{3F6B2C1A-7E45-4D9B-A2C8-5E91D04B7A6X}",
          "(3F6B2C1A-7E45-4D9B-A2C8-5E91D04B7A63)", "{3F6B2C1A+7E45-4D9B-A2C8-5E91D04B7A63}"})
        EXPECT_FALSE(ParseGuid(bad).has_value()) << bad;
}

TEST(RegistryStore, LivesInTheConfigFoldersOrWhereItsVariableSays) {
    struct Case {
        const char* configHome;
        const char* configDirs;
        const char* userStore;
        TRegistryScope scope;
        std::string expected;
    };
    // A relative folder is ignored in favour of the default. For the system store the first entry
    // of the list decides, so "rel:/b" falls back to /etc/xdg and does not move on to /b. The
    // store's own variable gives the whole file path and wins over the folders.
    const Case cases[] = {
        {"/cfg", nullptr, nullptr, TRegistryScope::User, "/cfg/vorimend/com-registry.ini"},
        {"relative", nullptr, nullptr, TRegistryScope::User,
         "/home/someone/.config/vorimend/com-registry.ini"},
        {"/cfg", nullptr, "/mine.ini", TRegistryScope::User, "/mine.ini"},
        {nullptr, nullptr, nullptr, TRegistryScope::System, "/etc/xdg/vorimend/com-registry.ini"},
        {nullptr, "/a:/b", nullptr, TRegistryScope::System, "/a/vorimend/com-registry.ini"},
        {nullptr, "rel:/b", nullptr, TRegistryScope::System, "/etc/xdg/vorimend/com-registry.ini"},
    };
    // HOME and the system variable are fixed for all cases, so the paths do not depend on the
    // account that runs the test.
    vmtest::ScopedEnv home("HOME", "/home/someone");
    vmtest::ScopedEnv system("VM_COM_REGISTRY_SYSTEM", nullptr);
    for (const Case& c : cases) {
        vmtest::ScopedEnv configHome("XDG_CONFIG_HOME", c.configHome);
        vmtest::ScopedEnv configDirs("XDG_CONFIG_DIRS", c.configDirs);
        vmtest::ScopedEnv user("VM_COM_REGISTRY_USER", c.userStore);
        EXPECT_EQ(RegistryStorePath(c.scope), c.expected);
    }
}

TEST(RegistryStore, KeepsEveryByteAndRemovesWholeTrees) {
    vmtest::TempDir dir;
    const std::string path = dir.file("sub/store.ini");
    TRegistryStore store;
    // Line breaks, backslashes, equals signs and brackets have a meaning in the file format, so
    // they must come back from Save and Load unchanged.
    store.Set("CLSID\\{A}", "", "line one\nline two \\ = [x]");
    store.Set("CLSID\\{A}\\InprocServer32", "ThreadingModel", "Apartment");
    store.Set("CLSID\\{A}x", "", "a neighbour, not a child");
    store.Set("Other\n[Key]", "name", "");
    store.Save(path);
    TRegistryStore back = TRegistryStore::Load(path);
    // Keys and value names are found in any case. Get returns an optional, so a missing value
    // would not compare equal to a text.
    EXPECT_EQ(back.Get("clsid\\{a}", ""), "line one\nline two \\ = [x]");
    EXPECT_EQ(back.Get("CLSID\\{A}\\InprocServer32", "threadingmodel"), "Apartment");
    EXPECT_EQ(back.Get("Other\n[Key]", "name"), "");
    // Removes the key and those below it. Matching goes by whole path parts, so "{A}x", which
    // merely begins with the same characters, survives.
    back.RemoveTree("CLSID\\{a}");
    EXPECT_FALSE(back.Get("CLSID\\{A}", "").has_value());
    EXPECT_FALSE(back.Get("CLSID\\{A}\\InprocServer32", "ThreadingModel").has_value());
    EXPECT_EQ(back.Get("CLSID\\{A}x", ""), "a neighbour, not a child");
    // An equals sign is accepted inside a value, as above, but refused in a value name.
    EXPECT_THROW(store.Set("K", "a=b", "v"), std::invalid_argument);
    // A file with nothing but this section line makes Load throw, whereas a file that does not
    // exist gives an empty store.
    vmtest::WriteFile(path, {'[', 'k', ']', '\n'});
    EXPECT_THROW(TRegistryStore::Load(path), std::runtime_error);
    EXPECT_TRUE(TRegistryStore::Load(dir.file("none.ini")).Empty());
}

TEST(RegistryStore, UserCommandLineInAnyCase) {
    for (const char16_t* user : {u"user", u"USER", u"uSeR"})
        EXPECT_EQ(ScopeOfCommandLine(user), TRegistryScope::User);
    // The whole text must match: a shorter or longer word, a leading blank or a letter that merely
    // resembles u selects the system store.
    for (const char16_t* other : {u"", u"use", u"users", u" user", u"\u00FCser"})
        EXPECT_EQ(ScopeOfCommandLine(other), TRegistryScope::System);
    EXPECT_EQ(ScopeOfCommandLine(nullptr), TRegistryScope::System);
}

}  // namespace
