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
 * exists. Each function below lists the codes it returns.
 *
 * Threads: any thread may call the exports, several at once; each call works
 * on its own. A request runs on the thread that calls it, except an
 * asynchronous one, which runs on a worker thread of the library. Each
 * callback type below says on which thread it is called. The callbacks get
 * no lock of ours: a host shares its own data with them at its own care.
 *
 * Unloading: the library owns its worker threads. When it is unloaded, or the
 * process exits, while an asynchronous request is still being drawn, the
 * worker is stopped between blocks and delivers nothing; a worker inside
 * AsyncCallback is waited for until the callback returns, so a callback must
 * not wait for the thread that unloads the library, nor unload it itself.
 * The library is also an in-process automation server (graphono_automation.h,
 * docs/automation.md); its DllCanUnloadNow answers 1 (keep the library
 * loaded) while a worker runs, an automation object lives or a client holds a
 * factory lock, else 0.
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

/* The most memory the picture of one request may take while it is drawn:
 * Width x AALevel by Height x AALevel pixels of 4 bytes (an AALevel below 2
 * draws without supersampling and counts as 1). A request for a larger
 * picture fails with result 1 before anything is allocated. 1 GiB. */
#define GRAPHONO_PICTURE_MEMORY_BUDGET UINT64_C(1073741824)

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
    /* upper limit of workers; 0: one per processor the process may run on */
    uint32_t ThreadCount;
    TProgressCallback NativeProgressCallback;
    TRealTimeCallback RealTimeCallback;
    TAsyncThreadCallback AsyncCallback;
    TColorCallback ColorCallback;
    uint64_t User;
} TGraphonoRequest;

/* Renders the picture on the calling thread and writes it to OutputFileName
 * as PNG; an existing file is replaced only by a complete picture. Async and
 * AsyncCallback are not read.
 * Results, the first failing check deciding: 9, 3, 4, 5, 6 as above; then 1
 * when Request is null, the picture would exceed
 * GRAPHONO_PICTURE_MEMORY_BUDGET, nothing was drawn (the source did not
 * open), drawing raised an error or the file could not be written; 0 when
 * the file was written. */
GRAPHONO_API int32_t Graphono_CreatePicture(const TGraphonoRequest* Request);
/* Our own addition: why the last Graphono_CreatePicture or
 * Graphono_CreateSpectogram on the calling thread could not write its file,
 * so that a host can say so. GRAPHONO_WRITE_OK when it did not fail while
 * writing (it may have failed before). */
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

/* Renders the picture and stores its bitmap handle, which then belongs to the
 * caller, in *BitmapHandle (0 when nothing was drawn or on failure).
 * Results, the first failing check deciding: 9, 3, 4, 5 as above, 8 when
 * Async is set without AsyncCallback; then 1 when Request or BitmapHandle is
 * null, the picture would exceed GRAPHONO_PICTURE_MEMORY_BUDGET or drawing
 * raised an error; 0 otherwise, also when the source did not open (the
 * handle is then 0).
 * Without Async the picture is drawn on the calling thread. With Async the
 * checks run first; then the call returns 0 at once with 0 in *BitmapHandle,
 * and a worker thread of the library draws the picture and hands it to
 * AsyncCallback. */
GRAPHONO_API int32_t Graphono_CreatePictureHandle(const TGraphonoRequest* Request,
                                                  uint64_t* BitmapHandle);
/* The parameter block of the spectrogram exports: 112 bytes, natural
 * alignment. */
typedef struct TSpectogramRequest {
    const GRAPHONO_CHAR16* SourceFileName; /* an audio file */
    const GRAPHONO_CHAR16* OutputFileName; /* the PNG to write (file export) */
    int32_t Width;                         /* 0: one column per FFT frame */
    int32_t Height;
    TColor32 BackgroundColor;
    float StartHue;         /* hue of silence, 0 to 1 round the circle */
    float HueDivider;       /* the magnitude term is divided by it; not 0 */
    int32_t FrequencyLimit; /* highest frequency shown, in hertz */
    uint32_t FFTSize;       /* 0x80000000 (256 samples) ... 0x80000007 (32768) */
    int32_t Quantize;       /* nonzero: an 8-bit palette PNG (file export) */
    /* Our own use of a field no export otherwise reads: the border around
     * the drawing area, in pixels, plus 1. 0 keeps the border of 5 pixels
     * that a request gets without it, so a block of zeros still gets the
     * usual picture; 1 draws without a border. Below 0: result 1. */
    int32_t MarginPlusOne;
    int32_t AALevel;  /* supersampling; 0 or less keeps 1 */
    int32_t Async;    /* handle export: draw on a worker, deliver to AsyncCallback */
    uint32_t Channel; /* real-time exports */
    int32_t RealTimeSleepBetweenFrames;
    int32_t RealTimeMode;
    int64_t User;
    TProgressCallback NativeProgressCallback;
    TAsyncThreadCallback AsyncCallback;
    TRealTimeCallback RealTimeCallback;
    TSpectogramColorCallback ColorCallback;
} TSpectogramRequest;

/* A spectrogram of the audio file SourceFileName written to OutputFileName as
 * PNG, drawn on the calling thread; an existing file is replaced only by a
 * complete picture. The drawing area lies inside the border, frequencies run
 * from 0 Hz at the bottom to FrequencyLimit at the top, time from left to
 * right; a pixel's lightness is the fourth root of the magnitude, its hue
 * StartHue plus that root divided by HueDivider. NativeProgressCallback gets
 * 0 first, then each new percentage of the file read, possibly from a worker
 * thread of the library (one at a time).
 * Results, the first failing check deciding: 9 no such file, 3, 6 as above;
 * then 1 when Request is null, a value would make the drawing read or write
 * outside the picture or a frame (an FFTSize outside the eight flags, the
 * individual-channel flag included; a FrequencyLimit below 1 Hz, below the
 * first bin at the file's rate, or so high that FrequencyLimit x the FFT
 * length leaves 32 bits; HueDivider 0; a negative border; less than 2 rows
 * or, with a Width other than 0, less than 1 column inside the border), the
 * picture would exceed GRAPHONO_PICTURE_MEMORY_BUDGET, the file is not audio
 * (the output is then left as it was), drawing failed or the file could not
 * be written (Graphono_LastWriteFailure says why); 0 when it was written. */
GRAPHONO_API int32_t Graphono_CreateSpectogram(const TSpectogramRequest* Request);
/* The same spectrogram as a bitmap handle in *BitmapHandle, which then
 * belongs to the caller (0 when the file is not audio, or on failure).
 * Results: 9, 3 as above, 8 when Async is set without AsyncCallback; 1 as
 * for Graphono_CreateSpectogram (the image library and the PNG aside); 0
 * otherwise, also when the file is not audio. With Async the checks run
 * first; then the call returns 0 at once with 0 in *BitmapHandle, and a
 * worker thread of the library draws the picture and hands it to
 * AsyncCallback. A file that is not audio, a drawing that fails and the
 * library going away first make no call. */
GRAPHONO_API int32_t Graphono_CreateSpectogramHandle(const TSpectogramRequest* Request,
                                                     uint64_t* BitmapHandle);

/* The library's version: major * 65536 + minor * 256 + patch (1.2.3 is
 * 0x010203). Any thread; it cannot fail. */
GRAPHONO_API uint32_t Graphono_GetVersion(void);

#ifdef __cplusplus
}
#endif

#endif
