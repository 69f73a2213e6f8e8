#include "graphono/render/work_picture.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "graphono/render/resample_bitmap.h"
#include "graphono/render/stripes.h"

namespace graphono {

namespace {

// The reduction's kernel: linear.
constexpr int kReductionFilter = 2;
// A band of about this many bytes stays in the processor's cache while it is
// painted and reduced.
constexpr int kBandBytes = 4 << 20;

}  // namespace

int WorkLevel(int aaLevel) {
    return aaLevel >= 2 ? aaLevel : 1;
}

TWorkPicture::TWorkPicture(TPicture& target, int width, int height, int aaLevel,
                           TColor32 background)
    : target_(target),
      width_(width),
      height_(height),
      level_(WorkLevel(aaLevel)),
      work_(level_ >= 2 ? separate_ : target) {
    work_.SetSize(width * level_, height * level_, background);
}

void TWorkPicture::Finish() {
    if (level_ >= 2)
        ResampleBitmapFast(separate_, width_, height_, target_, false, false, false,
                           kReductionFilter);
}

TWorkBands::TWorkBands(TPicture& target, int width, int height, int aaLevel, TColor32 background,
                       int bandRows)
    : target_(target),
      width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      level_(WorkLevel(aaLevel)),
      workWidth_(width_ * level_),
      workHeight_(height_ * level_),
      background_(background) {
    if (workWidth_ == 0 || workHeight_ == 0) workWidth_ = workHeight_ = 0;
    const auto rowBytes = std::max<int64_t>(int64_t{workWidth_} * 4, 1);
    bandRows_ =
        bandRows > 0 ? bandRows : static_cast<int>(std::max<int64_t>(1, kBandBytes / rowBytes));
}

struct TWorkBands::TStripeState {
    explicit TStripeState(TRowPainter painter) : paint(std::move(painter)) {}
    TRowPainter paint;
    vm::draw::Bitmap32 band;
    std::optional<vm::draw::RowResampler> reduction;
};

void TWorkBands::Paint(const std::function<TRowPainter()>& newPainter, int stripes, bool fresh) {
    Paint(newPainter, OwnThreads(stripes), fresh);
}

void TWorkBands::Paint(const std::function<TRowPainter()>& newPainter, const TStripeRunner& runner,
                       bool fresh) {
    // Cleared, so that a painting that fails part way leaves nothing
    // uninitialised behind.
    target_.SetSize(width_, height_);
    if (target_.Empty()) return;
    runner(target_.Height(), [&]() -> TStripeWork {
        // A thread keeps its painter, its band and its reduction from one
        // run to the next.
        auto state = std::make_shared<TStripeState>(newPainter());
        return [this, state, fresh](int first, int end) { PaintStripe(*state, fresh, first, end); };
    });
}

void TWorkBands::PaintBackground() {
    Paint([] { return TRowPainter([](vm::draw::Bitmap32&, int) {}); });
}

// The target's rows `first` .. `end` - 1: without supersampling the bands
// are those rows themselves; otherwise the work rows the reduction reads for
// them, each pushed on to it once painted.
void TWorkBands::PaintStripe(TStripeState& state, bool fresh, int first, int end) {
    vm::draw::Bitmap32& target = target_.Bitmap();
    vm::draw::Bitmap32& band = state.band;
    std::optional<vm::draw::RowResampler>& reduction = state.reduction;
    int from = first;
    int to = end;
    if (level_ >= 2) {
        if (reduction)
            reduction->Restart(first, end);
        else
            reduction.emplace(Width(), Height(), target, vm::draw::Rect{0, 0, width_, height_},
                              *vm::draw::KernelFromNumber(kReductionFilter),
                              vm::draw::AlphaWeighting::Straight, first, end);
        from = reduction->FirstSourceRow();
        to = reduction->EndSourceRow();
    }
    for (int top = from; top < to; top += bandRows_) {
        const int rows = std::min(bandRows_, to - top);
        if (band.Height() != rows) band.SetSizeUnfilled(Width(), rows);
        if (!fresh) band.Clear(background_);
        state.paint(band, top);
        for (int y = 0; y < rows; ++y) {
            if (reduction)
                reduction->Push(band.Row(y));
            else
                std::memcpy(target.Row(top + y), band.Row(y),
                            static_cast<std::size_t>(Width()) * sizeof(vm::draw::Color32));
        }
    }
}

}  // namespace graphono
