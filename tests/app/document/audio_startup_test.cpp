// Which decoder modules the program loads at start: ours, by their names,
// from the program's folder only.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/document/audio_startup.h"
#include "fixtures.h"

namespace vmtest {
namespace {

TEST(AudioStartup, FindsOurDecoderModulesByNameInNameOrder) {
    TempDir folder;
    for (const char* name :
         {"libvorimend_decoder_wv.so", "libvorimend_decoder_ape.so", "bass_aac.dll",
          "libvorimend_audio.so.1", "libvorimend_decoder_x.txt", "libvorimend_decoder_.so.bak"})
        WriteFile(folder.file(name), {});
    std::filesystem::create_directory(folder.file("libvorimend_decoder_folder.so"));
    EXPECT_EQ(
        vm::DecoderModules(folder.path().string()),
        (std::vector<std::string>{"libvorimend_decoder_ape.so", "libvorimend_decoder_wv.so"}));
    EXPECT_TRUE(vm::DecoderModules(folder.file("missing")).empty());
}

}  // namespace
}  // namespace vmtest
