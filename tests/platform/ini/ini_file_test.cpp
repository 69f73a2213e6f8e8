// Profile files read from and written to real files: name matching, values,
// integers, what writing keeps, encodings, line endings, and failures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "fixtures.h"
#include "platform/ini/ini_file.h"

namespace {

using vm::ini::TIniFile;

// Gives the bytes as they stand on disk, so comparisons also cover line endings and byte order
// marks.
std::string Slurp(const std::string& path) {
    const auto bytes = vmtest::ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

void Put(const std::string& path, const std::string& text) {
    vmtest::WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Writes each 16-bit unit low byte first, so U+00F6 becomes F6 00. The result starts with `bom`;
// pass "" for text without a mark. Surrogates are written as they come, paired or not, which lets
// a test build malformed text.
std::string Utf16Le(std::u16string_view text, std::string bom = "\xFF\xFE") {
    for (char16_t c : text) bom += {char(c & 0xFF), char(c >> 8)};
    return bom;
}

// The same with the high byte first: U+00F6 becomes 00 F6.
std::string Utf16Be(std::u16string_view text, std::string bom = "\xFE\xFF") {
    for (char16_t c : text) bom += {char(c >> 8), char(c & 0xFF)};
    return bom;
}

TEST(IniRead, NamesValuesAndDefaults) {
    const TIniFile file = TIniFile::FromBytes(
        "top=ignored\n"
        "[Main]\n"
        "  Key = spaced value  \n"
        "quoted=\"  kept  \"\n"
        "single='x'\n"
        "empty=\n"
        "; comment=no\n"
        "dup=first\n"
        "dup=second\n"
        "noequals\n"
        "[ Other ]\n"
        "key=other\n"
        "[main]\n"
        "late=not seen\n"
        "[open\n"
        "k=v\n");
    // Together the rows fix the matching rules. Section and key names ignore ASCII case and the
    // blanks around them. Values lose their outer blanks and then one pair of single or double
    // quotes, so blanks inside quotes survive. An empty value counts as missing and gives the
    // default. Of two equal keys the first wins, and a header without its closing bracket still
    // opens a section.
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"MAIN", "KEY", "spaced value"},
        {"Main", "quoted", "  kept  "},
        {"Main", "single", "x"},
        {"Main", "empty", "default"},
        {"Main", "; comment", "default"},
        {"Main", "dup", "first"},
        {"Main", "noequals", "default"},
        {"Main", "late", "default"},  // only the first section of a name counts
        {"Other", "key", "other"},
        {"Main", "top", "default"},
        {"Missing", "key", "default"},
        {"open", "k", "v"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(file.ReadString(c.section, c.key, "default"), c.value);
    }
}

TEST(IniRead, Integers) {
    // 99 is the default, so those rows are refusals: the whole value must be a number that fits.
    // Decimal numbers must lie in the signed 32-bit range, while hexadecimal ones may use all 32
    // bits as a pattern, which makes 0xFFFFFFFF -1 and refuses 0x100000000.
    const struct {
        const char* value;
        int32_t result;
    } cases[] = {
        {"10", 10},
        {"-7", -7},
        {"+3", 3},
        {"0x1F", 31},
        {"0XfF", 255},
        {"0xFFFFFFFF", -1},
        {"0x100000000", 99},
        {"2147483647", INT32_MAX},
        {"2147483648", 99},
        {"-2147483649", 99},
        {"1.5", 99},
        {"0x", 99},
        {"0x-1", 99},
        {"abc", 99},
        {"12abc", 99},
        {"", 99},
        {"99999999999999999999999", 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const TIniFile file = TIniFile::FromBytes(std::string("[S]\nk=") + c.value + "\n");
        EXPECT_EQ(file.ReadInteger("S", "k", 99), c.result);
        // The default is true and so is any nonzero number, so a refused value and a parsed one
        // both come out true here.
        EXPECT_EQ(file.ReadBool("S", "k", true), c.result != 0);
    }
}

TEST(IniWrite, KeepsEverythingElse) {
    vmtest::TempDir dir;
    const std::string path = dir.file("a.ini");
    Put(path,
        "; header\r\n"
        "[First]\r\n"
        "Alpha=1\r\n"
        "\r\n"
        "[Second]\r\n"
        "beta = 2\r\n"
        "unknown line\r\n");
    // One object takes all three writes, so each must work on the text the one before it left
    // behind.
    TIniFile file(path);
    ASSERT_TRUE(file.WriteString("first", "Gamma", "3"));    // new key, before the blank line
    ASSERT_TRUE(file.WriteString("SECOND", "BETA", "two"));  // replaced in place
    ASSERT_TRUE(file.WriteInteger("Third", "Delta", -4));    // new section at the end
    // `file` is still alive here, so the writes must reach the disk without waiting for its
    // destructor. The replaced line takes the caller's spelling and loses its blanks, "beta = 2"
    // becoming "BETA=two", while the section headers keep theirs.
    EXPECT_EQ(Slurp(path),
              "; header\r\n"
              "[First]\r\n"
              "Alpha=1\r\n"
              "Gamma=3\r\n"
              "\r\n"
              "[Second]\r\n"
              "BETA=two\r\n"
              "unknown line\r\n"
              "[Third]\r\n"
              "Delta=-4\r\n");
    // A second object parses what was written, so these values come from the disk and not from the
    // first object's memory.
    const TIniFile again(path);
    EXPECT_EQ(again.ReadString("second", "beta", ""), "two");
    EXPECT_EQ(again.ReadInteger("third", "delta", 0), -4);
}

TEST(IniWrite, LineEndingsAndEncodings) {
    // An added line follows the line ending, encoding and mark the file already has; a new file
    // gets LF and no mark. A last line without an ending is closed first, so "old=1" does not run
    // into "k=v". A stray odd byte at the end of UTF-16 text is dropped, and a missing mark is not
    // added.
    const struct {
        const char* name;
        std::string before;
        std::string after;
    } cases[] = {
        {"new file", "", "[S]\nk=v\n"},
        {"LF", "[S]\nold=1", "[S]\nold=1\nk=v\n"},
        {"lone CR", "[S]\rold=1\r", "[S]\rold=1\rk=v\r"},
        {"UTF-8 with BOM", "\xEF\xBB\xBF[S]\n", "\xEF\xBB\xBF[S]\nk=v\n"},
        {"BOM only", "\xFF\xFE", Utf16Le(u"[S]\nk=v\n")},
        {"UTF-16LE", Utf16Le(u"[Größe]\r\nk=old\r\n"),
         Utf16Le(u"[Größe]\r\nk=old\r\n[S]\r\nk=v\r\n")},
        {"odd UTF-16 byte", Utf16Le(u"[S]\n") + "x", Utf16Le(u"[S]\nk=v\n")},
        {"UTF-16LE without BOM", Utf16Le(u"[S]\r\nold=1\r\n", ""),
         Utf16Le(u"[S]\r\nold=1\r\nk=v\r\n", "")},
        {"UTF-16BE", Utf16Be(u"[Größe]\nk=old\n"), Utf16Be(u"[Größe]\nk=old\n[S]\nk=v\n")},
        {"UTF-16BE without BOM", Utf16Be(u"[S]\nold=1\n", ""), Utf16Be(u"[S]\nold=1\nk=v\n", "")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vmtest::TempDir dir;
        const std::string path = dir.file("e.ini");
        // An empty `before` leaves the file uncreated, so the constructor meets a missing file and
        // the write has to make it.
        if (!c.before.empty()) Put(path, c.before);
        TIniFile file(path);
        ASSERT_TRUE(file.WriteString("S", "k", "v"));
        EXPECT_EQ(Slurp(path), c.after);
    }
}

TEST(IniRead, Utf16TextComesOutAsUtf8) {
    // U+1D11E is a surrogate pair; a lone surrogate becomes U+FFFD.
    const TIniFile file = TIniFile::FromBytes(Utf16Le(u"[Größe]\nclef=\U0001D11E\nbad=\xD800!\n"));
    // The R and E would match by folding, but Ö and ö differ, so the section is not found.
    EXPECT_EQ(file.ReadString("GRÖßE", "clef", ""), "");  // case folding is ASCII only
    EXPECT_EQ(file.ReadString("Größe", "clef", ""), "\U0001D11E");
    EXPECT_EQ(file.ReadString("Größe", "bad", ""), "\uFFFD!");
}

// Every way a profile reader tells UTF-16 gives the same text: by a mark, or
// by the zero bytes of its characters, whichever end they are on.
TEST(IniRead, EncodingsAsAProfileReaderTellsThem) {
    // U+4E00 has its zero byte in the low half, where the ASCII characters have theirs in the high
    // half. Without a mark the byte order must still be told right from such a mixture.
    const std::u16string text = u"[Größe]\r\nk=\u4E00\U0001D11E\r\n";
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"UTF-8", "[Größe]\r\nk=\u4E00\U0001D11E\r\n"},
        {"UTF-8 with BOM", "\xEF\xBB\xBF[Größe]\r\nk=\u4E00\U0001D11E\r\n"},
        {"UTF-16LE", Utf16Le(text)},
        {"UTF-16LE without BOM", Utf16Le(text, "")},
        {"UTF-16BE", Utf16Be(text)},
        {"UTF-16BE without BOM", Utf16Be(text, "")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TIniFile file = TIniFile::FromBytes(c.bytes);
        EXPECT_TRUE(file.IsText());
        EXPECT_EQ(file.ReadString("Größe", "k", ""), "\u4E00\U0001D11E");
        // Bytes() gives back the original encoding with its mark, not the UTF-8 text that the read
        // functions return.
        EXPECT_EQ(file.Bytes(), c.bytes);
    }
}

// Binary data, or text in an encoding that was not recognised, is no
// profile: it reads as empty and is never written over.
TEST(IniRead, WhatIsNoTextIsNeitherReadNorWritten) {
    using namespace std::string_literals;
    // The s suffix keeps the zero bytes inside the literals; as plain C strings they would end at
    // the first one. Tab, vertical tab, form feed and 0x1A pass as text, while 0x01 does not.
    const struct {
        const char* name;
        std::string bytes;
        bool text;
    } cases[] = {
        {"empty", "", true},
        {"tabs, form feeds and an end-of-file mark", "[S]\n\tk=1\f\v\n\x1A", true},
        {"a NUL in UTF-8", "[S]\nk=1\n\0"s, false},
        {"a control character", "[S]\nk=\x01\n", false},
        {"a picture", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x10"s, false},
        {"zeros on both sides", std::string(64, '\0'), false},
        {"16-bit samples", "\x01\0\x02\0\xFF\xFF\x03\0"s, false},
        {"a NUL in UTF-16", Utf16Le(u"[S]\nk=1\n") + "\0\0"s, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TIniFile::FromBytes(c.bytes).IsText(), c.text);
        if (c.text) continue;
        vmtest::TempDir dir;
        const std::string path = dir.file("binary.vmpr");
        Put(path, c.bytes);
        TIniFile file(path);
        EXPECT_FALSE(file.IsText());
        // Some rows do hold [S] with a k, such as the one with a NUL in UTF-8, and must still give
        // the default: the file is rejected whole, not from the bad byte onwards.
        EXPECT_EQ(file.ReadString("S", "k", "none"), "none");
        EXPECT_FALSE(file.WriteString("S", "k", "v"));
        EXPECT_EQ(Slurp(path), c.bytes);
    }
}

// Nothing but a regular file is read or written: a FIFO would wait for its
// other end, a device could be endless.
TEST(IniFile, ReadsAndWritesOnlyRegularFiles) {
    vmtest::TempDir dir;
    const std::string fifo = dir.file("fifo.ini");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Returning from the constructor at all is part of the test. /dev/null reads as empty rather
    // than failing, so the refusal to write cannot rest on a read error.
    for (const std::string& path : {fifo, std::string("/dev/zero"), std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        TIniFile file(path);
        EXPECT_EQ(file.ReadString("S", "k", "none"), "none");
        EXPECT_FALSE(file.WriteString("S", "k", "v"));
    }
}

TEST(IniWrite, Failures) {
    vmtest::TempDir dir;
    Put(dir.file("plain"), "[S]\nk=1\n");
    // No path here can be opened as a file, yet the constructor must cope with each; the failure
    // shows first in what WriteString returns.
    const struct {
        const char* name;
        std::string path;
    } unwritable[] = {
        {"folder is a file", dir.file("plain") + "/a.ini"},
        {"file is a folder", dir.path().string()},
        {"missing folder", dir.file("none") + "/a.ini"},
        {"empty name", ""},
    };
    for (const auto& c : unwritable) {
        SCOPED_TRACE(c.name);
        TIniFile file(c.path);
        EXPECT_FALSE(file.WriteString("S", "k", "v"));
        EXPECT_EQ(file.ReadString("S", "k", "none"), "none");  // the memory copy is unchanged
    }

    // Names and values that cannot stay on one line are refused.
    TIniFile file(dir.file("plain"));
    // A line break in the value would leave "lines" as a line of its own.
    EXPECT_FALSE(file.WriteString("S", "k", "two\nlines"));
    // The bracket would end the section name early.
    EXPECT_FALSE(file.WriteString("S]", "k", "v"));
    // This would read back as key "a" with the value "b=v".
    EXPECT_FALSE(file.WriteString("S", "a=b", "v"));
    EXPECT_FALSE(file.WriteString("S", "", "v"));
    // The line "[k=v" would be taken for a section header, since a header needs no closing
    // bracket.
    EXPECT_FALSE(file.WriteString("S", "[k", "v"));
    EXPECT_EQ(Slurp(dir.file("plain")), "[S]\nk=1\n");
}

}  // namespace
