#include "graphono/render/pcm_picture.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <vector>

#include "graphono/render/drawing_stopped.h"
#include "graphono/render/resample_bitmap.h"
#include "graphono/source/audio_library.h"
#include "graphono/source/audio_source.h"
#include "platform/draw/polygon.h"
#include "vorimend/numeric.h"

namespace graphono {

namespace {

using vm::draw::Bitmap32;

// Stored values keep a little headroom below the picture's edges.
float Headroom(float v) {
    return static_cast<float>(static_cast<double>(v) * 0.95);
}

// Frees the mixer (and with it a source we opened) however drawing ends.
class TMixerOwner {
  public:
    explicit TMixerOwner(HSTREAM mixer) : mixer_(mixer) {}
    ~TMixerOwner() { AudioCore()->StreamFree(mixer_); }
    TMixerOwner(const TMixerOwner&) = delete;
    TMixerOwner& operator=(const TMixerOwner&) = delete;
    HSTREAM get() const { return mixer_; }

  private:
    HSTREAM mixer_;
};

// The colours a colour callback may change; a change lasts for the columns
// that follow.
struct TColours {
    TColor32 top;
    TColor32 bottom;
    TColor32 background;
    TColor32 frameTop;
    TColor32 frameBottom;
    TColor32 centerLine;
};

// Largest positive and most negative sample of a block, 0 where there is none.
// Eight running extremes let the compiler compare eight samples at once; the
// order of the comparisons does not change an extreme.
void Peak(const float* samples, std::size_t count, float& max, float& min) {
    constexpr std::size_t kLanes = 8;
    float high[kLanes], low[kLanes];
    std::fill(high, high + kLanes, FLT_MIN);
    std::fill(low, low + kLanes, FLT_MAX);
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        for (std::size_t k = 0; k < kLanes; ++k) {
            const float s = samples[i + k];
            high[k] = s > high[k] ? s : high[k];
            low[k] = s < low[k] ? s : low[k];
        }
    }
    for (; i < count; ++i) {
        high[0] = samples[i] > high[0] ? samples[i] : high[0];
        low[0] = samples[i] < low[0] ? samples[i] : low[0];
    }
    max = *std::max_element(high, high + kLanes);
    min = *std::min_element(low, low + kLanes);
    // The smallest sample is the most negative one only when it is negative.
    if (max == FLT_MIN) max = 0.0f;
    if (!(min < 0.0f)) min = 0.0f;
}

// Means of the positive and of the negative samples; zeros count for neither.
void Average(const float* samples, std::size_t count, float& max, float& min) {
    double positive = 0.0, negative = 0.0;
    std::size_t positives = 0, negatives = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const float s = samples[i];
        if (s > 0.0f) {
            positive += s;
            ++positives;
        } else if (s < 0.0f) {
            negative += s;
            ++negatives;
        }
    }
    max = positives ? static_cast<float>(positive / static_cast<double>(positives)) : 0.0f;
    min = negatives ? static_cast<float>(negative / static_cast<double>(negatives)) : 0.0f;
}

int ToRow(int64_t row) {
    if (row < INT_MIN || row > INT_MAX) throw vm::NumericError("Integer overflow");
    return static_cast<int>(row);
}

struct TBarRows {
    int top;
    int bottom;
    int height;  // bottom - top before a silent column is widened
};

TBarRows BarRows(float max, float min, int mid, float amplitude) {
    TBarRows r;
    r.top = ToRow(mid - vm::Trunc(static_cast<double>(max) * mid * amplitude));
    r.bottom = ToRow(mid - vm::Trunc(static_cast<double>(min) * mid * amplitude));
    r.height = r.bottom - r.top;
    // A silent column still shows as a two-pixel line at the centre.
    if (r.top == r.bottom) r.top = mid - 1, r.bottom = mid;
    return r;
}

class TBarPainter {
  public:
    TBarPainter(Bitmap32& work, const std::vector<float>& maxValues,
                const std::vector<float>& minValues, int64_t samples, const TPCMPictureArgs& args)
        : work_(work),
          max_(maxValues),
          min_(minValues),
          samples_(samples),
          args_(args),
          colours_{args.TopColor,      args.BottomColor,      args.BackgroundColor,
                   args.FrameTopColor, args.FrameBottomColor, args.CenterLineColor},
          mid_(work.Height() / 2) {}

    void Paint() {
        const int last = work_.Width() - 1;
        if (args_.CenterLine == 1) work_.HorzLineBlend(0, mid_, last, colours_.centerLine);
        if (args_.Frame >= 1) {
            for (int x = 0; x <= last; ++x) FrameColumn(x);
        }
        for (int x = 0; x <= last; ++x) BarColumn(x);
        if (args_.CenterLine == 2) work_.HorzLineBlend(0, mid_, last, colours_.centerLine);
    }

  private:
    // Blocks are spread evenly: the first column shows the first block, the
    // last column the last one. A single column has no spread and fails.
    TBarRows Geometry(int x) const {
        const double columns = work_.Width() - 1;
        const auto block = static_cast<std::size_t>(
            vm::Trunc(vm::CheckedDivide(static_cast<double>(max_.size() - 1) * x, columns)));
        return BarRows(max_[block], min_[block], mid_, args_.AmplitudeScale);
    }

    void CallColorCallback(int x) {
        if (args_.ColorCallback == nullptr) return;
        const int64_t position =
            args_.StartSample +
            vm::Trunc(vm::CheckedDivide(static_cast<double>(samples_) * x, work_.Width() - 1));
        args_.ColorCallback(position, 0.0f, 0.0f, &colours_.top, &colours_.bottom,
                            &colours_.background, &colours_.frameTop, &colours_.frameBottom,
                            &colours_.centerLine, args_.User);
    }

    // Outlines beside each bar; the bar pass then covers them in the bar's
    // own column, leaving them visible where a neighbour is shorter.
    void FrameColumn(int x) {
        TBarRows r = Geometry(x);
        r.top = std::max(r.top, 0);
        r.bottom = std::min(r.bottom, work_.Height() - 1);
        CallColorCallback(x);
        for (int side : {x - 1, x + 1}) {
            work_.VertLine(side, r.top, mid_, colours_.frameTop);
            work_.VertLine(side, mid_, r.bottom, colours_.frameBottom);
        }
        work_.SetPixel(x, r.top - 1, colours_.frameTop);
        work_.SetPixel(x, r.bottom + 1, colours_.frameBottom);
    }

    // The gradient runs 4 % past the bottom colour back toward the top one,
    // anchored to the unclipped top of the bar.
    void BarColumn(int x) {
        const TBarRows r = Geometry(x);
        CallColorCallback(x);
        vm::draw::Stipple gradient({colours_.top, colours_.bottom},
                                   r.height == 0 ? 1.0f : static_cast<float>(1.04 / r.height));
        work_.VertLineStippled(x, r.top, r.bottom, gradient);
    }

    Bitmap32& work_;
    const std::vector<float>& max_;
    const std::vector<float>& min_;
    int64_t samples_;
    const TPCMPictureArgs& args_;
    TColours colours_;
    int mid_;
};

// Consecutive samples joined by anti-aliased segments of the pen width. A
// single value has nothing to join and is drawn level across the picture.
void PaintLine(Bitmap32& work, const std::vector<float>& values, double penWidth, TColor32 colour) {
    const double mid = work.Height() / 2;
    const double lastX = work.Width() - 1;
    auto y = [&](std::size_t i) { return mid - static_cast<double>(values[i]) * mid; };
    auto segment = [&](vm::draw::PointF from, vm::draw::PointF to) {
        vm::draw::FillPolygons(work, vm::draw::StrokeOutline({from, to}, false, penWidth, 4.0),
                               colour);
    };
    const std::size_t n = values.size();
    if (n == 1) {
        segment({0.0, y(0)}, {lastX, y(0)});
        return;
    }
    const double last = static_cast<double>(n - 1);
    for (std::size_t i = 1; i < n; ++i) {
        segment({lastX * static_cast<double>(i - 1) / last, y(i - 1)},
                {lastX * static_cast<double>(i) / last, y(i)});
    }
}

}  // namespace

bool DrawPCMPicture(const std::u16string& source, TPicture& target, int32_t width, int32_t height,
                    const TPCMPictureArgs& args) {
    const TOpenedSource opened = OpenSource(source);
    if (opened.Handle == 0) return false;
    const int64_t frames = SourceFrames(opened.Handle);
    const HSTREAM mixerHandle =
        OpenDecodingMixer(opened.Handle, opened.Borrowed, args.StartSample, 1);
    if (mixerHandle == 0) return false;
    const TMixerOwner mixer(mixerHandle);
    const TAudioCore& core = *AudioCore();

    const bool supersampled = args.AALevel >= 2;
    const int level = supersampled ? args.AALevel : 1;
    TPicture separate;
    TPicture& workPicture = supersampled ? separate : target;
    workPicture.SetSize(width * level, height * level);
    Bitmap32& work = workPicture.Bitmap();
    work.Clear(args.BackgroundColor);
    auto finish = [&] {
        if (supersampled)
            ResampleBitmapFast(separate, width, height, target, false, false, false, 2);
    };

    const int64_t samples = args.Samples > 0 ? args.Samples : frames;
    const double samplesPerColumn =
        std::max(vm::CheckedDivide(static_cast<double>(samples), work.Width()), 1.0);

    const bool lineForm = args.ShortModeSamplesTreshold != 0
                              ? samples <= args.ShortModeSamplesTreshold
                              : samples / 2 < width && !args.Average;

    // Line form: every sample; bar form: two statistics per block.
    const std::size_t capacity =
        lineForm ? static_cast<std::size_t>(samples) : 2 * static_cast<std::size_t>(work.Width());
    const std::size_t block = lineForm ? std::min<std::size_t>(capacity, 4096)
                                       : static_cast<std::size_t>(vm::Trunc(samplesPerColumn));
    std::vector<float> maxValues, minValues;
    maxValues.reserve(capacity);
    if (!lineForm) minValues.reserve(capacity);
    std::vector<float> buffer(std::max<std::size_t>(block, 1));

    const int64_t bytesToRead = samples * 4;
    int64_t total = 0;
    int32_t lastProgress = 0;
    while (maxValues.size() < capacity && core.ChannelIsActive(mixer.get()) != 0) {
        ThrowIfStopped(args.Stop);
        // The line form takes the samples one by one; reading them in runs
        // only saves calls.
        const std::size_t wanted =
            lineForm ? std::min(buffer.size(), capacity - maxValues.size()) : buffer.size();
        const DWORD got = core.ChannelGetData(mixer.get(), buffer.data(),
                                              static_cast<DWORD>(wanted * sizeof(float)));
        if (got == 0 || got == static_cast<DWORD>(-1)) break;
        const std::size_t count = got / sizeof(float);
        if (lineForm) {
            for (std::size_t i = 0; i < count; ++i) maxValues.push_back(Headroom(buffer[i]));
        } else {
            float max, min;
            (args.Average ? Average : Peak)(buffer.data(), count, max, min);
            maxValues.push_back(Headroom(max));
            minValues.push_back(Headroom(min));
        }
        total += got;
        if (total >= bytesToRead) break;
        const auto progress = static_cast<int32_t>(
            std::min<int64_t>(vm::Round(static_cast<double>(total) / bytesToRead * 100.0), 100));
        if (progress != lastProgress && args.Progress) args.Progress(progress);
        lastProgress = progress;
    }

    if (maxValues.empty()) {
        finish();
        return false;
    }
    if (lineForm) {
        const double pen = args.PenSize >= 0.1f ? args.PenSize : level;
        PaintLine(work, maxValues, pen, args.BottomColor);
    } else {
        TBarPainter(work, maxValues, minValues, samples, args).Paint();
    }
    if (args.Progress) args.Progress(100);
    finish();
    return true;
}

}  // namespace graphono
