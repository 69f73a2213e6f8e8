// The predictive method on a whole document: every channel searched for
// clicks and clipping, and what was found rebuilt by interpolation. Both
// steps keep the machine's cores busy: parts of channels are searched, and
// stretches rebuilt, side by side.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/document/vorimend_file.h"
#include "app/predictive/settings.h"
#include "app/predictive/stretch.h"
#include "vorimend/progress.h"

namespace vm::predictive {

struct ChannelFindings {
    ClipLevels clip;
    std::vector<Stretch> stretches;  // in order, apart from each other

    // How many samples a repair of every stretch would change.
    int64_t Samples() const;
};

// Searches every channel of `file`; reports progress as parts are done.
std::vector<ChannelFindings> Scan(const TVorimendFile& file, const Settings& settings,
                                  ProgressSink& progress);

// "N distortions found on channel C." for each channel, with how many of
// them are clipping where there is any, joined with CR LF as the window's
// summary is.
std::string FoundText(const std::vector<ChannelFindings>& findings);

// Replaces each channel's list of detections with `findings`, one record per
// stretch (start, and the sample after it as the end), with the channel's
// samples at both places.
void ListFindings(TVorimendFile& file, const std::vector<ChannelFindings>& findings);

// How the longest stretches are rebuilt: as the specified reconstruction
// does, with its parameters. Stretches longer than maxLength stay as they
// are.
struct LongStretchRepair {
    int32_t maxLength;
    int32_t scanLength;
    float fftModulation;
};

// Rebuilds the stretches of `findings` in `file`: up to
// settings.longestInterpolated samples by interpolation, longer ones, and
// those whose interpolation gives nothing to trust, as `longer` says;
// clipping is rebuilt twice (see InterpolateAgain), and the context around
// a stretch spans the same time at the file's rate as at 44.1 kHz. No
// sample outside a stretch changes. Returns how many stretches were rebuilt.
int32_t Repair(TVorimendFile& file, const std::vector<ChannelFindings>& findings,
               const LongStretchRepair& longer, const Settings& settings);

}  // namespace vm::predictive
