// The texts of the labels beside the parameter fields and of the detection
// times: levels in decibels, sample counts in milliseconds, clock times.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/document/vorimend_file.h"
#include "app/settings/parameters.h"

namespace vm {

// "-inf dB" for 0; otherwise 20 × log10 of the magnitude with two decimals,
// a "+" before a positive level: "-32.04 dB", "0.00 dB", "+6.02 dB". The spin
// buttons can make an amplitude negative while the user is still at work, so
// a negative amplitude shows the level of its magnitude instead of failing.
std::string AmplitudeToDecibelText(double amplitude, std::string_view decimalSeparator);

// The duration of `count` samples of the loaded file in milliseconds with
// two decimals, from its decoder's byte-to-time conversion ("20.83" for 1000
// samples at 48000 Hz). The byte count is 32-bit, as the decoder counts it.
std::string SamplesToMillisecondsText(uint32_t count, const TVorimendFile& file,
                                      std::string_view decimalSeparator);

// hours ":" minutes ":" seconds "." milliseconds, two digits at least for the
// first three, three for the milliseconds: 62123 gives "00:01:02.123".
// 4294967295, the "no position" of a 32-bit count, gives the zero time.
std::string MillisecondsToTimeText(int64_t milliseconds);

// A unit label and the text it shows.
struct TUnitLabel {
    TParameter parameter;
    std::string text;
};

// The unit labels that depend on the parameters and on the loaded file
// (`file` null: none loaded), in the order the window refreshes them: the
// two amplitude fields as levels, then the four sample counts as durations.
// A field that does not convert raises its conversion error.
std::vector<TUnitLabel> DisplayParameterValues(const IParameterControls& controls,
                                               const TVorimendFile* file,
                                               std::string_view decimalSeparator);

}  // namespace vm
