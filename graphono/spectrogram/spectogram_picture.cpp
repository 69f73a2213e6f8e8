#include "graphono/spectrogram/spectogram_picture.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "graphono/analysis/drawing_stopped.h"
#include "graphono/render/resample_bitmap.h"
#include "graphono/source/audio_library.h"
#include "graphono/source/audio_source.h"
#include "graphono/spectrogram/spectogram_color.h"
#include "vorimend/numeric.h"
#include "vorimend/processors.h"

namespace graphono {

namespace {

constexpr int kLanczos = 9;
constexpr DWORD kReadFailed = static_cast<DWORD>(-1);

const TAudioCore& Core() {
    const TAudioCore* core = AudioCore();
    if (core == nullptr) throw std::runtime_error("The audio library is not available");
    return *core;
}

// A file opened for one reader, freed with it.
class OwnedChannel {
  public:
    explicit OwnedChannel(const std::u16string& fileName) : file_(OpenFileSource(fileName)) {}
    ~OwnedChannel() { FreeSource(file_.Handle); }
    OwnedChannel(const OwnedChannel&) = delete;
    OwnedChannel& operator=(const OwnedChannel&) = delete;

    DWORD Handle() const { return file_.Handle; }
    bool Music() const { return file_.Music; }

  private:
    TOpenedFile file_;
};

// What the source holds, in the units the drawing counts in.
struct TSourceShape {
    DWORD Rate = 0;
    DWORD Channels = 0;
    QWORD Length = 0;  // bytes of float samples
};

TSourceShape ShapeOf(DWORD handle) {
    const TAudioCore& core = Core();
    BASS_CHANNELINFO info{};
    if (!core.ChannelGetInfo(handle, &info) || info.chans == 0 || info.freq == 0)
        throw std::runtime_error("The source's format could not be read");
    const QWORD length = core.ChannelGetLength(handle, BASS_POS_BYTE);
    if (length == static_cast<QWORD>(-1))
        throw std::runtime_error("The source's length could not be read");
    return {info.freq, info.chans, length};
}

// The first frame F (counted from 1) that column X (from 1) of the drawing
// area shows: the smallest F for which `step` > F / X does not hold, the
// test the drawing loop makes before it draws a column from a frame.
int64_t FrameOfColumn(int64_t x, double step) {
    const auto shows = [&](int64_t f) { return !(step > static_cast<double>(f) / x); };
    int64_t f =
        std::max<int64_t>(1, static_cast<int64_t>(std::ceil(step * static_cast<double>(x))));
    while (f > 1 && shows(f - 1)) --f;
    while (!shows(f)) ++f;
    return f;
}

// Where and how the columns are painted: the drawing area in the
// supersampled picture, the bin each of its rows shows, the colours.
struct TPainter {
    int64_t Left = 0;
    int64_t Top = 0;
    int64_t Width = 0;
    std::vector<int32_t> BinOfRow;  // from the bottom row up
    float StartHue = 0.0f;
    float HueDivider = 1.0f;

    TPainter(const TSpectogramOptions& o, int64_t left, int64_t top, int64_t width, int64_t height,
             int32_t topBin)
        : Left(left), Top(top), Width(width), StartHue(o.StartHue), HueDivider(o.HueDivider) {
        // Rows spread linearly from bin 0 at the bottom to bin TopBin - 1 at
        // the top; the area is at least 2 rows high, so H - 1 is no zero.
        BinOfRow.resize(static_cast<std::size_t>(height));
        for (int64_t j = 0; j < height; ++j)
            BinOfRow[static_cast<std::size_t>(j)] = static_cast<int32_t>(vm::Trunc(
                (topBin - 1) * (static_cast<double>(j) / static_cast<double>(height - 1))));
    }

    // Column X (from 1) of the area, from one frame's magnitudes.
    void Column(vm::draw::Bitmap32& bitmap, int64_t x, const float* magnitudes) const {
        const int64_t height = static_cast<int64_t>(BinOfRow.size());
        const std::size_t column = static_cast<std::size_t>(Left + x - 1);
        for (int64_t j = 0; j < height; ++j)
            bitmap.Row(static_cast<int>(Top + height - j - 1))[column] = SpectogramColor(
                magnitudes[BinOfRow[static_cast<std::size_t>(j)]], StartHue, HueDivider);
    }
};

// The share of the source read so far, passed on when its percentage
// changes. Workers report one at a time, so the receiver sees each
// percentage once and in rising order. A frame that shows in the columns of
// two workers is read by both, so the count is held at the source's length:
// the receiver never hears of more than 100 percent.
class TReadProgress {
  public:
    TReadProgress(vm::ProgressSink* sink, QWORD length) : sink_(sink), length_(length) {}

    void Read(DWORD bytes) {
        if (sink_ == nullptr || length_ == 0) return;
        std::lock_guard lock(lock_);
        read_ = std::min<QWORD>(read_ + bytes, length_);
        const auto percent = static_cast<int>(
            vm::Trunc(static_cast<double>(read_) / static_cast<double>(length_) * 100));
        if (percent == last_) return;
        last_ = percent;
        sink_->Progress(percent);
    }

  private:
    vm::ProgressSink* sink_;
    QWORD length_;
    std::mutex lock_;
    QWORD read_ = 0;
    int last_ = 0;
};

// What every worker shares.
struct TDrawing {
    const std::u16string& FileName;
    const TSpectogramOptions& Options;
    TSourceShape Shape;
    int32_t FFTLength = 0;
    double Step = 0.0;
    const TPainter& Painter;
    vm::draw::Bitmap32& Bitmap;
    TReadProgress& Progress;
    std::atomic<bool> Failed{false};
};

// Draws columns `first` to `last` of the area from `handle`, which stands at
// the source's start. The frames before the first column's are skipped by
// seeking; between columns, frames are read and dropped, as the decoder
// must run through them anyway, without their transform.
void DrawColumns(TDrawing& d, DWORD handle, int64_t first, int64_t last) {
    const TAudioCore& core = Core();
    const uint64_t frameBytes = static_cast<uint64_t>(d.FFTLength) * d.Shape.Channels * 4;
    int64_t frame = 1;
    const int64_t firstFrame = FrameOfColumn(first, d.Step);
    // A source that cannot seek is read from its start.
    if (firstFrame > 1 &&
        core.ChannelSetPosition(handle, (firstFrame - 1) * frameBytes, BASS_POS_BYTE))
        frame = firstFrame;
    std::vector<float> magnitudes(static_cast<std::size_t>(d.FFTLength / 2));
    std::vector<float> dropped(static_cast<std::size_t>(frameBytes / 4));
    int64_t x = first;
    int64_t shown = firstFrame;
    while (x <= last && core.ChannelIsActive(handle) != BASS_ACTIVE_STOPPED) {
        ThrowIfStopped(d.Options.Stop);
        if (d.Failed.load(std::memory_order_relaxed)) return;
        DWORD read;
        if (frame == shown) {
            read = core.ChannelGetData(handle, magnitudes.data(), d.Options.FFTSize);
            if (read == kReadFailed) break;
            for (; x <= last && shown == frame; shown = FrameOfColumn(++x, d.Step))
                d.Painter.Column(d.Bitmap, x, magnitudes.data());
        } else {
            read = core.ChannelGetData(handle, dropped.data(), static_cast<DWORD>(frameBytes));
            if (read == kReadFailed) break;
        }
        d.Progress.Read(read);
        ++frame;
    }
}

// ThreadCount workers, or one per processor, each over its own run of
// columns, but no more workers than columns. Music renders repeatably only
// from its start, so it is read by one.
int WorkerCount(const TSpectogramOptions& o, bool music, int64_t columns) {
    if (music) return 1;
    const unsigned wanted = o.ThreadCount != 0 ? o.ThreadCount : vm::ProcessorCount();
    return static_cast<int>(std::clamp<int64_t>(columns, 1, wanted));
}

// Opens the file again for a worker of its own and checks that it reads as
// the first opening did.
void DrawWithOwnChannel(TDrawing& d, int64_t first, int64_t last) {
    const OwnedChannel own(d.FileName);
    if (own.Handle() == 0) throw std::runtime_error("The source could not be opened a second time");
    const TSourceShape shape = ShapeOf(own.Handle());
    if (shape.Rate != d.Shape.Rate || shape.Channels != d.Shape.Channels ||
        shape.Length != d.Shape.Length)
        throw std::runtime_error("The source read differently a second time");
    DrawColumns(d, own.Handle(), first, last);
}

void DrawAllColumns(TDrawing& d, const OwnedChannel& opened, int64_t columns) {
    const int workers = WorkerCount(d.Options, opened.Music(), columns);
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(workers));
    // Worker w draws its share of the columns; the first works on the
    // calling thread with the channel already open.
    const auto run = [&](int w) {
        try {
            const int64_t first = 1 + columns * w / workers;
            const int64_t last = columns * (w + 1) / workers;
            if (w == 0)
                DrawColumns(d, opened.Handle(), first, last);
            else
                DrawWithOwnChannel(d, first, last);
        } catch (...) {
            errors[static_cast<std::size_t>(w)] = std::current_exception();
            d.Failed = true;
        }
    };
    {
        std::vector<std::jthread> threads;
        for (int w = 1; w < workers; ++w) threads.emplace_back(run, w);
        run(0);
    }
    for (const std::exception_ptr& error : errors)
        if (error) std::rethrow_exception(error);
}

int64_t Checked32(int64_t size) {
    if (size > INT32_MAX) throw std::invalid_argument("The picture would be too large to draw");
    return size;
}

}  // namespace

int32_t RenderSpectogram(const std::u16string& fileName, TPicture& bitmap,
                         const TSpectogramOptions& o, vm::ProgressSink* progress) {
    if (const std::string problem =
            SpectogramProblem(o.Width, o.Height, o.Rect, o.AALevel, o.StartHue, o.HueDivider,
                              o.FrequencyLimit, o.FFTSize);
        !problem.empty())
        throw std::invalid_argument(problem);
    if (progress != nullptr) progress->Progress(0);
    const OwnedChannel opened(fileName);
    if (opened.Handle() == 0) return 1;

    const TSourceShape shape = ShapeOf(opened.Handle());
    const int32_t fftLength = SpectogramFFTLength(o.FFTSize);
    const int32_t topBin = FrequencyToBin(o.FrequencyLimit, fftLength, shape.Rate);
    if (topBin < 1)
        throw std::invalid_argument("The frequency limit lies below the first FFT bin at " +
                                    std::to_string(shape.Rate) + " Hz");
    const int64_t frames = static_cast<int64_t>(shape.Length / fftLength / shape.Channels / 4);

    // The supersampled picture and its drawing area.
    const int64_t a = o.AALevel;
    const int64_t areaWidth = o.Width != 0 ? o.Rect.Width * a : frames;
    const int64_t pictureWidth =
        Checked32(o.Width != 0 ? o.Width * a : 2 * o.Rect.Left * a + frames);
    const int64_t pictureHeight = Checked32(o.Height * a);
    if (o.MemoryBudget != 0 && pictureWidth > 0 &&
        pictureHeight > static_cast<int64_t>(o.MemoryBudget / 4) / pictureWidth)
        throw std::invalid_argument("The picture would take more memory than a request may use");
    const double step = o.Width != 0 ? vm::CheckedDivide(static_cast<double>(frames),
                                                         static_cast<double>(areaWidth))
                                     : 1.0;

    TPicture work(TBackend::Memory);
    TPicture& canvas = a > 1 ? work : bitmap;
    canvas.SetSize(static_cast<int>(pictureWidth), static_cast<int>(pictureHeight));
    canvas.Bitmap().Clear(o.BackgroundColor);
    const TPainter painter(o, o.Rect.Left * a, o.Rect.Top * a, areaWidth, o.Rect.Height * a,
                           topBin);
    TReadProgress read(progress, shape.Length);
    TDrawing drawing{fileName, o, shape, fftLength, step, painter, canvas.Bitmap(), read};
    if (areaWidth > 0) DrawAllColumns(drawing, opened, areaWidth);

    // Spectrograms keep their fine lines sharper through the Lanczos kernel
    // than through the linear one the waveforms reduce with.
    if (a > 1)
        ResampleBitmapFast(work,
                           static_cast<int>(o.Width != 0 ? o.Width : 2 * o.Rect.Left + frames),
                           o.Height, bitmap, false, false, false, kLanczos);
    return 0;
}

void DrawSpectogram(const std::u16string& fileName, const TSpectogramSettings& s, TPicture& picture,
                    vm::ProgressSink* progress, std::stop_token stop, uint64_t memoryBudget) {
    TSpectogramOptions o;
    o.Width = s.Width;
    o.Height = s.Height;
    o.Rect = MarginRect(s.Width, s.Height, s.Margin);
    o.AALevel = s.AALevel;
    o.BackgroundColor = s.BackgroundColor;
    o.StartHue = s.StartHue;
    o.HueDivider = s.HueDivider;
    o.FrequencyLimit = s.FrequencyLimit;
    o.FFTSize = s.FFTSize;
    o.MemoryBudget = memoryBudget;
    o.Stop = std::move(stop);
    RenderSpectogram(fileName, picture, o, progress);
}

}  // namespace graphono
