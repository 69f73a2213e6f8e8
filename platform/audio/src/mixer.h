// Decoding mixers: pull float frames from their sources, route each source
// through a matrix (or the default downmix) and sum.
#pragma once

#include <cstdint>
#include <vector>

#include "channel.h"
#include "encoder.h"

namespace vmaudio {

ChannelPtr CreateMixer(uint32_t rate, uint32_t channels, uint32_t flags);
// A source at another rate is resampled to the mixer's. Throws AudioError:
// BASS_ERROR_HANDLE when `mixer` is not a mixer, BASS_ERROR_ALREADY when the
// source is in a mixer already (or would make a cycle), BASS_ERROR_FORMAT
// when its rate cannot be converted.
void MixerAddChannel(const ChannelPtr& mixer, const ChannelPtr& source, uint32_t flags);
// Hands every block the mixer delivers from now on to `encoder`, until the
// encoder is closed. Throws AudioError (BASS_ERROR_NOTAVAIL) for a channel
// that is not a mixer.
void MixerAttachEncoder(const ChannelPtr& mixer, EncoderPtr encoder);
// Sets the routing of a source already in a mixer; throws BASS_ERROR_HANDLE
// when it is in none, BASS_ERROR_NOTAVAIL when it was added without
// BASS_MIXER_CHAN_MATRIX.
void MixerSetMatrix(const ChannelPtr& source, const float* matrix);

// The default routing from `in` source channels to `out` mixer channels,
// row-major (out rows x in columns).
std::vector<float> DownmixMatrix(uint32_t in, uint32_t out);

}  // namespace vmaudio
