// Small fixtures made at test time: temporary folders, WAV files from known
// signals, and files encoded or decoded by the ffmpeg command-line tool.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vmtest {

// A fresh folder under the system's temporary folder, removed with the object.
// Sets an environment variable (or, for a null value, clears it) for the
// life of the object and restores it afterwards.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

// Interleaved test signal: a distinct sine per channel, amplitude 0.5.
std::vector<float> Sines(uint32_t rate, uint32_t channels, size_t frames);

// A complete WAV image: 32-bit float (format 3) or 16-bit PCM.
std::vector<uint8_t> FloatWavImage(uint32_t rate, uint32_t channels,
                                   const std::vector<float>& samples);
std::vector<uint8_t> Pcm16WavImage(uint32_t rate, uint32_t channels,
                                   const std::vector<float>& samples);
// Integer PCM of 16, 24 or 32 bits holding `samples` as they are.
std::vector<uint8_t> IntegerWavImage(uint32_t rate, uint32_t channels, uint16_t bits,
                                     const std::vector<int32_t>& samples);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFile(const std::string& path);

// ASCII text as the UTF-16 names the picture library takes.
std::u16string U16(const std::string& ascii);

// Encodes `input` to `output` with the ffmpeg tool and the given codec
// arguments (for example "-c:a flac"); false when ffmpeg failed.
bool FfmpegEncode(const std::string& input, const std::string& output, const std::string& args);

// The same stereo noise as a 16-bit WAV file and as FLAC: `frames` frames
// whose loudness steps every `step` samples, so that block statistics and
// spectra differ from block to block. False when ffmpeg failed.
bool WriteNoiseAsWavAndFlac(const std::string& wav, const std::string& flac, size_t frames,
                            uint32_t seed, size_t step);

// What `ffmpeg -i path -f f32le -` produces: interleaved floats.
struct Decoded {
    std::vector<float> samples;
    uint32_t channels = 0;
    uint32_t rate = 0;
    size_t frames() const { return channels ? samples.size() / channels : 0; }
};
Decoded FfmpegDecode(const std::string& path);

// What a command line printed and how it ended.
struct CommandResult {
    int status = -1;  // the exit status; -1 when it did not exit normally
    std::string out;
    std::string err;
};
// Runs a shell command line, collecting its standard output and error.
CommandResult RunCommand(const std::string& commandLine);

// While it lives, no file of this process may grow beyond `bytes`: writes
// past it fail with EFBIG, as on a full disk (the signal that would end the
// process is ignored meanwhile). Restores both when it goes.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    uint64_t old_;
    void (*oldHandler_)(int);
};

// Single-quoted for the shell.
std::string ShellQuote(const std::string& s);

}  // namespace vmtest
