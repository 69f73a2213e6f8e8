#include "app/settings/label_texts.h"

#include <cmath>

#include "app/settings/number_text.h"
#include "vorimend/numeric.h"

namespace vm {

namespace {

// Decimal text padded with leading zeros to `width` characters.
std::string Padded(int64_t value, size_t width) {
    std::string text = IntegerText(value);
    if (text.size() < width) text.insert(0, width - text.size(), '0');
    return text;
}

}  // namespace

std::string AmplitudeToDecibelText(double amplitude, std::string_view decimalSeparator) {
    if (amplitude == 0) return "-inf dB";
    // Any finite double lies within ±6500 dB: four digits before the
    // separator at most, so the fixed form always fits.
    const double level = 20 * std::log10(std::fabs(amplitude));
    const std::string text = FixedText(level, 2, decimalSeparator);
    return (level > 0 ? "+" : "") + text + " dB";
}

std::string SamplesToMillisecondsText(uint32_t count, const TVorimendFile& file,
                                      std::string_view decimalSeparator) {
    // Wraps at 4 GiB like the decoder's own 32-bit byte counts.
    const uint32_t bytes = count * 4u * file.ChannelInfo.chans;
    const float milliseconds = ToSingle(BASS_ChannelBytes2Seconds(file.Channel, bytes) * 1000);
    return FixedText(milliseconds, 2, decimalSeparator);
}

std::string MillisecondsToTimeText(int64_t milliseconds) {
    const int64_t m = milliseconds == 4294967295 ? 0 : milliseconds;
    const int64_t seconds = m / 1000;
    const int64_t hours = seconds / 3600;
    const int64_t minutes = (seconds - hours * 3600) / 60;
    const int64_t restSeconds = seconds - hours * 3600 - minutes * 60;
    const int64_t restMilliseconds = m - restSeconds * 1000 - hours * 3600000 - minutes * 60000;
    return Padded(hours, 2) + ":" + Padded(minutes, 2) + ":" + Padded(restSeconds, 2) + "." +
           Padded(restMilliseconds, 3);
}

std::vector<TUnitLabel> DisplayParameterValues(const IParameterControls& controls,
                                               const TVorimendFile* file,
                                               std::string_view decimalSeparator) {
    std::vector<TUnitLabel> labels;
    for (TParameter level : {TParameter::START_SAMPLE_MAXIMAL_VALUE, TParameter::NOT_SILENCE_LEVEL}) {
        const double amplitude = ParseFloat(controls.Text(level), decimalSeparator);
        labels.push_back({level, "%, " + AmplitudeToDecibelText(amplitude, decimalSeparator)});
    }
    for (TParameter count :
         {TParameter::FORWARD_CHECK_SAMPLE_COUNT, TParameter::MAX_SAMPLE_DIFFERENCE_LENGTH,
          TParameter::MINIMAL_SILENCE_LENGTH, TParameter::MAXIMAL_SILENCE_LENGTH}) {
        if (!file) {
            labels.push_back({count, "samples"});
            continue;
        }
        // The field's integer taken as unsigned, so a negative count wraps
        // the way the 32-bit byte count does.
        const auto samples = static_cast<uint32_t>(ParseInteger(controls.Text(count)));
        labels.push_back(
            {count, "samples, " + SamplesToMillisecondsText(samples, *file, decimalSeparator) + " ms"});
    }
    return labels;
}

}  // namespace vm
