/*
 * The vocabulary Graphono's pictures are described in: colours and the
 * callbacks a host hands in. graphono.h builds its request blocks from these,
 * and the renderers take them without knowing anything of the exports.
 *
 * Colours are 32-bit ARGB (alpha in the most significant byte, then red,
 * green, blue). Every callback receives the request's User value unchanged.
 */
#ifndef GRAPHONO_TYPES_H
#define GRAPHONO_TYPES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t TColor32;

/* Percent 0 to 100, and the request's User value; called only when the
 * percentage changed. Called on the thread that draws: the caller's for a
 * synchronous request in a single-worker mode, the request's worker for an
 * asynchronous one; in the multi-threaded modes on their workers, which may
 * call it at the same time. */
typedef void (*TProgressCallback)(int32_t Progress, uint64_t User);
/* The finished picture of an asynchronous request (0 when it came out empty),
 * which now belongs to the callee; the result is ignored. Called once, on
 * the request's worker thread; not called when drawing failed or the library
 * was unloaded first. It may start new requests. */
typedef int32_t (*TAsyncThreadCallback)(uint64_t BitmapHandle, uint64_t User);
/* A new real-time frame, which now belongs to the callee; a nonzero result
 * stops the display. Called on the display's worker thread. */
typedef int32_t (*TRealTimeCallback)(uint64_t BitmapHandle, uint64_t User);
/* Called per column (Position -1 and the column's values from real-time
 * displays; the picture renderers pass the sample frame and 0.0, 0.0); the
 * callee may change the six colours. The result is ignored. Called on the
 * thread that draws the column: the caller's for a synchronous request in a
 * single-worker mode, else a worker of the library. */
typedef int32_t (*TColorCallback)(int64_t Position, float SampleValueTop, float SampleValueBottom,
                                  TColor32* TopColor, TColor32* BottomColor,
                                  TColor32* BackgroundColor, TColor32* FrameTopColor,
                                  TColor32* FrameBottomColor, TColor32* CenterLineColor,
                                  uint64_t User);

/* Lets a host change a real-time spectrogram's colours for the frame at
 * Position; the result is ignored. Spectrogram pictures do not call it. */
typedef int32_t (*TSpectogramColorCallback)(int64_t Position, TColor32* BackgroundColor,
                                            float* StartHue, float* HueDivider, uint64_t User);

#ifdef __cplusplus
}
#endif

#endif
