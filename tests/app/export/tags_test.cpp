// Tag transfer: tags read from files that ffmpeg tagged, merged by
// precedence, written into targets recognised by their content, and read
// back by ffprobe or by a fresh load; and Save copying them end to end.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/document/audio_startup.h"
#include "app/document/loader.h"
#include "app/export/save.h"
#include "app/export/tags.h"
#include "fixtures.h"

namespace {

namespace fs = std::filesystem;
using vm::TTags;

// Returns the value of the first field whose name matches exactly. The marker for a missing field
// keeps it apart from one that is present but empty.
std::string FieldValue(const TTags& tags, const std::string& name) {
    for (const vm::TTagField& field : tags.Tags)
        if (field.Name == name) return field.Value;
    return "<none>";
}

// Loads into a fresh object, so nothing from an earlier load can show through. An untagged file
// must give TagsSuccess here too. The check is an EXPECT because ASSERT macros cannot be used in a
// function that returns a value.
TTags Loaded(const std::string& path) {
    TTags tags = TTags::Create();
    EXPECT_EQ(tags.LoadFromFile(path), vm::TagsSuccess) << path;
    return tags;
}

// What ffprobe reports about the file's tags and streams, one "key=value"
// per line.
std::string Probe(const std::string& path) {
    // With nw=1 ffprobe leaves out the section wrappers but keeps the keys, so a title arrives as
    // "TAG:title=Flac Title".
    const std::string command =
        "ffprobe -v error -show_entries format_tags:stream_tags:stream="
        "codec_type,codec_name -of default=nw=1 " +
        vmtest::ShellQuote(path);
    // Stays empty when the pipe cannot be opened, so the searches made by the callers then fail on
    // their own.
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
        pclose(pipe);
    }
    // Containers differ in the case of their tag keys, so the whole output is lowered, values
    // included. Callers must therefore search for lower-case text such as "title=flac title".
    std::transform(out.begin(), out.end(), out.begin(), ::tolower);
    return out;
}

// Plain byte search, case-sensitive, that also finds text in the middle of binary data such as a
// tag block.
bool Contains(const std::vector<uint8_t>& bytes, const std::string& text) {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// Builds its input files on demand with ffmpeg in a folder that belongs to one test: googletest
// makes a new fixture object for each test, so the fixed file names never collide between tests.
// Wav supplies the audio, Encode turns it into another format, and the helpers for tagged or
// untagged files go through Encode.
class Tags : public testing::Test {
  protected:
    // A short stereo WAV, the raw material of every fixture.
    std::string Wav(const std::string& name = "plain.wav") {
        const std::string path = dir.file(name);
        // Encode asks for this file on every call, so it is written once and then reused. 8820
        // frames at 44100 Hz last 0.2 seconds, which keeps the encodes short.
        if (!fs::exists(path))
            vmtest::WriteFile(path, vmtest::Pcm16WavImage(44100, 2, vmtest::Sines(44100, 2, 8820)));
        return path;
    }
    std::string Encode(const std::string& name, const std::string& args) {
        const std::string path = dir.file(name);
        // The WAV is the first input, so further "-i" options inside args count from input 1.
        // Without "-f" in args ffmpeg picks the container from the extension of the name.
        EXPECT_TRUE(vmtest::FfmpegEncode(Wav(), path, args)) << name;
        return path;
    }
    // A 16x16 PNG of one colour.
    std::string Cover(const std::string& name, const std::string& colour) {
        const std::string path = dir.file(name);
        const std::string command =
            "ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=" + colour +
            ":s=16x16 -frames:v 1 " + vmtest::ShellQuote(path);
        EXPECT_EQ(std::system(command.c_str()), 0);
        return path;
    }
    // A FLAC file with a title, an artist and two pictures: a front cover
    // and one of kind "other".
    std::string TaggedFlac() {
        // The WAV is input 0 and the PNGs are inputs 1 and 2, which is why three maps are given.
        // For pictures in FLAC, ffmpeg takes the kind from the stream's comment: "Cover (front)"
        // becomes type 3 and "Other" type 0. The PNG streams are copied, not encoded again.
        const std::string front = Cover("front.png", "red"), other = Cover("other.png", "blue");
        return Encode("tagged.flac",
                      "-i " + vmtest::ShellQuote(front) + " -i " + vmtest::ShellQuote(other) +
                          " -map 0 -map 1 -map 2 -c:a flac -c:v copy"
                          " -disposition:v attached_pic"
                          " -metadata:s:v:0 comment='Cover (front)'"
                          " -metadata:s:v:1 comment='Other'"
                          " -metadata title='Flac Title' -metadata artist='Flac Artist'");
    }
    // Untagged targets, as our encoders leave them.
    std::string Mp3(const std::string& name = "target.mp3") {
        // Version 0 turns the ID3v2 header off and the -1 drops metadata from the input. The
        // explicit "-f mp3" lets a caller choose a name with a foreign extension and still get MP3
        // content.
        return Encode(name, "-c:a libmp3lame -b:a 128k -id3v2_version 0 -map_metadata -1 -f mp3");
    }
    std::string Opus(const std::string& name = "target.opus") {
        // As with Mp3, the forced container makes the content independent of the name.
        return Encode(name, "-c:a libopus -map_metadata -1 -f opus");
    }

    vmtest::TempDir dir;
};

TEST_F(Tags, Id3v2WinsOverId3v1AndTheMergeKeepsTheRest) {
    const std::string mp3 = Encode("both.mp3",
                                   "-c:a libmp3lame -id3v2_version 3 -write_id3v1 1 "
                                   "-metadata title='Version two' -metadata artist='Both'");
    // Give the ID3v1 tag its own title and a comment the ID3v2 tag lacks.
    std::vector<uint8_t> bytes = vmtest::ReadFile(mp3);
    ASSERT_GT(bytes.size(), 128u);
    // An ID3v1 tag is the last 128 bytes of the file: "TAG", then fixed fields, with the title in
    // the 30 bytes from offset 3 and the comment from offset 97.
    uint8_t* v1 = bytes.data() + bytes.size() - 128;
    ASSERT_EQ(std::memcmp(v1, "TAG", 3), 0);
    // The field is cleared first, as the shorter new title would otherwise leave the end of the
    // old one behind it.
    std::memset(v1 + 3, 0, 30);
    std::memcpy(v1 + 3, "Version one", 11);
    // Only 28 of the comment's 30 bytes are cleared: ID3v1.1 uses the last two, at 125 and 126,
    // for a zero marker and the track number.
    std::memset(v1 + 97, 0, 28);
    std::memcpy(v1 + 97, "Only in one", 11);
    vmtest::WriteFile(mp3, bytes);

    const TTags tags = Loaded(mp3);
    EXPECT_TRUE(tags.Loaded());
    EXPECT_EQ(tags.FileName(), mp3);
    EXPECT_TRUE(tags.Format(vm::ttID3v1).Loaded);
    EXPECT_TRUE(tags.Format(vm::ttID3v2).Loaded);
    EXPECT_FALSE(tags.Format(vm::ttAPEv2).Loaded);
    EXPECT_EQ(FieldValue(tags, "TITLE"), "Version two");
    EXPECT_EQ(FieldValue(tags, "ARTIST"), "Both");
    EXPECT_EQ(FieldValue(tags, "COMMENT"), "Only in one");
    // The title of the ID3v1 tag must be dropped, not listed as a second TITLE after the winning
    // one.
    EXPECT_EQ(std::count_if(tags.Tags.begin(), tags.Tags.end(),
                            [](const vm::TTagField& f) { return f.Name == "TITLE"; }),
              1);
}

TEST_F(Tags, FlacPicturesOfEveryKindArriveInMp3AndOpus) {
    const TTags source = Loaded(TaggedFlac());
    ASSERT_TRUE(source.Format(vm::ttFlac).Loaded);
    ASSERT_EQ(source.CoverArts.size(), 2u);
    EXPECT_EQ(source.CoverArts[0].PictureType, 3);
    EXPECT_EQ(source.CoverArts[1].PictureType, 0);
    EXPECT_EQ(FieldValue(source, "TITLE"), "Flac Title");

    for (const std::string& target : {Mp3(), Opus()}) {
        SCOPED_TRACE(target);
        // Each target gets its own copy, so source stays the untouched reference for the
        // comparisons below.
        TTags tags = source;
        ASSERT_EQ(tags.SaveToFile(target, vm::ttAutomatic), vm::TagsSuccess);
        const TTags back = Loaded(target);
        EXPECT_EQ(FieldValue(back, "TITLE"), "Flac Title");
        EXPECT_EQ(FieldValue(back, "ARTIST"), "Flac Artist");
        ASSERT_EQ(back.CoverArts.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(back.CoverArts[i].PictureType, source.CoverArts[i].PictureType);
            EXPECT_EQ(back.CoverArts[i].MIMEType, "image/png");
            // Byte equality shows that the picture is carried over as stored, not decoded and
            // encoded again.
            EXPECT_EQ(back.CoverArts[i].Data, source.CoverArts[i].Data);
        }
        // Still a playable file.
        EXPECT_EQ(vmtest::FfmpegDecode(target).channels, 2u);
    }
    const std::vector<uint8_t> mp3 = vmtest::ReadFile(dir.file("target.mp3"));
    // The tag must sit at the very start of the file, and the byte after "ID3" is the major
    // version: a target that had no tag gets ID3v2.3.
    EXPECT_EQ(std::string(mp3.begin(), mp3.begin() + 4), std::string("ID3\x03", 4));
}

TEST_F(Tags, AnUntaggedSourceGivesAnEmptySetAndAddsNothing) {
    TTags tags = Loaded(Wav());
    EXPECT_FALSE(tags.Loaded());
    EXPECT_TRUE(tags.Tags.empty());
    EXPECT_TRUE(tags.CoverArts.empty());

    const std::string target = Mp3();
    const std::vector<uint8_t> before = vmtest::ReadFile(target);
    EXPECT_EQ(tags.SaveToFile(target, vm::ttAutomatic), vm::TagsSuccess);
    // Byte equality rules out even an empty tag block or a changed header.
    EXPECT_EQ(vmtest::ReadFile(target), before);
}

TEST_F(Tags, AMissingFileIsResultFive) {
    TTags tags = Loaded(TaggedFlac());
    ASSERT_FALSE(tags.Tags.empty());
    // The object still holds the FLAC's tags at this point. A failed load must clear them, or a
    // later save would write the tags of a different file.
    EXPECT_EQ(tags.LoadFromFile(dir.file("missing.mp3")), vm::TagsFileNotFound);
    EXPECT_FALSE(tags.Loaded());
    EXPECT_TRUE(tags.Tags.empty());
    EXPECT_TRUE(tags.CoverArts.empty());
    EXPECT_EQ(tags.SaveToFile(dir.file("missing.mp3"), vm::ttAutomatic), vm::TagsFileNotFound);

    // The tag step of Save: nothing to copy is no failure.
    vm::TTagsTransfer transfer;
    // A false result would turn the whole save into a failed one, so a source that has no readable
    // tags must still answer true.
    EXPECT_TRUE(transfer.Transfer(dir.file("missing.flac"), Mp3()));
}

TEST_F(Tags, TheContentDecidesOverAMisleadingExtension) {
    TTags tags = TTags::Create();
    tags.Tags = {{"TITLE", "By content"}};
    struct Case {
        std::string file;
        vm::TTagType written;
    };
    // Each file pairs real content of one type with the extension of another, next to the tag type
    // expected for the content. Choosing by name would, for example, treat the first one as FLAC.
    const Case cases[] = {
        {Mp3("mp3-content.flac"), vm::ttID3v2},
        {Encode("flac-content.mp3", "-c:a flac -f flac"), vm::ttFlac},
        {Opus("opus-content.wav"), vm::ttOpusVorbis},
        {Wav("wav-content.opus"), vm::ttWAV},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The return value alone would not show which kind of tag was written, so the file is
        // loaded again and asked for the expected type.
        ASSERT_EQ(tags.SaveToFile(c.file, vm::ttAutomatic), vm::TagsSuccess);
        const TTags back = Loaded(c.file);
        EXPECT_TRUE(back.Format(c.written).Loaded);
        EXPECT_EQ(FieldValue(back, "TITLE"), "By content");
    }
    // Content that is no audio type, under a name that calls for no format
    // either, takes no tags.
    const std::string unknown = dir.file("notes.txt");
    vmtest::WriteFile(unknown, std::vector<uint8_t>(4000, 'x'));
    EXPECT_EQ(tags.SaveToFile(unknown, vm::ttAutomatic), vm::TagsNotWritten);
    EXPECT_EQ(vmtest::ReadFile(unknown), std::vector<uint8_t>(4000, 'x'));
}

// An ID3v2.3 tag made by hand with frames that describe a file's audio.
std::vector<uint8_t> Id3v23(const std::vector<std::pair<std::string, std::string>>& frames) {
    std::vector<uint8_t> body;
    for (const auto& [id, text] : frames) {
        // The size counts the encoding byte in front of the text: "old" gives 4.
        const uint32_t size = uint32_t(text.size() + 1);
        body.insert(body.end(), id.begin(), id.end());
        // ID3v2.3 stores frame sizes as plain big-endian 32-bit numbers, unlike the tag size
        // further down.
        for (int shift = 24; shift >= 0; shift -= 8) body.push_back(uint8_t(size >> shift));
        body.insert(body.end(), {0, 0, 0});  // flags, then Latin-1
        body.insert(body.end(), text.begin(), text.end());
    }
    std::vector<uint8_t> tag = {'I', 'D', '3', 3, 0, 0};
    // The tag size uses four bytes of 7 bits each, high bits first, and leaves out the 10-byte
    // header. A body of 200 bytes is written as 0, 0, 1, 72, since 1 x 128 + 72 = 200.
    for (int shift = 21; shift >= 0; shift -= 7)
        tag.push_back(uint8_t((body.size() >> shift) & 0x7F));
    tag.insert(tag.end(), body.begin(), body.end());
    return tag;
}

TEST_F(Tags, SeekEventAndLengthFramesAreDropped) {
    const std::string target = Mp3();
    // The tag goes in front of the untagged MP3 data, so the target already has frames to be
    // dropped and a title to be replaced.
    std::vector<uint8_t> bytes =
        Id3v23({{"SEFC", "old"}, {"SESC", "old"}, {"TLEN", "99999"}, {"TIT2", "Old"}});
    const std::vector<uint8_t> audio = vmtest::ReadFile(target);
    bytes.insert(bytes.end(), audio.begin(), audio.end());
    vmtest::WriteFile(target, bytes);

    // A length read from a source must not reach the new file either.
    TTags tags = TTags::Create();
    tags.Tags = {{"TITLE", "New"}, {"LENGTH", "12345"}};
    ASSERT_EQ(tags.SaveToFile(target, vm::ttAutomatic), vm::TagsSuccess);
    const std::vector<uint8_t> written = vmtest::ReadFile(target);
    // Only the start of the file is searched, where the tag lies, so that audio bytes further on
    // have little chance to match. The file is long enough: 0.2 seconds at 128 kbit/s are already
    // about 3200 bytes.
    const std::vector<uint8_t> tag(written.begin(), written.begin() + 2048);
    EXPECT_EQ(tag[3], 3);
    EXPECT_TRUE(Contains(tag, "TIT2"));
    // "Old" with a capital is the previous title; finding it would mean that the new title was
    // added beside it. The search is case-sensitive, so it does not match the "old" in the other
    // frames.
    for (const char* id : {"SEFC", "SESC", "TLEN", "Old"}) EXPECT_FALSE(Contains(tag, id)) << id;
    EXPECT_EQ(FieldValue(Loaded(target), "TITLE"), "New");
}

TEST_F(Tags, AnRf64FileKeepsItsHeader) {
    const std::string target = Encode("big.wav", "-c:a pcm_s32le -rf64 always");
    TTags tags = Loaded(TaggedFlac());
    ASSERT_EQ(tags.SaveToFile(target, vm::ttAutomatic), vm::TagsSuccess);
    const std::vector<uint8_t> bytes = vmtest::ReadFile(target);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RF64");
    uint64_t riffSize = 0;
    // In RF64 the true size is a 64-bit field of the ds64 chunk. It starts at byte 20, after
    // "RF64", the 32-bit size, "WAVE", "ds64" and that chunk's own size.
    std::memcpy(&riffSize, bytes.data() + 20, 8);
    // The size leaves out the first 8 bytes of the file. Tags make the file longer, so this holds
    // only if writing them also updates the field.
    EXPECT_EQ(riffSize, bytes.size() - 8);
    const std::string probe = Probe(target);
    EXPECT_NE(probe.find("title=flac title"), std::string::npos) << probe;
    EXPECT_NE(probe.find("artist=flac artist"), std::string::npos) << probe;
    // 8820 frames of two channels: the added tag data must not be taken for audio, and no audio
    // may be lost.
    EXPECT_EQ(vmtest::FfmpegDecode(target).samples.size(), 8820u * 2);
}

// A file as our WAV encoder writes it once the audio passes 4 GiB:
// libsndfile's RF64 with 32-bit samples, here without the downgrade to plain
// WAV that keeps shorter files RIFF.
void WriteRf64(const std::string& path, const std::vector<float>& stereo) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_RF64 | SF_FORMAT_PCM_32;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // Makes libsndfile clip floats at full scale during the conversion to integers; without it
    // they could wrap around to the opposite sign.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // sf_writef_float counts frames, not samples, so the interleaved stereo length is halved.
    EXPECT_EQ(sf_writef_float(file, stereo.data(), sf_count_t(stereo.size() / 2)),
              sf_count_t(stereo.size() / 2));
    // Closing completes the header, so the file can be read by others only after this.
    ASSERT_EQ(sf_close(file), 0);
}

// Runs real saves with the real tag step: LoadDocument fills the session and remembers the input's
// name, and SaveAs passes that name on so that the tags can be read from the input file.
// LoadDocument has to come first, and the input must still exist when SaveAs runs.
class SaveWithTags : public Tags {
  protected:
    static void SetUpTestSuite() { vm::StartAudio(); }

    void LoadDocument(const std::string& input) {
        vm::NullProgress quiet;
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_FALSE(vm::Load(input, session, quiet).message.shown());
        ASSERT_TRUE(session.CurrentFile);
        inputName = input;
    }
    vm::SaveOutcome SaveAs(const std::string& name, vm::SaveFormat format) {
        vm::TTagsTransfer transfer;
        vm::NullProgress quiet;
        return vm::Save(session, vm::SaveRequest{inputName, dir.file(name), format, true}, transfer,
                        quiet);
    }

    vm::TSession session;
    std::string inputName;
};

TEST_F(SaveWithTags, EachFormatCarriesTheTextAndThePicture) {
    LoadDocument(TaggedFlac());
    const std::pair<vm::SaveFormat, const char*> cases[] = {
        {vm::SaveFormat::WAV, "out.wav"},
        {vm::SaveFormat::Flac, "out.flac"},
        {vm::SaveFormat::MP3, "out.mp3"},
        {vm::SaveFormat::Opus, "out.opus"},
    };
    for (const auto& [format, name] : cases) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(SaveAs(name, format).saved);
        const std::string probe = Probe(dir.file(name));
        EXPECT_NE(probe.find("title=flac title"), std::string::npos) << probe;
        EXPECT_NE(probe.find("artist=flac artist"), std::string::npos) << probe;
        // ffprobe lists an attached picture as a video stream, so this shows that a foreign reader
        // finds it as well. The count of two is then checked with our own reader.
        EXPECT_NE(probe.find("codec_type=video"), std::string::npos) << probe;
        EXPECT_EQ(Loaded(dir.file(name)).CoverArts.size(), 2u);
    }
}

TEST_F(SaveWithTags, AFailingTagWriteKeepsTheOlderFile) {
    // A picture far larger than the audio, so that the audio fits under the
    // file-size limit below and the tags do not.
    const std::string input = Encode("input.flac", "-c:a flac");
    TTags big = TTags::Create();
    big.Tags = {{"TITLE", "Big"}};
    // 1,048,576 bytes of picture against a limit of 524,288. The audio alone, 8820 frames of two
    // 4-byte samples, takes only 70,560 bytes.
    std::vector<uint8_t> picture(1 << 20);
    // The fixed seed gives the same bytes on every run. They form no real PNG, which does not
    // matter here because they are only stored and compared.
    std::mt19937 random(7);
    std::generate(picture.begin(), picture.end(), [&] { return uint8_t(random()); });
    big.CoverArts = {{"image/png", "", 3, picture}};
    ASSERT_EQ(big.SaveToFile(input, vm::ttAutomatic), vm::TagsSuccess);
    LoadDocument(input);

    const std::string target = dir.file("keep.wav");
    vmtest::WriteFile(target, std::vector<uint8_t>(1000, 7));
    // The limit lasts only as long as the lambda, so it covers the save but not the reads and the
    // second save that follow.
    const vm::SaveOutcome outcome = [&] {
        const vmtest::FileSizeLimit full(512 * 1024);
        return SaveAs("keep.wav", vm::SaveFormat::WAV);
    }();

    EXPECT_FALSE(outcome.saved);
    EXPECT_EQ(outcome.message.text, "Error while saving audio file.");
    EXPECT_EQ(vmtest::ReadFile(target), std::vector<uint8_t>(1000, 7));

    // Without the limit the same save succeeds and carries the picture.
    ASSERT_TRUE(SaveAs("keep.wav", vm::SaveFormat::WAV).saved);
    const TTags back = Loaded(target);
    ASSERT_EQ(back.CoverArts.size(), 1u);
    // Shows that the failure above came from the limit and not from a picture that could not be
    // stored at all.
    EXPECT_EQ(back.CoverArts[0].Data, picture);
}

// RF64 sources carry their tags like WAV ones, before or after the audio:
// a file over 4 GiB, our own tagged output included, keeps them when it is
// saved again.
TEST_F(SaveWithTags, TagsOfAnRf64SourceReachTheSavedFile) {
    const TTags tagged = Loaded(TaggedFlac());
    const std::string ours = dir.file("ours.wav");
    WriteRf64(ours, vmtest::Sines(44100, 2, 8820));
    TTags written = tagged;
    ASSERT_EQ(written.SaveToFile(ours, vm::ttAutomatic), vm::TagsSuccess);
    const std::string byFfmpeg = Encode("ffmpeg.wav",
                                        "-c:a pcm_s16le -rf64 always -metadata title='Flac Title'"
                                        " -metadata artist='Flac Artist'");
    // The ffmpeg file gets text tags only, so no pictures are expected from it.
    const struct {
        std::string source;
        size_t pictures;
    } cases[] = {{ours, 2}, {byFfmpeg, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const std::vector<uint8_t> bytes = vmtest::ReadFile(c.source);
        // Guards the premise: if tagging had turned the file into plain RIFF, the rest would pass
        // without testing RF64.
        ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RF64");
        const TTags source = Loaded(c.source);
        EXPECT_TRUE(source.Format(vm::ttWAV).Loaded);
        // The pictures of a WAV-type file travel in its ID3v2 tag, so that tag is expected only in
        // the file that has pictures.
        EXPECT_EQ(source.Format(vm::ttID3v2).Loaded, c.pictures > 0);
        EXPECT_EQ(FieldValue(source, "TITLE"), "Flac Title");
        EXPECT_EQ(FieldValue(source, "ARTIST"), "Flac Artist");
        ASSERT_EQ(source.CoverArts.size(), c.pictures);

        LoadDocument(c.source);
        // The second round saves over the first one's file, so its expected count of zero also
        // shows that no picture of the older file or document lingers.
        ASSERT_TRUE(SaveAs("again.flac", vm::SaveFormat::Flac).saved);
        const TTags saved = Loaded(dir.file("again.flac"));
        EXPECT_TRUE(saved.Format(vm::ttFlac).Loaded);
        EXPECT_EQ(FieldValue(saved, "TITLE"), "Flac Title");
        EXPECT_EQ(FieldValue(saved, "ARTIST"), "Flac Artist");
        ASSERT_EQ(saved.CoverArts.size(), c.pictures);
        for (size_t i = 0; i < c.pictures; ++i) {
            // Compared with the original FLAC rather than with the RF64 file, so a loss in either
            // of the two transfers would show.
            EXPECT_EQ(saved.CoverArts[i].PictureType, tagged.CoverArts[i].PictureType);
            EXPECT_EQ(saved.CoverArts[i].Data, tagged.CoverArts[i].Data);
        }
    }
}

}  // namespace
