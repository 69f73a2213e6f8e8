// The error that ends a scan at a sample it cannot judge, and where that
// sample lies.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "app/document/vorimend_file.h"
#include "vorimend/numeric.h"

namespace vm {

// A NaN sample, or one so far from its neighbour that their difference or
// the forward sum overflows. what() is the numeric error's own text, which
// the window shows as it stands; the position is there for a command line
// to say where the recording is broken.
class TBadSampleError : public NumericError {
  public:
    TBadSampleError(const std::string& text, int32_t channel, int64_t sample)
        : NumericError(text), Channel(channel), Sample(sample) {}

    int32_t Channel;  // the channel's ChannelNumber, from 0
    int64_t Sample;   // the sample's index within its channel
    // The file's sample rate, once the command that ran the scan told it;
    // 0 while unknown.
    uint32_t SampleRate = 0;
};

// Called inside a catch block of a command that scanned `file`: the error
// being handled, a bad sample's error now knowing the file's sample rate.
std::exception_ptr CurrentScanError(const TVorimendFile& file);

// what() of the error; a bad sample's error adds where the sample lies:
// "Invalid floating point operation on channel 2 at 00:00:00.680 (sample
// 30000)", channels counted from 1 as the window's selectors count them.
std::string ErrorTextWithPosition(const std::exception& error);

}  // namespace vm
