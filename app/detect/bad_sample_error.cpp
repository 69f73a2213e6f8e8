/*
 * Adds the sample rate to a bad sample error while the file is at hand, and later turns such an
 * error into text with its position.
 */
#include "app/detect/bad_sample_error.h"

#include "app/settings/label_texts.h"

namespace vm {

// Call only inside a catch block: a bare `throw` without a current exception terminates the
// program.
std::exception_ptr CurrentScanError(const TVorimendFile& file) {
    try {
        throw;
    } catch (TBadSampleError& error) {
        // Caught by reference, so the change reaches the exception object that is returned below.
        error.SampleRate = file.ChannelInfo.freq;
    } catch (...) {
    }
    return std::current_exception();
}

std::string ErrorTextWithPosition(const std::exception& error) {
    const auto* bad = dynamic_cast<const TBadSampleError*>(&error);
    if (!bad) return error.what();
    std::string text =
        std::string(error.what()) + " on channel " + std::to_string(bad->Channel + 1);
    // Sample 66150 at 44100 Hz is 1500 ms. Without a rate only the sample number can be given.
    if (bad->SampleRate != 0)
        text += " at " + MillisecondsToTimeText(bad->Sample * 1000 / bad->SampleRate) +
                " (sample " + std::to_string(bad->Sample) + ")";
    else
        text += " at sample " + std::to_string(bad->Sample);
    return text;
}

}  // namespace vm
