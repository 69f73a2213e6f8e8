// `vorimend repair` run as a user runs it: clicks in a stereo sine found,
// fixed and saved in each format; the outputs it refuses to write; several
// files at once; and the report.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"
#include "json_bytes.h"

namespace {

namespace fs = std::filesystem;
using RunResult = vmtest::CommandResult;

constexpr uint32_t Rate = 44100;
constexpr size_t Frames = 22050;
// Clicks as (frame, channel, height): short spikes on top of the sine.
constexpr struct {
    size_t frame;
    uint32_t channel;
    float height;
} Clicks[] = {{3000, 0, 0.45f}, {9000, 1, -0.5f}, {15000, 0, -0.48f}};

class VorimendRepair : public testing::Test {
  protected:
    // A stereo sine with the clicks, as a float WAV named `name`.
    std::string Damaged(const std::string& name) const {
        std::vector<float> samples = vmtest::Sines(Rate, 2, Frames);
        for (const auto& click : Clicks) samples[click.frame * 2 + click.channel] += click.height;
        const std::string path = dir.file(name);
        vmtest::WriteFile(path, vmtest::FloatWavImage(Rate, 2, samples));
        return path;
    }

    static RunResult Run(const std::string& args) {
        return vmtest::RunCommand(vmtest::ShellQuote(VORIMEND_PROGRAM) + " repair " + args);
    }

    static std::string Q(const std::string& path) { return vmtest::ShellQuote(path); }

    vmtest::TempDir dir;
};

// The clicks are gone when no step from one sample to the next is steeper
// than the sines' own (0.03 at most) by much, and the rest of the file is the
// sine as it was.
void ExpectRepaired(const vmtest::Decoded& decoded) {
    const std::vector<float> clean = vmtest::Sines(Rate, 2, Frames);
    ASSERT_EQ(decoded.samples.size(), clean.size());
    for (size_t i = 2; i < clean.size(); ++i) {
        ASSERT_LT(std::abs(decoded.samples[i] - decoded.samples[i - 2]), 0.05f) << "sample " << i;
        const bool nearClick = std::any_of(std::begin(Clicks), std::end(Clicks), [&](auto click) {
            return i / 2 + 64 > click.frame && i / 2 < click.frame + 64;
        });
        if (!nearClick) {
            ASSERT_NEAR(decoded.samples[i], clean[i], 1e-5f) << "sample " << i;
        }
    }
}

TEST_F(VorimendRepair, FindsFixesAndSavesInEachFormat) {
    const std::string input = Damaged("clicks.wav");
    const struct {
        std::string format;
        uint32_t rate;
        size_t slack;  // frames an encoder's delay and padding may add or take
    } cases[] = {
        {"wav", 44100, 0}, {"flac", 44100, 0}, {"mp3", 44100, 2400}, {"opus", 48000, 1200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const RunResult r = Run(Q(input) + " --format " + c.format);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string output = dir.file("clicks - Vorimended." + c.format);
        const std::string p = input + ": ";
        EXPECT_EQ(r.out, p + "2 distortions found on channel 1.\n" + p +
                             "1 distortions found on channel 2.\n" + p + "Fixed 3 distortions.\n" +
                             p + "Audio file saved successfully.\n" + p + "saved as " + output +
                             "\n");
        EXPECT_EQ(r.err, "");  // stderr is no terminal here: no bars
        const vmtest::Decoded decoded = vmtest::FfmpegDecode(output);
        EXPECT_EQ(decoded.channels, 2u);
        EXPECT_EQ(decoded.rate, c.rate);
        const double frames = double(Frames) * c.rate / Rate;
        EXPECT_NEAR(double(decoded.frames()), frames, double(c.slack));
        // Lossless outputs show the repair sample by sample: the clicks are
        // gone and nothing else moved.
        if (c.slack == 0) ExpectRepaired(decoded);
    }
}

TEST_F(VorimendRepair, ThePredictiveMethodFixesTheClicksAndNothingElse) {
    const std::string input = Damaged("clicks.wav");
    const std::string output = dir.file("out.wav");
    const RunResult r = Run(Q(input) + " --method predictive -o " + Q(output));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string p = input + ": ";
    EXPECT_EQ(r.out, p + "2 distortions found on channel 1.\n" + p +
                         "1 distortions found on channel 2.\n" + p + "Fixed 3 distortions.\n" + p +
                         "Audio file saved successfully.\n" + p + "saved as " + output + "\n");
    EXPECT_EQ(r.err, "");
    ExpectRepaired(vmtest::FfmpegDecode(output));
}

// Detections over more than 1 % of a channel are named on stderr and in the
// report, with what to do instead, and the repair still goes through.
TEST_F(VorimendRepair, ARepairOfMoreThanOnePercentWarns) {
    std::vector<float> samples = vmtest::Sines(Rate, 2, Frames);
    for (size_t frame = 500; frame < Frames; frame += 300) samples[frame * 2] += 0.4f;
    const std::string input = dir.file("crackle.wav");
    vmtest::WriteFile(input, vmtest::FloatWavImage(Rate, 2, samples));
    const std::string report = dir.file("report.json");
    const RunResult r = Run(Q(input) + " --method predictive -o " + Q(dir.file("out.wav")) +
                            " --report " + Q(report));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string warning =
        "the predictive method's detections change 1.6 % of channel 1's samples (more than "
        "1.0 %); the recording may be distorted throughout rather than clicked: listen to it, "
        "or try --method specified with --calibrate COUNT";
    EXPECT_EQ(r.err, "vorimend: " + input + ": warning: " + warning + "\n");
    const auto bytes = vmtest::ReadFile(report);
    EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("\"warnings\":[\"" + warning + "\"]"),
              std::string::npos);
}

TEST_F(VorimendRepair, NamesTheOutputAndPicksItsFormat) {
    const std::string input = Damaged("in.wav");
    const struct {
        std::string args;
        std::string output;
        std::string codec;
    } cases[] = {
        {"", "in - Vorimended.wav", "pcm_s32le"},
        {"--format mp3", "in - Vorimended.mp3", "mp3"},
        {"--out-dir " + Q(dir.file("new/folder")), "new/folder/in - Vorimended.wav", "pcm_s32le"},
        {"-o " + Q(dir.file("x.flac")), "x.flac", "flac"},
        {"-o " + Q(dir.file("x.flac")) + " --format opus", "x.opus", "opus"},
        {"-o " + Q(dir.file("noextension")), "noextension.wav", "pcm_s32le"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const RunResult r = Run(Q(input) + " " + c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string output = dir.file(c.output);
        EXPECT_NE(r.out.find("saved as " + output + "\n"), std::string::npos) << r.out;
        EXPECT_EQ(vmtest::RunCommand("ffprobe -v error -show_entries stream=codec_name -of "
                                     "default=nw=1:nk=1 " +
                                     Q(output))
                      .out,
                  c.codec + "\n");
    }
}

TEST_F(VorimendRepair, KeepsOrDropsTheInputsTags) {
    const std::string input = dir.file("tagged.flac");
    ASSERT_TRUE(
        vmtest::FfmpegEncode(Damaged("plain.wav"), input, "-c:a flac -metadata title=Nocturne"));
    const auto title = [](const std::string& file) {
        return vmtest::RunCommand(
                   "ffprobe -v error -show_entries format_tags=title -of default=nw=1:nk=1 " +
                   Q(file))
            .out;
    };
    const struct {
        std::string args;
        std::string title;
    } cases[] = {{"--format flac", "Nocturne\n"}, {"--format flac --no-tags", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        ASSERT_EQ(Run(Q(input) + " " + c.args).status, 0);
        EXPECT_EQ(title(dir.file("tagged - Vorimended.flac")), c.title);
    }
}

TEST_F(VorimendRepair, RefusesBadArgumentsBeforeAnyWork) {
    const std::string a = Damaged("a.wav");
    const std::string b = Damaged("b.wav");
    fs::create_directory(dir.file("sub"));
    const std::string subA = Damaged("sub/a.wav");
    vmtest::WriteFile(dir.file("a.flac"), vmtest::ReadFile(a));
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
    const std::string sub = dir.file("sub");
    const struct {
        std::string args;
        std::string err;  // a part of what stderr says
    } cases[] = {
        {"", "repair needs at least one IN file"},
        {Q(a) + " --bogus", "repair does not know the option '--bogus'"},
        {Q(a) + " -o", "-o needs a value"},
        {Q(a) + " " + Q(b) + " -o x.wav", "-o names the output of one IN file"},
        {Q(a) + " -o x.wav --out-dir " + Q(dir.file("sub")), "-o and --out-dir exclude each other"},
        {Q(a) + " --format ogg", "--format takes one of flac, mp3, opus, wav, not 'ogg'"},
        {Q(a) + " --skips mend", "--skips takes one of cut, reconstruct, reconstruct-all"},
        {Q(a) + " --skip-channel 2", "--skip-channel goes with --skips"},
        {Q(a) + " --skips cut --skip-channel 0",
         "--skip-channel takes a channel number from 1, not '0'"},
        {Q(a) + " --jobs two", "--jobs: 'two' is not a valid integer value"},
        {Q(a) + " --calibrate ten", "--calibrate: 'ten' is not a valid integer value"},
        // Never overwrite an input: named directly, through another spelling,
        // or by a format whose extension turns the name into the input's.
        {Q(a) + " -o " + Q(a), "refusing to overwrite the input '" + a + "'"},
        {Q(a) + " -o " + Q(dir.file("sub/../a.wav")), "refusing to overwrite the input"},
        {Q(a) + " -o " + Q(dir.file("a.mp3")) + " --format wav", "refusing to overwrite the input"},
        {Q(a) + " " + Q(dir.file("a - Vorimended.wav")), "refusing to overwrite the input"},
        // Two inputs, one output name.
        {Q(a) + " " + Q(dir.file("a.flac")), "'" + a + "' and '" + dir.file("a.flac") +
                                                 "' would both be saved as '" +
                                                 dir.file("a - Vorimended.wav") + "'"},
        {Q(a) + " " + Q(subA) + " --out-dir " + Q(dir.file("out")), "would both be saved as"},
        {Q(a) + " " + Q(a), "would both be saved as"},
        // Option values that cannot be right, said as such.
        {Q(a) + " --calibrate -5", "--calibrate takes a number from 0, not '-5'"},
        {Q(a) + " --params " + Q(dir.file("none.vmpr")),
         "--params: '" + dir.file("none.vmpr") + "' does not exist"},
        {Q(a) + " --params " + Q(sub), "--params: '" + sub + "' is a folder"},
        {Q(a) + " --params " + Q(dir.file("pipe")), "' is not a regular file"},
        {Q(a) + " --out-dir " + Q(b), "the output folder '" + b + "' is not a folder"},
        // An output name that names a folder would save a hidden ".wav" in it.
        {Q(a) + " -o " + Q(sub + "/"), "the output '" + sub + "/' names a folder, not a file"},
        {Q(a) + " -o " + Q(sub), "the output '" + sub + "' names a folder, not a file"},
        {Q(a) + " -o " + Q(dir.file("new/")), "names a folder, not a file"},
        {Q(a) + " -o " + Q(dir.file(".")), "names a folder, not a file"},
        // The report replaces neither an input nor an output, and has a
        // file's name in a folder that exists.
        {Q(a) + " --report " + Q(a), "refusing to overwrite the input '" + a + "' with the report"},
        {Q(a) + " --report " + Q(dir.file("a - Vorimended.wav")),
         "the report '" + dir.file("a - Vorimended.wav") + "' would replace the output of '" + a +
             "'"},
        {Q(a) + " -o " + Q(dir.file("x.flac")) + " --report " + Q(dir.file("sub/../x.flac")),
         "would replace the output of"},
        {Q(a) + " --report " + Q(sub), "the report '" + sub + "' names a folder, not a file"},
        {Q(a) + " --report " + Q(dir.file("pipe")), "is not a regular file"},
        {Q(a) + " --report " + Q(dir.file("gone/r.json")),
         "the folder of the report '" + dir.file("gone/r.json") + "' does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const RunResult r = Run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // Nothing was written, not even for the inputs that were fine.
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().string().find("Vorimended"), std::string::npos) << entry.path();
}

TEST_F(VorimendRepair, RefusesAnOutputItCannotSaveBeforeLoading) {
    // The input is no audio at all: a refusal that names the output shows
    // that nothing was loaded first.
    const std::string junk = dir.file("junk.wav");
    vmtest::WriteFile(junk, std::vector<uint8_t>(100, 1));
    ASSERT_EQ(mkfifo(dir.file("pipe.wav").c_str(), 0600), 0);
    fs::create_symlink("/dev/null", dir.file("null.wav"));
    const struct {
        std::string output;
        std::string why;
    } cases[] = {
        {dir.file("missing/out.wav"), "the folder does not exist"},
        {dir.file("pipe.wav"), "it is a pipe or a socket, not a regular file"},
        {dir.file("null.wav"), "it is a device, not a regular file"},
        {dir.file(std::string(252, 'n') + ".wav"), "the file name is too long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const RunResult r = Run(Q(junk) + " -o " + Q(c.output));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "vorimend: cannot save '" + c.output + "': " + c.why + "\n");
        EXPECT_EQ(r.out, "");
    }
    EXPECT_TRUE(fs::is_fifo(dir.file("pipe.wav")));
}

TEST_F(VorimendRepair, AFullDiskSaysSoAndKeepsTheOldFile) {
    // A file-size limit (in 512-byte blocks) stands in for a full disk; each
    // format's file is larger than it.
    const std::string input = Damaged("in.wav");
    for (const char* format : {"wav", "flac", "mp3", "opus"}) {
        SCOPED_TRACE(format);
        const std::string output = dir.file(std::string("old.") + format);
        vmtest::WriteFile(output, {'o', 'l', 'd'});
        const RunResult r =
            vmtest::RunCommand("(trap '' XFSZ; ulimit -f 12; exec " + Q(VORIMEND_PROGRAM) +
                               " repair " + Q(input) + " -o " + Q(output) + ")");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(
            r.err.find("Error while saving audio file. The file is too large for the file system."),
            std::string::npos)
            << r.err;
        EXPECT_EQ(vmtest::ReadFile(output), std::vector<uint8_t>({'o', 'l', 'd'}));
    }
    // A real, small file system that is full, where one can be made.
    const std::string full = dir.file("full");
    fs::create_directory(full);
    vmtest::WriteFile(dir.file("old.mp3"), {'o', 'l', 'd'});
    const RunResult r = vmtest::RunCommand(
        "unshare --user --map-root-user --mount sh -c '"
        "mount -t tmpfs -o size=256k tmpfs \"$1\" || exit 99; cp \"$2\" \"$1/old.mp3\";"
        "cat /dev/zero > \"$1/filler\" 2>/dev/null;"
        "\"$3\" repair \"$4\" -o \"$1/old.mp3\"; status=$?;"
        "cmp -s \"$2\" \"$1/old.mp3\" && echo intact; ls -A \"$1\"; exit $status' sh " +
        Q(full) + " " + Q(dir.file("old.mp3")) + " " + Q(VORIMEND_PROGRAM) + " " + Q(input));
    if (r.status == 99 || r.err.find("unshare") != std::string::npos)
        GTEST_SKIP() << "no file system of our own here: " << r.err;
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Error while saving audio file. No space left on the device."),
              std::string::npos)
        << r.err;
    // The old file, whole, and nothing left beside the filler.
    EXPECT_TRUE(r.out.ends_with("intact\nfiller\nold.mp3\n")) << r.out;
}

TEST_F(VorimendRepair, AFailedFileLeavesTheOthersDone) {
    const std::string good = Damaged("good.wav");
    const std::string missing = dir.file("missing.wav");
    const struct {
        std::string args;
        std::string err;
        bool goodSaved;
    } cases[] = {
        {Q(missing) + " " + Q(good), "Error: specified file does not exist.", true},
        {Q(good) + " --skips cut --skip-channel 3",
         "channel 3 does not exist: the file has 2 channels", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        fs::remove(dir.file("good - Vorimended.wav"));
        const RunResult r = Run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_EQ(fs::exists(dir.file("good - Vorimended.wav")), c.goodSaved);
    }
}

TEST_F(VorimendRepair, TwoJobsGiveWhatOneJobGives) {
    const std::string one = Damaged("one.wav");
    const std::string two = Damaged("two.wav");
    ASSERT_EQ(Run(Q(one) + " " + Q(two) + " --out-dir " + Q(dir.file("serial"))).status, 0);
    const RunResult r = Run(Q(one) + " " + Q(two) + " --jobs 2 --out-dir " + Q(dir.file("jobs")));
    ASSERT_EQ(r.status, 0) << r.err;
    for (const std::string name : {"one - Vorimended.wav", "two - Vorimended.wav"}) {
        SCOPED_TRACE(name);
        const auto serial = vmtest::ReadFile(dir.file("serial/" + name));
        EXPECT_FALSE(serial.empty());
        EXPECT_EQ(vmtest::ReadFile(dir.file("jobs/" + name)), serial);
        EXPECT_NE(r.out.find("saved as " + dir.file("jobs/" + name)), std::string::npos) << r.out;
    }
}

// Channel 1 silent with two clicks, channel 2 steady with a dropout: every
// figure of the report is known.
TEST_F(VorimendRepair, ReportListsWhatWasFoundFixedAndSaved) {
    std::vector<float> samples(2 * 6000, 0.0f);
    samples[2 * 1000] = 0.6f;
    samples[2 * 3000] = -0.7f;
    for (size_t i = 0; i < 6000; ++i) samples[2 * i + 1] = (i >= 2000 && i < 3500) ? 0.0f : 0.3f;
    const std::string input = dir.file("in.wav");
    vmtest::WriteFile(input, vmtest::FloatWavImage(Rate, 2, samples));
    const std::string report = dir.file("report.json");

    const RunResult r =
        Run(Q(input) + " " + Q(dir.file("missing.wav")) + " --out-dir " + Q(dir.path().string()) +
            " --format flac --skips cut --skip-channel 2 " + "--report " + Q(report));
    EXPECT_EQ(r.status, 1);
    const auto bytes = vmtest::ReadFile(report);
    const std::string in = dir.file("in - Vorimended.flac");
    const std::string miss = dir.file("missing - Vorimended.flac");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "{\"format\":\"flac\",\"method\":\"specified\",\"files\":[\n"
              "{\"input\":\"" +
                  input + "\",\"output\":\"" + in + "\",\"saved\":true," +
                  R"("distortions_fixed":2,"channels":[)"
                  R"({"channel":1,"distortions_found":2,"distortions_fixed":2,"distortions":)"
                  R"([{"start":1000,"end":1001},{"start":3000,"end":3001}]},)"
                  R"({"channel":2,"distortions_found":0,"distortions_fixed":0,"distortions":[]}],)"
                  R"("skips":{"mode":"cut","channel":2,"found":[{"start":1998,"end":3500}],)"
                  R"("fixed":1},"messages":["2 distortions found on channel 1.",)"
                  R"("0 distortions found on channel 2.","Fixed 2 distortions.",)"
                  R"("1 skips found on channel 2.","Fixed 1 distortions.",)"
                  R"("Audio file saved successfully."]},)"
                  "\n{\"input\":\"" +
                  dir.file("missing.wav") + "\",\"output\":\"" + miss +
                  R"(","saved":false,"error":"Error: specified file does not exist.",)"
                  R"("distortions_fixed":0,"channels":[],"skips":{"mode":"cut","channel":2,)"
                  R"("found":[],"fixed":0},"messages":[]})"
                  "\n]}\n");
    // The cut took the skip's stretch out of both channels.
    const vmtest::Decoded decoded = vmtest::FfmpegDecode(in);
    EXPECT_EQ(decoded.channels, 2u);
    EXPECT_EQ(decoded.frames(), 6000u - (3500 - 1998));
}

// "--" ends the options: a file whose name starts with "-" is an input after
// it, and so is one named "--help".
TEST_F(VorimendRepair, DoubleDashEndsTheOptions) {
    Damaged("-x.wav");
    const std::string inDir = "cd " + Q(dir.path().string()) + " && ";
    const auto run = [&](const std::string& args) {
        return vmtest::RunCommand(inDir + vmtest::ShellQuote(VORIMEND_PROGRAM) + " repair " + args);
    };
    const RunResult refused = run("-x.wav");
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("repair does not know the option '-x.wav'"), std::string::npos)
        << refused.err;

    const RunResult r = run("-- -x.wav");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir.file("-x - Vorimended.wav")));

    const RunResult help = run("-- --help");
    EXPECT_EQ(help.status, 1);
    EXPECT_EQ(help.err, "vorimend: --help: Error: specified file does not exist.\n");
}

// File names are bytes: quotes, control characters and bytes that are not
// UTF-8 reach the report so that a reader gets the very same bytes back.
// The report goes through a file of its own beside it, which is gone after.
TEST_F(VorimendRepair, ReportKeepsEveryNameByteForByte) {
    const std::string input = Damaged("caf\xe9\t\"take 1\".wav");
    const std::string report = dir.file("report.json");
    vmtest::WriteFile(report, {'o', 'l', 'd'});
    const RunResult r = Run(Q(input) + " --report " + Q(report));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto bytes = vmtest::ReadFile(report);
    const std::string json(bytes.begin(), bytes.end());
    EXPECT_NE(json.find("caf\\udce9\\t\\\"take 1\\\".wav"), std::string::npos) << json;
    EXPECT_EQ(vmtest::JsonMemberBytes(json, "input"), input);
    EXPECT_EQ(vmtest::JsonMemberBytes(json, "output"),
              dir.file("caf\xe9\t\"take 1\" - Vorimended.wav"));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"caf\xe9\t\"take 1\" - Vorimended.wav",
                                               "caf\xe9\t\"take 1\".wav", "report.json"}));
}

// A report that cannot be written (here a link into a folder that is gone)
// is said with the reason and fails the run; the audio is saved all the same.
TEST_F(VorimendRepair, AReportThatCannotBeWrittenSaysWhy) {
    const std::string input = Damaged("in.wav");
    const std::string report = dir.file("report.json");
    fs::create_symlink("gone/report.json", report);
    const RunResult r = Run(Q(input) + " --report " + Q(report));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "vorimend: could not write the report '" + report + "': the folder does not exist\n");
    EXPECT_TRUE(fs::exists(dir.file("in - Vorimended.wav")));
    EXPECT_TRUE(fs::is_symlink(report));
}

}  // namespace
