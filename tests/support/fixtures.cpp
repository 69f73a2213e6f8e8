/*
 * Gives tests their surroundings and their data: an environment variable, a folder or a file-size
 * limit held by an object whose destructor undoes it, and audio made from computed samples.
 * Samples are interleaved; the WAV builders put a common header before them, WriteFile stores the
 * image, and ffmpeg is run through the shell to encode or decode files. Paths pass through
 * ShellQuote before they enter a command line.
 */
#include "fixtures.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>

namespace vmtest {

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied before the change, because setenv and unsetenv may invalidate the pointer getenv
    // returned. old_ stays empty for an unset variable, which is not the same as one set to an
    // empty string.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (old_)
        setenv(name_, old_->c_str(), 1);
    else
        unsetenv(name_);
}

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path p = fs::temp_directory_path() / ("vmtest-" + std::to_string(rd()));
        // Returns false when the name already exists, so a folder made by someone else is not
        // taken over (and later removed); another random name is tried instead.
        if (fs::create_directory(p)) {
            path_ = p;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::vector<float> Sines(uint32_t rate, uint32_t channels, size_t frames) {
    std::vector<float> out(frames * channels);
    for (size_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < channels; ++c) {
            // Channel 0 gets 220 Hz, channel 1 gets 451 and channel 2 gets 682; the extra 11 Hz
            // per channel keeps them from being exact multiples of the first.
            double hz = 220.0 * (c + 1) + 11.0 * c;
            out[i * channels + c] = float(0.5 * std::sin(2.0 * M_PI * hz * double(i) / rate));
        }
    return out;
}

namespace {

void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void PutTag(std::vector<uint8_t>& b, const char* tag) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(tag[i]));
}

std::vector<uint8_t> WavHeader(uint16_t format, uint32_t rate, uint32_t channels, uint16_t bits,
                               uint32_t dataBytes) {
    std::vector<uint8_t> b;
    PutTag(b, "RIFF");
    // The RIFF size leaves out its own tag and size field: 44 header bytes minus 8 is 36.
    Put32(b, dataBytes + 36);
    PutTag(b, "WAVE");
    PutTag(b, "fmt ");
    Put32(b, 16);
    Put16(b, format);
    Put16(b, uint16_t(channels));
    Put32(b, rate);
    Put32(b, rate * channels * (bits / 8));
    Put16(b, uint16_t(channels * (bits / 8)));
    Put16(b, bits);
    PutTag(b, "data");
    Put32(b, dataBytes);
    return b;
}

}  // namespace

std::vector<uint8_t> FloatWavImage(uint32_t rate, uint32_t channels,
                                   const std::vector<float>& samples) {
    auto b = WavHeader(3, rate, channels, 32, uint32_t(samples.size() * 4));
    const auto* bytes = reinterpret_cast<const uint8_t*>(samples.data());
    b.insert(b.end(), bytes, bytes + samples.size() * 4);
    return b;
}

std::vector<uint8_t> Pcm16WavImage(uint32_t rate, uint32_t channels,
                                   const std::vector<float>& samples) {
    std::vector<int32_t> values;
    values.reserve(samples.size());
    // Clamped before scaling so that the result fits 16 bits: 2.0 becomes 32767, -1.0 becomes
    // -32767, and 0.5 becomes 16384 because lround rounds halves away from zero.
    for (float s : samples)
        values.push_back(int32_t(std::lround(std::fmax(-1.0, std::fmin(1.0, s)) * 32767.0)));
    return IntegerWavImage(rate, channels, 16, values);
}

std::vector<uint8_t> IntegerWavImage(uint32_t rate, uint32_t channels, uint16_t bits,
                                     const std::vector<int32_t>& samples) {
    const uint32_t bytes = bits / 8;
    auto b = WavHeader(1, rate, channels, bits, uint32_t(samples.size() * bytes));
    // Low byte first, leaving out the high bytes that do not fit: -2 at 24 bits is stored as FE FF
    // FF.
    for (int32_t s : samples)
        for (uint32_t i = 0; i < bytes; ++i) b.push_back(uint8_t(uint32_t(s) >> (8 * i)));
    return b;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + path);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    // A file that cannot be opened yields an empty vector, not an error.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

std::u16string U16(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// Nothing can be escaped inside single quotes, so a quote in the text closes the string, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

FileSizeLimit::FileSizeLimit(uint64_t bytes) : oldHandler_(std::signal(SIGXFSZ, SIG_IGN)) {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    old_ = limit.rlim_cur;
    // The hard limit stays as it was, so that an unprivileged process can raise the soft one again
    // in the destructor.
    limit.rlim_cur = bytes;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("no file-size limit");
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = old_;
    // The limit goes back before the handler; in the other order, a write in between could still
    // raise the signal under its old handling.
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, oldHandler_);
}

CommandResult RunCommand(const std::string& commandLine) {
    CommandResult result;
    char errName[] = "/tmp/vmtest-stderr-XXXXXX";
    const int errFd = mkstemp(errName);
    if (errFd < 0) return result;
    close(errFd);
    // Standard error goes to a file so that just one pipe has to be drained; with two, the command
    // could block on the one not being read.
    if (FILE* pipe = popen((commandLine + " 2>" + ShellQuote(errName)).c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            result.out.append(buffer, n);
        const int raw = pclose(pipe);
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    const auto err = ReadFile(errName);
    result.err.assign(err.begin(), err.end());
    std::remove(errName);
    return result;
}

bool FfmpegEncode(const std::string& input, const std::string& output, const std::string& args) {
    std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -i " + ShellQuote(input) +
                      " " + args + " " + ShellQuote(output);
    return std::system(cmd.c_str()) == 0;
}

bool WriteNoiseAsWavAndFlac(const std::string& wav, const std::string& flac, size_t frames,
                            uint32_t seed, size_t step) {
    std::vector<float> samples;
    uint32_t noise = seed;
    for (size_t i = 0; i < 2 * frames; ++i) {
        noise = noise * 1664525u + 1013904223u;
        // step must not be zero. It counts samples, two per frame: loudness climbs from 0.1 to 0.9
        // in 11 levels, 0.08 apart, then starts over.
        const float loudness = 0.1f + 0.8f * static_cast<float>((i / step) % 11) / 10.0f;
        samples.push_back(loudness * (static_cast<float>(noise >> 8) / 16777216.0f - 0.5f));
    }
    WriteFile(wav, Pcm16WavImage(44100, 2, samples));
    return FfmpegEncode(wav, flac, "-c:a flac");
}

Decoded FfmpegDecode(const std::string& path) {
    Decoded d;
    std::string probe =
        "ffprobe -v error -select_streams a:0 -show_entries stream=channels,sample_rate "
        "-of default=nw=1:nk=1 " +
        ShellQuote(path);
    if (FILE* p = popen(probe.c_str(), "r")) {
        unsigned a = 0, b = 0;
        // ffprobe prints the fields in its own order, not the order asked for, so the rate comes
        // before the channel count.
        if (std::fscanf(p, "%u %u", &a, &b) == 2) {
            d.rate = a;
            d.channels = b;
        }
        pclose(p);
    }
    std::string cmd =
        "ffmpeg -nostdin -hide_banner -loglevel error -i " + ShellQuote(path) + " -f f32le -";
    if (FILE* p = popen(cmd.c_str(), "r")) {
        float buf[4096];
        size_t n;
        while ((n = std::fread(buf, sizeof(float), 4096, p)) > 0)
            d.samples.insert(d.samples.end(), buf, buf + n);
        pclose(p);
    }
    return d;
}

}  // namespace vmtest
