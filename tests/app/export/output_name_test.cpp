// Output names: the default one derived from the input name, and the
// extension that follows the save format.
#include <gtest/gtest.h>

#include "app/export/output_name.h"

namespace {

using vm::SaveFormat;

TEST(OutputName, AdjustingReplacesOnlyARealExtension) {
    struct Case {
        const char* name;
        SaveFormat format;
        const char* expected;
    };
    const Case cases[] = {
        {"song - Vorimended.mp3", SaveFormat::WAV, "song - Vorimended.wav"},
        {"song.wav", SaveFormat::Opus, "song.opus"},
        {"song.wav", SaveFormat::Flac, "song.flac"},
        {"song.flac", SaveFormat::MP3, "song.mp3"},
        {"song", SaveFormat::MP3, "song.mp3"},
        {"a.b.c", SaveFormat::WAV, "a.b.wav"},
        {"song.", SaveFormat::WAV, "song.wav"},
        {".hidden", SaveFormat::WAV, ".wav"},
        // A "." in a folder's name is no extension.
        {"/home/me/my.music/song", SaveFormat::Flac, "/home/me/my.music/song.flac"},
        {"C:\\my.music\\song", SaveFormat::WAV, "C:\\my.music\\song.wav"},
        {"C:song", SaveFormat::WAV, "C:song.wav"},
        {"/home/me/my.music/song.mp3", SaveFormat::WAV, "/home/me/my.music/song.wav"},
        // An empty field stays empty.
        {"", SaveFormat::Opus, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vm::AdjustOutputFileExtension(c.name, c.format), c.expected) << c.name;
}

TEST(OutputName, TheDefaultNameIsVorimendedWithTheFormatsExtension) {
    struct Case {
        const char* input;
        const char* vorimended;  // as the input picker leaves the field
        const char* wav;         // after a change of the input name with WAV chosen
    };
    const Case cases[] = {
        {"song.mp3", "song - Vorimended.mp3", "song - Vorimended.wav"},
        {"/music/in.dir/take 2.flac", "/music/in.dir/take 2 - Vorimended.flac",
         "/music/in.dir/take 2 - Vorimended.wav"},
        {"/music/in.dir/raw", "/music/in.dir/raw - Vorimended",
         "/music/in.dir/raw - Vorimended.wav"},
        {"song.wav", "song - Vorimended.wav", "song - Vorimended.wav"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vm::VorimendedName(c.input), c.vorimended);
        EXPECT_EQ(vm::DefaultOutputName(c.input, SaveFormat::WAV), c.wav);
    }
    EXPECT_EQ(vm::DefaultOutputName("song.mp3", SaveFormat::Opus), "song - Vorimended.opus");
}

}  // namespace
