/*
 * libvorimend_audio: decoding streams, tracker music, splitters, decoding
 * mixers and the encoders that write a mixer's output to a file, behind
 * 32-bit handles, for the repair program and for the picture library in the
 * same process (both see the same handles).
 *
 * Nothing plays. Samples are always 32-bit floats, interleaved, full scale
 * +-1.0; positions and lengths are byte counts of that float output
 * (frames x channels x 4).
 *
 * Every call is thread-safe. A call that fails returns 0 / FALSE / -1 as
 * stated and leaves the reason for the calling thread in BASS_ErrorGetCode().
 * Paths are UTF-8.
 */
#ifndef VORIMEND_AUDIO_H
#define VORIMEND_AUDIO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VM_AUDIO_API __attribute__((visibility("default")))

typedef uint32_t DWORD;
typedef uint64_t QWORD;
typedef int BOOL;
typedef DWORD HSTREAM;
typedef DWORD HMUSIC;
typedef DWORD HPLUGIN;
typedef DWORD HENCODE;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

/* Flags for creating streams, music and mixers. */
#define BASS_SAMPLE_FLOAT 0x100
#define BASS_STREAM_PRESCAN 0x20000
#define BASS_STREAM_AUTOFREE 0x40000
#define BASS_STREAM_DECODE 0x200000
#define BASS_MUSIC_PRESCAN BASS_STREAM_PRESCAN
#define BASS_MUSIC_STOPBACK 0x80000
#define BASS_MUSIC_DECODE BASS_STREAM_DECODE
#define BASS_UNICODE 0x80000000u

/* Mixer creation and the flags of a channel added to a mixer. */
#define BASS_MIXER_END 0x10000
#define BASS_MIXER_CHAN_MATRIX 0x10000
#define BASS_MIXER_CHAN_DOWNMIX 0x400000
#define BASS_MIXER_CHAN_NORAMPIN 0x800000

/* Position modes. */
#define BASS_POS_BYTE 0

/* BASS_ChannelGetData length flags. Data is float whether or not
 * BASS_DATA_FLOAT is given.
 *
 * An FFT request (BASS_DATA_FFT256 ... BASS_DATA_FFT32768, N = 256 ... 32768)
 * consumes the next N frames, as a read of N frames would, and returns the
 * bytes consumed; frames missing at the end count as silence. It writes N/2
 * float magnitudes, bins 0 (DC) ... N/2-1 (no Nyquist bin), of the periodic
 * Hann-windowed block (single-precision FFTW), divided by N/4 so that a
 * full-scale sine on a bin centre reads 1.0. Several channels are mixed to
 * their mean first; with BASS_DATA_FFT_INDIVIDUAL each channel is transformed
 * on its own and the buffer holds N/2 x chans values, bin k of channel c at
 * k x chans + c. Any other flag with an FFT size is BASS_ERROR_ILLPARAM. */
#define BASS_DATA_FLOAT 0x40000000u
#define BASS_DATA_FFT256 0x80000000u
#define BASS_DATA_FFT512 0x80000001u
#define BASS_DATA_FFT1024 0x80000002u
#define BASS_DATA_FFT2048 0x80000003u
#define BASS_DATA_FFT4096 0x80000004u
#define BASS_DATA_FFT8192 0x80000005u
#define BASS_DATA_FFT16384 0x80000006u
#define BASS_DATA_FFT32768 0x80000007u
#define BASS_DATA_FFT_INDIVIDUAL 0x10

/* BASS_ChannelIsActive results. */
#define BASS_ACTIVE_STOPPED 0
#define BASS_ACTIVE_PLAYING 1

/* Error codes (BASS_ErrorGetCode). */
#define BASS_OK 0
#define BASS_ERROR_MEM 1        /* out of memory */
#define BASS_ERROR_FILEOPEN 2   /* the file could not be opened */
#define BASS_ERROR_HANDLE 5     /* not a handle, or one already freed */
#define BASS_ERROR_FORMAT 6     /* sample format or rate not supported here */
#define BASS_ERROR_POSITION 7   /* position outside the channel */
#define BASS_ERROR_INIT 8       /* BASS_Init has not been called */
#define BASS_ERROR_ALREADY 14   /* already initialised */
#define BASS_ERROR_ILLPARAM 20  /* an argument is invalid */
#define BASS_ERROR_DEVICE 23    /* no such device */
#define BASS_ERROR_NOTAVAIL 37  /* not available on this kind of channel */
#define BASS_ERROR_DECODE 38    /* the channel is not a decoding channel */
#define BASS_ERROR_FILEFORM 41  /* not a format we can decode */
#define BASS_ERROR_CODEC 44     /* the codec is not available */
#define BASS_ERROR_ENDED 45     /* the channel has delivered all its data */
#define BASS_ERROR_UNKNOWN -1

/* What a channel delivers. */
typedef struct BASS_CHANNELINFO {
    DWORD freq;   /* sample rate in Hz */
    DWORD chans;  /* number of interleaved channels */
    DWORD flags;  /* the creation flags that apply to the channel */
} BASS_CHANNELINFO;

/* Output device. Only device 0, "no sound", exists; decoding needs no device. */
VM_AUDIO_API BOOL BASS_Init(int device, DWORD freq, DWORD flags, void* win, const void* clsid);
VM_AUDIO_API BOOL BASS_SetDevice(DWORD device);
VM_AUDIO_API BOOL BASS_Free(void);
VM_AUDIO_API int BASS_ErrorGetCode(void);

/* Loads a decoder module (see vorimend_audio_plugin.h). A bare name is
 * looked for in the running program's own folder, never the working
 * directory. Loading the same module twice returns the same handle. */
VM_AUDIO_API HPLUGIN BASS_PluginLoad(const char* file, DWORD flags);

/* mem FALSE: file is a path, offset and length select a part of the file
 * (length 0 = to its end). mem TRUE: file points to a complete audio file
 * image of length bytes; a 32-bit float WAV image is read in place, so later
 * writes into the block are seen; the block must outlive the stream. */
VM_AUDIO_API HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length,
                                           DWORD flags);
VM_AUDIO_API BOOL BASS_StreamFree(HSTREAM handle);

/* Tracker modules; 0 (BASS_ERROR_FILEFORM) for anything else. freq 0 uses
 * the rate given to BASS_Init, or 44100. */
VM_AUDIO_API HMUSIC BASS_MusicLoad(BOOL mem, const void* file, QWORD offset, DWORD length,
                                   DWORD flags, DWORD freq);
VM_AUDIO_API BOOL BASS_MusicFree(HMUSIC handle);

VM_AUDIO_API BOOL BASS_ChannelGetInfo(DWORD handle, BASS_CHANNELINFO* info);
VM_AUDIO_API QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode);
VM_AUDIO_API QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode);
VM_AUDIO_API BOOL BASS_ChannelSetPosition(DWORD handle, QWORD pos, DWORD mode);
VM_AUDIO_API DWORD BASS_ChannelIsActive(DWORD handle);
/* Reads up to length bytes of float samples (whole frames), or FFT data for
 * a BASS_DATA_FFT* length; returns the byte count read or consumed, or
 * (DWORD)-1 with BASS_ERROR_ENDED once everything has been delivered. */
VM_AUDIO_API DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length);
VM_AUDIO_API double BASS_ChannelBytes2Seconds(DWORD handle, QWORD pos);

/* A decoding stream of some channels of a source, chosen by chanmap (source
 * channel indexes, ended by -1), reading the source from its position. */
VM_AUDIO_API HSTREAM BASS_Split_StreamCreate(DWORD channel, DWORD flags, const int* chanmap);

VM_AUDIO_API HSTREAM BASS_Mixer_StreamCreate(DWORD freq, DWORD chans, DWORD flags);
/* A source at another rate than the mixer's is resampled (linear phase, pass
 * band to 91 % of the lower Nyquist frequency): N source frames become
 * floor(N x mixer rate / source rate + 0.5) mixer frames. */
VM_AUDIO_API BOOL BASS_Mixer_StreamAddChannel(HSTREAM handle, DWORD channel, DWORD flags);
/* matrix: mixer channels rows x source channels columns of floats. The
 * source must have been added with BASS_MIXER_CHAN_MATRIX. */
VM_AUDIO_API BOOL BASS_Mixer_ChannelSetMatrix(DWORD handle, const void* matrix);

/* Encoders. One attached to a mixer receives every block that the mixer
 * delivers from then on (through BASS_ChannelGetData, or to whatever reads
 * the mixer) and writes it to its file. With BASS_ENCODE_AUTOFREE the encoder
 * is freed with the mixer, which finishes the file; without it, only
 * VmAudio_EncodeClose does. `handle` must be a mixer (BASS_ERROR_NOTAVAIL
 * otherwise). Integer formats clip samples beyond +-1.0.
 * Failures: BASS_ERROR_FILEOPEN (the file cannot be created),
 * BASS_ERROR_FORMAT (the format cannot hold the mixer's channels),
 * BASS_ERROR_ILLPARAM (options not known). BASS_UNICODE is accepted; paths
 * are UTF-8 either way. */
#define BASS_ENCODE_FP_32BIT 0x8
#define BASS_ENCODE_PCM 0x40
#define BASS_ENCODE_AUTOFREE 0x40000

/* With BASS_ENCODE_PCM (required: there are no encoder programs, and proc
 * must be NULL) `file` is the path of a WAV file: 16-bit integer PCM, or
 * 32-bit with BASS_ENCODE_FP_32BIT. Past 4 GiB of data it becomes RF64. */
VM_AUDIO_API HENCODE BASS_Encode_Start(DWORD handle, const char* file, DWORD flags, void* proc,
                                       void* user);
/* FLAC, 24-bit. options: empty or NULL. */
VM_AUDIO_API HENCODE BASS_Encode_FLAC_StartFile(DWORD handle, const char* options, DWORD flags,
                                                const char* file);
/* MP3, 1 or 2 channels. options: empty or NULL for the encoder's defaults,
 * "-b 320" for a constant 320 kbit/s. A mixer at a rate other than the nine
 * MPEG rates (8000 ... 48000) is resampled to the nearest of them. */
VM_AUDIO_API HENCODE BASS_Encode_MP3_StartFile(DWORD handle, const char* options, DWORD flags,
                                               const char* file);
/* Ogg Opus at 48 kHz; any other rate is resampled. options: empty or NULL. */
VM_AUDIO_API HENCODE BASS_Encode_OPUS_StartFile(DWORD handle, const char* options, DWORD flags,
                                                const char* file);

/* Decoder modules for BASS_PluginLoad. A module exports a function named
 * VM_AUDIO_PLUGIN_ENTRY of type VmAudioPluginEntryFn that returns a static
 * description; the library tries loaded modules, in load order, on anything
 * its built-in decoders refuse. */
#define VM_AUDIO_PLUGIN_ABI 1
#define VM_AUDIO_PLUGIN_ENTRY "VmAudio_DecoderPlugin"

typedef struct VmAudioPluginInfo {
    DWORD freq;   /* sample rate in Hz */
    DWORD chans;  /* interleaved channels */
    QWORD frames; /* length in frames, or (QWORD)-1 when unknown */
} VmAudioPluginInfo;

typedef struct VmAudioDecoderPlugin {
    DWORD abi; /* VM_AUDIO_PLUGIN_ABI */
    const char* name;
    /* Exactly one of path (a file) and data/size (a whole file image in
     * memory, valid while the stream lives) is given. Returns the decoder's
     * state, or NULL when the data is not for this module. */
    void* (*open)(const char* path, const void* data, QWORD size, VmAudioPluginInfo* info);
    /* Fills up to frames interleaved float frames; fewer only at the end. */
    DWORD (*read)(void* state, float* out, DWORD frames);
    BOOL (*seek)(void* state, QWORD frame);
    void (*close)(void* state);
} VmAudioDecoderPlugin;

typedef const VmAudioDecoderPlugin* (*VmAudioPluginEntryFn)(void);

/* Our own additions. */

/* A short name of what decodes the channel ("mp3", "flac", "wav (in place)",
 * "mixer" ...); NULL for a bad handle. The text lives as long as the handle. */
VM_AUDIO_API const char* VmAudio_ChannelCodecName(DWORD handle);

/* An encoder that could not write a block in full stops writing: its file is
 * incomplete, never padded with silence. */
#define VM_AUDIO_ERROR_WRITE 1000

/* Finishes the encoder's file now and frees the encoder. TRUE when every
 * block and the end of the file were written in full; FALSE with
 * VM_AUDIO_ERROR_WRITE when something was not (the file is then unusable;
 * errno then holds the system's reason, such as ENOSPC, or 0 when no system
 * call failed), or with BASS_ERROR_HANDLE for a bad handle. A saver calls this before
 * freeing the mixer to learn whether its file is whole. */
VM_AUDIO_API BOOL VmAudio_EncodeClose(HENCODE handle);

#ifdef __cplusplus
}
#endif

#endif
