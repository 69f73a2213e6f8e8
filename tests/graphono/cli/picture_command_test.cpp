// `graphono picture` end to end: the command run as a user runs it, on a WAV
// file made for the test, its PNG read back.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "fixtures.h"
#include "png_probe.h"

namespace {

// What one run of the command left behind. The joined text serves tests that look for a phrase on
// either stream; it holds all of stdout and then all of stderr, not the order in which they were
// printed. The separate stderr serves tests that compare a message in full.
struct Outcome {
    int status = -1;
    std::string output;  // stdout and stderr together
    std::string error;   // stderr alone
};

// Runs the command through a shell, in `folder`. The folder and the program are quoted here but
// `arguments` goes in as it is, so a caller must quote each path it puts there. The program is
// named after the cd, so GRAPHONO_COMMAND has to be valid from other folders too. If the cd fails,
// the && keeps the command from running and the status is that of the cd.
Outcome Graphono(const std::string& arguments, const std::string& folder = ".") {
    const vmtest::CommandResult run =
        vmtest::RunCommand("cd " + vmtest::ShellQuote(folder) + " && " +
                           vmtest::ShellQuote(GRAPHONO_COMMAND) + " " + arguments);
    return Outcome{run.status, run.out + run.err, run.err};
}

// Gives each test its own folder with a stereo WAV file in it. The PNG is a name only: it does not
// exist until a command writes it, which lets tests take its absence as proof that nothing was
// written.
class PictureCommandTest : public ::testing::Test {
  protected:
    PictureCommandTest() : wav_(dir_.file("tone.wav")), png_(dir_.file("tone.png")) {
        // 16000 sample frames at 8000 Hz, two seconds. The tests of --start rely on this length,
        // so changing it changes their numbers and messages.
        vmtest::WriteFile(wav_, vmtest::FloatWavImage(8000, 2, vmtest::Sines(8000, 2, 16000)));
    }
    std::string Quoted(const std::string& path) const { return vmtest::ShellQuote(path); }

    // Must stay ahead of the two paths: members are initialised in the order they are declared,
    // and both paths are made from the folder.
    vmtest::TempDir dir_;
    std::string wav_, png_;
};

TEST_F(PictureCommandTest, WritesThePictureAsAskedFor) {
    // The three colours cover three spellings: eight digits, eight digits after a '#', and six
    // digits without alpha. The '#' needs its quotes, since an unquoted one at the start of a word
    // begins a shell comment.
    const Outcome run = Graphono("picture " + Quoted(wav_) + " -o " + Quoted(png_) +
                                 " --width 120 --height 60 --aa 2 --background FF000000"
                                 " --top '#FFFF0000' --bottom 00FF00 --caption Tone");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<uint8_t> rgba = vmtest::PngRgba(png_);
    // 120 x 60 pixels of 4 bytes, 28800 in all: --aa 2 must not show in the size of the finished
    // picture.
    ASSERT_EQ(rgba.size(), 120u * 60u * 4u);
    // Opaque black background in the top left corner; the waveform crosses
    // the middle row.
    EXPECT_EQ(rgba[0] + rgba[1] + rgba[2], 0);
    EXPECT_EQ(rgba[3], 255);
    // Byte offset of column 60 in row 30, (3600 + 60) * 4 = 14640. The upper colour is red and the
    // lower green, so the sum of both channels is above 0 whichever of them covers the pixel.
    const size_t middle = (30 * 120 + 60) * 4;
    EXPECT_GT(rgba[middle] + rgba[middle + 1], 0);

    // No size is given this time, so the picture has the default 1280 x 720. It replaces the one
    // written above.
    ASSERT_EQ(Graphono("picture " + Quoted(wav_) + " -o " + Quoted(png_) + " --quantize").status,
              0);
    // Colour type 3 in a PNG header means pixels that are indices into a palette.
    EXPECT_EQ(vmtest::PngColourType(png_), 3);
    // Supersampled on the default transparent white: without alpha the
    // background is white, not black.
    const std::vector<uint8_t> palette = vmtest::PngRgba(png_);
    ASSERT_EQ(palette.size(), 1280u * 720u * 4u);
    // At least 750 of the possible 765, which leaves a little room for the palette's rounding.
    EXPECT_GE(palette[0] + palette[1] + palette[2], 3 * 250);
}

TEST_F(PictureCommandTest, FileNamesAfterADoubleDashAreInputs) {
    // Shell quotes do not hide a leading dash from the command, so only the "--" makes these two
    // names inputs. They are given relative to the folder, which is why the run below changes into
    // it.
    std::filesystem::copy_file(wav_, dir_.file("-tone.wav"));
    std::filesystem::copy_file(wav_, dir_.file("--help"));
    for (const char* input : {"-tone.wav", "--help"}) {
        SCOPED_TRACE(input);
        // Without this the second round could pass on the first round's picture: had --help been
        // taken as the option, the command would exit with 0 and write nothing.
        std::filesystem::remove(png_);
        const Outcome run =
            Graphono("picture -o " + Quoted(png_) + " --width 40 --height 20 -- " + Quoted(input),
                     dir_.path().string());
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(vmtest::PngRgba(png_).size(), 40u * 20u * 4u);
    }
    // Options after "--" are file names too, so the picture is not asked for.
    EXPECT_EQ(Graphono("picture -o " + Quoted(png_) + " -- " + Quoted(wav_) + " --mode 3").error,
              "graphono: more than one input file: '--mode' (see graphono --help)\n");
}

// The colours of the waveform are left at their defaults, so the check adds up all three channels
// instead of expecting a certain one. The black background alone would give 0.
TEST_F(PictureCommandTest, EveryPcmModeDrawsTheWaveform) {
    for (int mode = 3; mode <= 11; ++mode) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        const Outcome run =
            Graphono("picture " + Quoted(wav_) + " -o " + Quoted(png_) + " --mode " +
                     std::to_string(mode) + " --width 120 --height 60 --background FF000000");
        ASSERT_EQ(run.status, 0) << run.output;
        const std::vector<uint8_t> rgba = vmtest::PngRgba(png_);
        ASSERT_EQ(rgba.size(), 120u * 60u * 4u);
        // The waveform crosses the middle row at both ends of the picture.
        for (int x : {2, 117}) {
            // Columns 2 and 117 lie equally far from the left and right edges of a picture whose
            // columns run from 0 to 119.
            const size_t middle = (30 * 120 + x) * 4;
            EXPECT_GT(rgba[middle] + rgba[middle + 1] + rgba[middle + 2], 0) << x;
        }
    }
}

// Rows 27 and 32 lie equally far from the centre line, which falls between rows 29 and 30 of 60.
TEST_F(PictureCommandTest, PowerModesDrawTheOverview) {
    for (const char* mode : {"0", "1", "2"}) {
        SCOPED_TRACE(mode);
        const Outcome run = Graphono("picture " + Quoted(wav_) + " -o " + Quoted(png_) +
                                     " --width 120 --height 60 --aa 2 --background FF000000"
                                     " --mode " +
                                     mode);
        ASSERT_EQ(run.status, 0) << run.output;
        const std::vector<uint8_t> rgba = vmtest::PngRgba(png_);
        ASSERT_EQ(rgba.size(), 120u * 60u * 4u);
        // The waveform reaches the rows on both sides of the centre.
        for (size_t row : {27u, 32u}) {
            // Counts the pixels of the row whose blue byte, at offset 2, is above the black
            // background's 0. For column 5 of row 27 that is byte (3240 + 5) * 4 + 2 = 12982. One
            // such pixel is enough, so a gap at a single column does no harm.
            int drawn = 0;
            for (size_t x = 0; x < 120; ++x) drawn += rgba[(row * 120 + x) * 4 + 2] > 0;
            EXPECT_GT(drawn, 0) << row;
        }
    }
}

TEST_F(PictureCommandTest, InputIsAlwaysAFile) {
    // A name the library would read as a channel or a memory address is
    // refused; the same file is reached as ./NAME.
    for (const char* name : {"BASSCHANNEL:1", "POINTER:1,2"}) {
        SCOPED_TRACE(name);
        // The file really exists under this name, so the refusal comes from the name and not from
        // a missing file.
        vmtest::WriteFile(dir_.file(name), vmtest::ReadFile(wav_));
        const Outcome refused =
            Graphono(std::string("picture ") + name + " -o out.png", dir_.path());
        EXPECT_EQ(refused.status, 2);
        // The message has to show the spelling that works, which the next run then uses.
        EXPECT_NE(refused.output.find(std::string("./") + name), std::string::npos)
            << refused.output;
        const Outcome accepted =
            Graphono(std::string("picture ./") + name + " -o out.png", dir_.path());
        EXPECT_EQ(accepted.status, 0) << accepted.output;
    }
}

// File names are bytes: names that are not UTF-8 are read and written as
// given, not as look-alikes with U+FFFD in them.
TEST_F(PictureCommandTest, NamesThatAreNotUtf8StayByteForByte) {
    // Bytes that break UTF-8 in different ways: a lone Latin-1 letter and an overlong slash here,
    // and in the output name a byte that UTF-8 never uses, a surrogate and a sequence cut short. A
    // hex escape takes in every hex digit after it, so the character following each one must not
    // be such a digit.
    const std::string input = dir_.file("caf\xE9 \xC0\xAF.wav");
    const std::string output = dir_.file("out \xFF\xED\xA0\x80\xE2\x82.png");
    vmtest::WriteFile(input, vmtest::ReadFile(wav_));
    const Outcome run = Graphono("picture " + Quoted(input) + " -o " + Quoted(output) +
                                 " --width 40 --height 20 --caption " + Quoted("caf\xE9"));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(vmtest::PngRgba(output).size(), 40u * 20u * 4u);
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
        names.insert(entry.path().string());
    // The whole folder is compared, so a look-alike name or a temporary file left behind would
    // show up as an extra entry.
    EXPECT_EQ(names, (std::set<std::string>{wav_, input, output}));
}

TEST_F(PictureCommandTest, ErrorsHaveTheirOwnExitStatus) {
    struct Case {
        std::string arguments;
        int status;
        const char* says;
    };
    // Status 2 stands for a mistake in the command line, 5 for a mode out of range, 9 for a
    // missing input and 1 for a picture that could not be written. The texts are only parts of the
    // messages.
    const Case cases[] = {
        {"picture " + Quoted(dir_.file("none.wav")) + " -o " + Quoted(png_), 9, "no such file"},
        {"picture " + Quoted(wav_) + " -o " + Quoted(png_) + " --mode 12", 5, "0 to 11"},
        {"picture " + Quoted(wav_) + " -o " + Quoted(dir_.file("no/dir.png")), 1, "written"},
        {"picture " + Quoted(wav_), 2, "-o OUT.png"},
        {"picture -o " + Quoted(png_), 2, "no input"},
        {"picture " + Quoted(wav_) + " -o " + Quoted(png_) + " --width wide", 2, "whole number"},
        {"picture " + Quoted(wav_) + " -o " + Quoted(png_) + " --top red", 2, "AARRGGBB"},
        {"picture " + Quoted(wav_) + " -o " + Quoted(png_) + " --height", 2, "needs"},
        {"picture " + Quoted(wav_) + " -o " + Quoted(png_) + " --loud", 2, "unknown option"},
        {"picture " + Quoted(wav_) + " " + Quoted(wav_) + " -o " + Quoted(png_), 2, "more than"},
        {"draw", 2, "unknown command"},
        {"", 2, "no command"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome run = Graphono(c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    }
}

TEST_F(PictureCommandTest, NeverWritesOverTheInputOrAnythingButARegularFile) {
    // Kept to prove after each refusal that the input still has its old bytes.
    const std::vector<uint8_t> audio = vmtest::ReadFile(wav_);
    // The input as output, however it is spelled: refused before any work.
    for (const std::string& output : {wav_, std::string("./tone.wav")}) {
        SCOPED_TRACE(output);
        // The input is given as a bare name and the output as a full path or with "./", so
        // comparing the two texts would not reveal that they are the same file.
        const Outcome run = Graphono("picture tone.wav -o " + Quoted(output), dir_.path());
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.output.find("refusing to write the picture over the input 'tone.wav'"),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(vmtest::ReadFile(wav_), audio);
    }
    // Opening a pipe for writing normally waits for a reader, and none ever comes here. The
    // command must find out what the path is before it opens it, or this test hangs.
    ASSERT_EQ(mkfifo(dir_.file("pipe.png").c_str(), 0600), 0);
    const struct {
        std::string output;
        const char* says;
    } cases[] = {
        {"/dev/null", "it is a device, not a regular file"},
        {dir_.file("pipe.png"), "it is a pipe or a socket, not a regular file"},
        {dir_.path().string(), "it is a folder, not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const Outcome run = Graphono("picture " + Quoted(wav_) + " -o " + Quoted(c.output));
        EXPECT_EQ(run.status, 1);
        // Compares both streams joined, so anything printed on stdout would fail it as well.
        EXPECT_EQ(run.output, "graphono: the picture could not be written to '" + c.output +
                                  "': " + c.says + "\n");
    }
    // Both must still be what they were: a writer that renames a finished file over its target
    // could have replaced them with a regular file.
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    EXPECT_TRUE(std::filesystem::is_fifo(dir_.file("pipe.png")));
}

TEST_F(PictureCommandTest, AFullDiskSaysSoAndKeepsTheOldPicture) {
    // A file-size limit (in 512-byte blocks) stands in for a full disk.
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    for (const char* quantize : {"", " --quantize"}) {
        SCOPED_TRACE(quantize);
        // Written anew in each round, so that the plain and the quantized picture both meet an old
        // file to keep.
        vmtest::WriteFile(png_, old);
        // Going over the limit raises SIGXFSZ, which would end the process. Ignoring it, which
        // carries over the exec, turns the event into a failed write that the command can report.
        // The parentheses keep the trap and the limit inside a subshell.
        const vmtest::CommandResult run = vmtest::RunCommand(
            "(trap '' XFSZ; ulimit -f 2; exec " + Quoted(GRAPHONO_COMMAND) + " picture " +
            Quoted(wav_) + " -o " + Quoted(png_) + " --width 800 --height 600" + quantize + ")");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "graphono: the picture could not be written to '" + png_ +
                               "': the file is too large for the file system\n");
        // The old bytes can only survive if the command does not empty or overwrite the target
        // before the new picture is complete.
        EXPECT_EQ(vmtest::ReadFile(png_), old);
    }
}

TEST_F(PictureCommandTest, HelpListsTheOptions) {
    const Outcome run = Graphono("picture --help");
    EXPECT_EQ(run.status, 0);
    for (const char* option : {"--mode", "--width", "--height", "--start", "--samples", "--aa",
                               "--top", "--bottom", "--background", "--caption", "--quantize"})
        EXPECT_NE(run.output.find(option), std::string::npos) << option;
    EXPECT_NE(run.output.find("may take at most 1 GiB"), std::string::npos) << run.output;
    // Every mode says what it draws.
    for (int mode = 0; mode <= 11; ++mode) {
        // The numbers are right-aligned to four columns and followed by two spaces, as in "   3  "
        // and "  11  ". The newline in front ties the match to the start of a line.
        const std::string line =
            "\n" + std::string(mode < 10 ? "   " : "  ") + std::to_string(mode) + "  ";
        EXPECT_NE(run.output.find(line), std::string::npos) << mode;
    }
}

// Each mistake gets its own line on stderr and its exit status; nothing is
// written for any of them.
TEST_F(PictureCommandTest, SaysWhatIsWrongWithTheRequest) {
    // Nothing ever writes to this pipe, so a command that simply opened it for reading would wait
    // for good.
    ASSERT_EQ(mkfifo(dir_.file("pipe.wav").c_str(), 0600), 0);
    // 4000 letters with no WAV header: a regular, readable file that gets past the file checks and
    // fails only in decoding.
    vmtest::WriteFile(dir_.file("text.wav"), std::vector<uint8_t>(4000, 'x'));
    const std::string io = Quoted(wav_) + " -o " + Quoted(png_);
    const std::string toPng = " -o " + Quoted(png_);
    const std::string help = " (see graphono --help)\n";
    struct Case {
        std::string arguments;
        int status;
        std::string says;
    };
    // The sizes in the budget messages are width * aa * height * aa * 4 bytes. 65536 x 65536 at
    // level 1 gives 2^34 bytes, 16 GiB; the default 1280 x 720 at level 100 gives 128000 * 72000 *
    // 4 = 36864000000 bytes, 34.3 GiB. The largest arguments come to almost 2^126 bytes, so 64-bit
    // arithmetic would wrap and print a wrong size.
    const struct {
        const char* group;
        std::vector<Case> cases;
    } groups[] = {
        {"the range lies within the source",
         {
             {io + " --start -1", 2, "graphono: --start must be at least 0, not -1" + help},
             {io + " --samples -1", 2, "graphono: --samples must be at least 0, not -1" + help},
             {io + " --start 16000", 2,
              "graphono: --start 16000 is past the end of '" + wav_ + "' (16000 sample frames)" +
                  help},
             {io + " --start 99999999999 --samples 5", 2,
              "graphono: --start 99999999999 is past the end of '" + wav_ +
                  "' (16000 sample frames)" + help},
         }},
        {"the picture has pixels and fits the memory budget",
         {
             {io + " --width 0", 2, "graphono: --width must be at least 1, not 0" + help},
             {io + " --height -5", 2, "graphono: --height must be at least 1, not -5" + help},
             {io + " --width 65536 --height 65536 --aa 1", 2,
              "graphono: the picture would need 16 GiB to draw; the limit is 1 GiB: lower "
              "--width, --height or --aa" +
                  help},
             {io + " --aa 100", 2,
              "graphono: the picture would need 34.3 GiB to draw; the limit is 1 GiB: lower "
              "--width, --height or --aa" +
                  help},
             {io + " --width 2147483647 --height 2147483647 --aa 2147483647", 2,
              "graphono: the picture would need 70368744046592 YiB to draw; the limit is 1 GiB: "
              "lower "
              "--width, --height or --aa" +
                  help},
         }},
        {"the input is a readable audio file",
         {
             {Quoted(dir_.file("none.wav")) + toPng, 9,
              "graphono: cannot read '" + dir_.file("none.wav") + "': no such file\n"},
             {Quoted(dir_.path().string()) + toPng, 9,
              "graphono: cannot read '" + dir_.path().string() + "': it is a folder, not a file\n"},
             {Quoted(dir_.file("pipe.wav")) + toPng + " --start 5", 9,
              "graphono: cannot read '" + dir_.file("pipe.wav") +
                  "': it is a pipe or a socket, not a regular file\n"},
             {"/dev/zero" + toPng, 9,
              "graphono: cannot read '/dev/zero': it is a device, not a regular file\n"},
             {Quoted(dir_.file("text.wav")) + toPng, 1,
              "graphono: '" + dir_.file("text.wav") + "' could not be decoded as audio\n"},
             {Quoted(dir_.file("text.wav")) + toPng + " --start 5", 1,
              "graphono: '" + dir_.file("text.wav") + "' could not be decoded as audio\n"},
         }},
        {"the mode can be drawn",
         {
             {io + " --mode 12", 5, "graphono: --mode must lie in 0 to 11\n"},
             {io + " --mode -1", 5, "graphono: --mode must lie in 0 to 11\n"},
             {io + " --mode 1 --width 1 --aa 1", 1,
              "graphono: the picture could not be drawn in mode 1\n"},
         }},
    };
    for (const auto& group : groups) {
        for (const Case& c : group.cases) {
            SCOPED_TRACE(std::string(group.group) + ": " + c.arguments);
            const Outcome run = Graphono("picture " + c.arguments);
            EXPECT_EQ(run.status, c.status);
            // The whole of stderr must match, so a second message or a changed word fails the
            // case.
            EXPECT_EQ(run.error, c.says);
            // Holds for each case because no earlier run in this test wrote the picture. The
            // successful run below therefore has to stay after the loop.
            EXPECT_FALSE(std::filesystem::exists(png_));
        }
    }
    // The last frame still starts a range.
    EXPECT_EQ(Graphono("picture " + io + " --start 15999").status, 0);
}

TEST_F(PictureCommandTest, AnInputThatCannotBeReadSaysSo) {
    // Root is not bound by the permission bits, so the command would read the file and the
    // expected error would not come.
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    vmtest::WriteFile(dir_.file("locked.wav"), vmtest::ReadFile(wav_));
    ASSERT_EQ(chmod(dir_.file("locked.wav").c_str(), 0), 0);
    const Outcome run = Graphono("picture " + Quoted(dir_.file("locked.wav")) + " -o " +
                                 Quoted(png_) + " --start 5");
    // A file that exists but may not be read gives 1, unlike a missing one, which gives 9.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.error, "graphono: cannot read '" + dir_.file("locked.wav") +
                             "': no permission to read it\n");
}

}  // namespace
