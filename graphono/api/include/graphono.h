/*
 * Graphono: pictures of audio — waveforms in twelve modes, spectrograms and
 * real-time displays — for any host, through a C ABI.
 *
 * Strings are zero-terminated UTF-16 (char16_t); a null pointer is an empty
 * string. File names are bytes on Linux: a byte b that is not part of valid
 * UTF-8 travels as the lone surrogate U+DC00 + b (U+DC80 to U+DCFF) and is
 * turned back into that byte before the file is opened or written; any other
 * lone surrogate reads as U+FFFD. Colours are 32-bit ARGB (alpha in the most significant byte, then
 * red, green, blue). Bitmap handles are those of libvorimend_gdi
 * (vorimend_gdi.h): 32-bit top-down pictures that belong to whoever receives
 * them; release them with vm_bitmap_delete.
 *
 * Result codes: 0 success (for an asynchronous request: the worker started),
 * 1 the operation raised an error and was abandoned, 3 the audio library is
 * not available, 4 its mixer is not available, 5 a mode outside 0 to 11,
 * 6 the image library is not available (file output), 7 a real-time request
 * without its callback, 8 an asynchronous request without its callback,
 * 9 the source is neither a channel nor a memory image and no such file
 * exists.
 */
#ifndef GRAPHONO_H
#define GRAPHONO_H

#include <stdint.h>

#include "graphono_types.h"

#ifdef __cplusplus
extern "C" {
#define GRAPHONO_CHAR16 char16_t
#else
#include <uchar.h>
#define GRAPHONO_CHAR16 char16_t
#endif

#define GRAPHONO_API __attribute__((visibility("default")))

enum {
    GRAPHONO_OK = 0,
    GRAPHONO_ERROR = 1,
    GRAPHONO_NO_AUDIO = 3,
    GRAPHONO_NO_MIXER = 4,
    GRAPHONO_BAD_MODE = 5,
    GRAPHONO_NO_IMAGE_LIBRARY = 6,
    GRAPHONO_NO_REALTIME_CALLBACK = 7,
    GRAPHONO_NO_ASYNC_CALLBACK = 8,
    GRAPHONO_NO_SOURCE = 9
};

/* The parameter block of the waveform exports: 176 bytes, natural alignment. */
typedef struct TGraphonoRequest {
    const GRAPHONO_CHAR16* SourceFileName; /* used only when Channel is 0 */
    uint32_t Channel;                      /* nonzero: the source is "BASSCHANNEL:" + Channel */
    const GRAPHONO_CHAR16* OutputFileName;
    int32_t Width;
    int32_t Height;
    TColor32 TopColor;
    TColor32 BottomColor;
    TColor32 BackgroundColor;
    TColor32 CaptionColor;
    TColor32 FrameTopColor;
    TColor32 FrameBottomColor;
    TColor32 CenterLineColor;
    const GRAPHONO_CHAR16* Caption;
    int32_t AALevel;
    int32_t Quantize;
    int32_t Mode;
    int32_t Frame;
    int32_t CenterLine; /* 0 none, 1 behind the waveform, 2 in front */
    float AmplitudeScale;
    int64_t StartSample;
    int64_t Samples; /* 0 or less: to the end of the source */
    float PenSize;
    int32_t ShortModeSamplesTreshold;
    int32_t Async; /* nonzero: render on a worker, deliver through AsyncCallback */
    int32_t WASAPIOutputDevice;
    uint32_t ThreadCount; /* upper limit of workers; 0: one per processor */
    TProgressCallback NativeProgressCallback;
    TRealTimeCallback RealTimeCallback;
    TAsyncThreadCallback AsyncCallback;
    TColorCallback ColorCallback;
    uint64_t User;
} TGraphonoRequest;

/* Renders the picture and writes it to OutputFileName as PNG. */
GRAPHONO_API int32_t Graphono_CreatePicture(const TGraphonoRequest* Request);
/* Our own addition: why the last Graphono_CreatePicture on the calling thread
 * could not write its file, so that a host can say so. GRAPHONO_WRITE_OK
 * when it did not fail while writing (it may have failed before). */
enum {
    GRAPHONO_WRITE_OK = 0,
    GRAPHONO_WRITE_FOLDER_MISSING = 1,
    GRAPHONO_WRITE_NO_PERMISSION = 2,
    GRAPHONO_WRITE_READ_ONLY = 3, /* the file system is read-only */
    GRAPHONO_WRITE_NO_SPACE = 4,
    GRAPHONO_WRITE_NAME_TOO_LONG = 5,
    GRAPHONO_WRITE_IS_FOLDER = 6,
    GRAPHONO_WRITE_IS_DEVICE = 7,
    GRAPHONO_WRITE_IS_PIPE = 8, /* a FIFO or a socket */
    GRAPHONO_WRITE_OTHER = 9,
    GRAPHONO_WRITE_TOO_LARGE = 10 /* for the file system, or a size limit */
};
GRAPHONO_API int32_t Graphono_LastWriteFailure(void);

/* Renders the picture and stores its bitmap handle in *BitmapHandle (0 when
 * nothing was drawn or on failure); with Async set, returns at once with 0
 * there and delivers the handle through AsyncCallback on a worker thread. */
GRAPHONO_API int32_t Graphono_CreatePictureHandle(const TGraphonoRequest* Request,
                                                  uint64_t* BitmapHandle);

#ifdef __cplusplus
}
#endif

#endif
