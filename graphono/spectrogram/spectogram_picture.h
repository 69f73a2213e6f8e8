// Spectrogram pictures of audio files: time from left to right, frequency
// from 0 Hz at the bottom up to a limit, each pixel's colour the magnitude of
// that frequency at that moment (SpectogramColor).
//
// This is the whole drawing a spectrogram request needs: the spectrogram
// object and the exports only check the request, hand the settings in and
// do something with the picture that comes out (write it, hand it out).
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>

#include "graphono/properties/spectogram_settings.h"
#include "graphono/render/picture.h"
#include "vorimend/progress.h"

namespace graphono {

// What RenderSpectogram draws with; the fields named as the request's.
struct TSpectogramOptions {
    int32_t Width = 1280;  // 0: one column per FFT frame
    int32_t Height = 720;
    // The drawing area inside the picture, in picture pixels.
    TSpectogramRect Rect = MarginRect(1280, 720, 5);
    int32_t AALevel = 1;
    TColor32 BackgroundColor = 0xFF000000;
    float StartHue = 0.6f;
    float HueDivider = 1.0f;
    int32_t FrequencyLimit = 5000;
    uint32_t FFTSize = 0x80000003u;
    // The most memory the supersampled picture may take (4 bytes a pixel);
    // 0 for no limit. A larger picture fails before it is allocated.
    uint64_t MemoryBudget = 0;
    // Workers to draw with; 0: one per processor. Frames are read by
    // several workers, each with its own decoder over its own stretch of
    // the source, and give the same picture as one worker would, to the
    // bit for WAV, FLAC, MP3 and Vorbis. An AAC decoder fills some bands
    // with noise from a generator that runs from where decoding began, so
    // there such bands show other (equally random) noise.
    // Tracker music renders repeatably only from its start and is always
    // read by one worker.
    uint32_t ThreadCount = 0;
    // Raised by the owner of an asynchronous request: drawing ends with
    // DrawingStopped between frames.
    std::stop_token Stop;
};

// Draws the spectrogram of the audio file `fileName` into `bitmap`: the
// picture is sized and cleared to the background, and the drawing area gets
// one column per step of FFT frames, rows from bin 0 at the bottom to the bin
// below the frequency limit at the top; with AALevel above 1 the picture is
// drawn that many times larger and reduced with a Lanczos kernel. Column X
// shows the first frame F with F >= X x Frames / area width, so frames are
// dropped when there are more than columns and repeat when there are fewer;
// never averaged. With Width 0 the picture is as wide as the source has
// whole frames, plus the margins.
//
// `progress`, when given, gets 0 first and then each new percentage of the
// source read. Workers report one at a time, under a lock, from their own
// threads.
//
// Returns 0 when the source was opened and drawn, 1 when it could not be
// opened as music or as a stream (the bitmap is then untouched). Throws
// std::invalid_argument for values SpectogramProblem refuses or a frequency
// limit that falls below the first bin at the source's rate,
// vm::NumericError and std::runtime_error when drawing fails, and
// DrawingStopped when stopped.
int32_t RenderSpectogram(const std::u16string& fileName, TPicture& bitmap,
                         const TSpectogramOptions& options, vm::ProgressSink* progress);

// A request's picture from its settings: Width x Height with the drawing
// area inside `Margin`, as both the file and the handle requests draw it.
// Empty when the source could not be opened. Throws as RenderSpectogram.
void DrawSpectogram(const std::u16string& fileName, const TSpectogramSettings& settings,
                    TPicture& picture, vm::ProgressSink* progress, std::stop_token stop = {},
                    uint64_t memoryBudget = 0);

}  // namespace graphono
