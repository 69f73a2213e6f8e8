// Strings of any bytes in JSON: ordinary text as a JSON library writes it,
// each byte outside valid UTF-8 as a lone surrogate escape, and every string
// read back to the bytes it came from.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "app/batch/json_text.h"
#include "json_bytes.h"

namespace {

using namespace std::string_literals;

std::string Decoded(const std::string& literal) {
    size_t at = 0;
    std::string bytes = vmtest::JsonStringBytes(literal, at);
    EXPECT_EQ(at, literal.size()) << literal;
    return bytes;
}

const struct {
    std::string bytes;
    std::string json;
} Cases[] = {
    {"", R"("")"},
    {"song - Vorimended.wav", R"("song - Vorimended.wav")"},
    {"say \"hi\" \\ back", R"("say \"hi\" \\ back")"},
    {"tab\tline\ncr\r\x01\x1f\x7f", "\"tab\\tline\\ncr\\r\\u0001\\u001f\x7f\""},
    {"nul\0byte"s, R"("nul\u0000byte")"},
    // Valid UTF-8 passes as it is, two- to four-byte forms alike.
    {"Ünïcode ♫ 𝄞.flac", "\"Ünïcode ♫ 𝄞.flac\""},
    {"\xef\xbf\xbf\xf4\x8f\xbf\xbf", "\"\xef\xbf\xbf\xf4\x8f\xbf\xbf\""},  // U+FFFF, U+10FFFF
    // Latin-1 names from old systems: one escape per byte.
    {"caf\xe9.wav", R"("caf\udce9.wav")"},
    {"\x80\xff", R"("\udc80\udcff")"},
    // Cut short, overlong, a surrogate, beyond U+10FFFF, a stray lead byte.
    {"\xe2\x82", R"("\udce2\udc82")"},
    {"\xe2\x82"
     "A",
     R"("\udce2\udc82A")"},
    {"\xc0\xaf", R"("\udcc0\udcaf")"},
    {"\xe0\x9f\xbf", R"("\udce0\udc9f\udcbf")"},
    {"\xed\xa0\x80", R"("\udced\udca0\udc80")"},
    {"\xf4\x90\x80\x80", R"("\udcf4\udc90\udc80\udc80")"},
    {"\xf8\x88\x80\x80\x80", R"("\udcf8\udc88\udc80\udc80\udc80")"},
    // A bad byte right before a good character leaves the character whole.
    {"\xe9\xc3\xa9\"", "\"\\udce9\xc3\xa9\\\"\""},
};

TEST(JsonString, EscapesEveryByteLosslessly) {
    for (const auto& c : Cases) {
        SCOPED_TRACE(c.json);
        const std::string json = vm::JsonString(c.bytes);
        EXPECT_EQ(json, c.json);
        EXPECT_EQ(Decoded(json), c.bytes);
    }
}

TEST(JsonString, ValidTextReadsBackThroughAJsonLibrary) {
    for (const auto& c : Cases) {
        if (c.json.find("\\udc") != std::string::npos) continue;
        SCOPED_TRACE(c.json);
        EXPECT_EQ(nlohmann::json::parse(vm::JsonString(c.bytes)).get<std::string>(), c.bytes);
    }
}

// Every single byte, and random strings weighted toward the bytes that make
// and break UTF-8 sequences.
TEST(JsonString, AnyBytesComeBack) {
    for (int b = 0; b < 256; ++b) {
        const std::string bytes(1, char(b));
        EXPECT_EQ(Decoded(vm::JsonString(bytes)), bytes) << b;
    }
    std::mt19937 random(12345);
    const std::string pieces[] = {"a",    "\"",   "\\",   "\n",   "\x01", "\x7f", "\xc3", "\xa9",
                                  "\xe2", "\x82", "\xac", "\xed", "\xa0", "\xf0", "\x9f", "\x8e",
                                  "\xf4", "\x90", "\xff", "é",    "€",    "🎵"};
    for (int n = 0; n < 2000; ++n) {
        std::string bytes;
        const size_t length = random() % 12;
        for (size_t i = 0; i < length; ++i) bytes += pieces[random() % std::size(pieces)];
        const std::string json = vm::JsonString(bytes);
        ASSERT_EQ(Decoded(json), bytes) << json;
    }
}

TEST(JsonText, KeepsOrderAndPutsTheChosenArraysOnLines) {
    const nlohmann::ordered_json value = {
        {"z", 1},
        {"a", {{"list", {1, 2.5, true, nullptr}}, {"bad\xff key", "x\xfe"}}},
        {"rows", {nlohmann::ordered_json::object(), {{"k", -3}}}},
        {"empty", nlohmann::ordered_json::array()}};
    const struct {
        int lineDepth;
        std::string text;
    } cases[] = {
        {-1, R"({"z":1,"a":{"list":[1,2.5,true,null],"bad\udcff key":"x\udcfe"},)"
             R"("rows":[{},{"k":-3}],"empty":[]})"},
        {1,
         "{\"z\":1,\"a\":{\"list\":[1,2.5,true,null],\"bad\\udcff key\":\"x\\udcfe\"},"
         "\"rows\":[\n{},\n{\"k\":-3}\n],\"empty\":[\n]}"},
        {2,
         "{\"z\":1,\"a\":{\"list\":[\n1,\n2.5,\ntrue,\nnull\n],\"bad\\udcff key\":\"x\\udcfe\"},"
         "\"rows\":[{},{\"k\":-3}],\"empty\":[]}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lineDepth);
        EXPECT_EQ(vm::JsonText(value, c.lineDepth), c.text);
    }
}

}  // namespace
