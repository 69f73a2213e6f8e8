// FFT data of a channel: the magnitude spectrum of the next block of frames,
// as BASS_ChannelGetData hands it out for a BASS_DATA_FFT* request.
#pragma once

#include "channel.h"

namespace vmaudio {

// Reads the block that `request` (a BASS_DATA_FFT* length, possibly with
// BASS_DATA_FFT_INDIVIDUAL) asks for from the channel's position, writes its
// magnitudes to `out` and returns the bytes consumed from the channel. Holds
// the channel's lock throughout, since the transform uses the channel's
// buffers. Throws AudioError: ILLPARAM for an
// unknown request, ENDED when nothing is left.
DWORD ChannelFftData(Channel& channel, float* out, DWORD request);

}  // namespace vmaudio
