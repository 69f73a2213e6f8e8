// The routing a mixer gives a source when nobody sets a matrix.
//
//   in == out          each channel to itself;
//   in == 1            the mono channel to every output at full level;
//   out == 1           the mean of the source channels (1/in each);
//   out == 2, in 3..8  a stereo fold-down of the usual channel order for that
//                      many channels (below): front left/right at 1.0 to their
//                      side, front centre at -3 dB to both, LFE left out, the
//                      other left-hand speakers at -3 dB to the left and the
//                      right-hand ones to the right, back centre at 0.5 to
//                      both; each row is then scaled down so that its weights
//                      add up to at most 1, so a fold-down can never clip
//                      where the source did not;
//   anything else      channel k to output k while both exist, the rest
//                      silent (so 9 or more channels into stereo keep only the
//                      first two: we know no order for them).
#include <cmath>

#include "mixer.h"

namespace vmaudio {
namespace {

enum Speaker : uint8_t { FL, FR, FC, LFE, BL, BR, BC, SL, SR };

// The channel order files use when they carry no layout of their own.
const std::vector<Speaker>& DefaultOrder(uint32_t channels) {
    static const std::vector<Speaker> orders[] = {
        {FL, FR, LFE},                      // 2.1
        {FL, FR, FC, BC},                   // 4.0
        {FL, FR, FC, BL, BR},               // 5.0
        {FL, FR, FC, LFE, BL, BR},          // 5.1
        {FL, FR, FC, LFE, BC, SL, SR},      // 6.1
        {FL, FR, FC, LFE, BL, BR, SL, SR},  // 7.1
    };
    return orders[channels - 3];
}

// Weights of one speaker into the left and the right output.
struct Fold {
    double left, right;
};

Fold FoldOf(Speaker speaker) {
    const double minus3dB = std::sqrt(0.5);
    switch (speaker) {
        case FL:
            return {1.0, 0.0};
        case FR:
            return {0.0, 1.0};
        case FC:
            return {minus3dB, minus3dB};
        case LFE:
            return {0.0, 0.0};
        case BL:
        case SL:
            return {minus3dB, 0.0};
        case BR:
        case SR:
            return {0.0, minus3dB};
        case BC:
            return {0.5, 0.5};
    }
    return {0.0, 0.0};
}

std::vector<float> FoldToStereo(uint32_t in) {
    const std::vector<Speaker>& order = DefaultOrder(in);
    std::vector<double> rows(2 * size_t(in));
    for (uint32_t c = 0; c < in; ++c) {
        const Fold fold = FoldOf(order[c]);
        rows[c] = fold.left;
        rows[in + c] = fold.right;
    }
    std::vector<float> matrix(rows.size());
    for (size_t row = 0; row < 2; ++row) {
        double sum = 0.0;
        for (uint32_t c = 0; c < in; ++c) sum += rows[row * in + c];
        const double scale = sum > 1.0 ? 1.0 / sum : 1.0;
        for (uint32_t c = 0; c < in; ++c) matrix[row * in + c] = float(rows[row * in + c] * scale);
    }
    return matrix;
}

}  // namespace

std::vector<float> DownmixMatrix(uint32_t in, uint32_t out) {
    if (out == 2 && in >= 3 && in <= 8) return FoldToStereo(in);
    std::vector<float> matrix(size_t(out) * in);
    for (uint32_t row = 0; row < out; ++row)
        for (uint32_t c = 0; c < in; ++c) {
            float weight = row == c ? 1.0f : 0.0f;  // also the identity when in == out
            if (in == 1)
                weight = 1.0f;
            else if (out == 1)
                weight = float(1.0 / in);
            matrix[size_t(row) * in + c] = weight;
        }
    return matrix;
}

}  // namespace vmaudio
