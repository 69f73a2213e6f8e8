// The C entry points. Each one checks its handles, runs under the channel's
// lock, and turns internal failures into a return value plus an error code
// for the calling thread; no exception ever leaves the library.
#include <cerrno>
#include <filesystem>
#include <new>
#include <vector>

#include "encoder.h"
#include "factories.h"
#include "fft.h"
#include "handles.h"
#include "mixer.h"
#include "plugins.h"

using namespace vmaudio;

namespace {

// Every caller names Result explicitly, because a plain 0 for failure would otherwise deduce int
// where the entry point returns a 32-bit handle. The body's locks and channel references are
// released before the error code is set.
template <typename Result, typename Body>
Result Guard(Result failure, Body&& body) {
    try {
        Result r = body();
        // Success overwrites whatever an earlier call left, so the code describes the thread's
        // latest guarded call and not its latest failure.
        SetError(BASS_OK);
        return r;
    } catch (const AudioError& e) {
        SetError(e.code());
    } catch (const std::bad_alloc&) {
        SetError(BASS_ERROR_MEM);
    } catch (...) {
        // Whatever has no code of its own ends here, such as a std::system_error from locking a
        // mutex.
        SetError(BASS_ERROR_UNKNOWN);
    }
    return failure;
}

// Zero is a valid length and position, so failure needs a value with all bits set, the (QWORD)-1 a
// C caller compares with.
constexpr QWORD kNoValue = ~QWORD(0);
// Kept apart from 0, which BASS_ChannelGetData returns for a request shorter than one frame.
constexpr DWORD kNoData = ~DWORD(0);

// There is only the "no sound" device: decoding needs no device, so this
// state only answers the device calls consistently. It never frees streams.
struct Device {
    // Guards both fields below; hold it for every read and write of them.
    std::mutex mutex;
    bool initialised = false;
    // Stays at 44100 until BASS_Init brings a nonzero rate. BASS_Free does not reset it, so a
    // later BASS_Init with freq 0 keeps the earlier rate.
    DWORD rate = 44100;
};
// A function-local static is built on first use, and only once even when threads race, so no call
// depends on the order of static initialisation.
Device& device() {
    static Device d;
    return d;
}

// A nonzero freq wins without touching the device. Otherwise the stored rate applies, whether or
// not the device is initialised: after BASS_Init with 48000, freq 0 gives 48000.
DWORD MusicRate(DWORD freq) {
    if (freq) return freq;
    std::lock_guard lock(device().mutex);
    return device().rate;
}

// The cast comes first so that the product is 64-bit: 2^30 stereo frames of 8 bytes are 8 GiB,
// beyond a DWORD. A negative count would wrap to a huge value, so callers must rule it out before.
QWORD Bytes(const Channel& ch, int64_t frames) {
    return QWORD(frames) * ch.frameBytes();
}

void RequireByteMode(DWORD mode) {
    if (mode != BASS_POS_BYTE) throw AudioError(BASS_ERROR_NOTAVAIL);
}

// Common path of the four encoder starters; what it throws is turned into an error code by their
// Guard. The handle is registered only after the encoder is open and attached, so a failure in
// either step gives no handle out.
HENCODE StartEncoder(DWORD handle, const char* file, EncodeFormat format, const char* options,
                     DWORD flags) {
    ChannelPtr mixer = LookUp(handle);
    if (!file || !*file) throw AudioError(BASS_ERROR_ILLPARAM);
    EncoderPtr encoder = Encoder::Open(file, format, options ? options : "", mixer->format());
    MixerAttachEncoder(mixer, encoder);
    const uint32_t id = AddAttachmentHandle(encoder, Kind::Encoder);
    // Ties the encoder's handle to the mixer's life. Without the flag the caller has to close the
    // encoder itself.
    if (flags & BASS_ENCODE_AUTOFREE) AddDependent(mixer.get(), id);
    return id;
}

}  // namespace

extern "C" {

BOOL BASS_Init(int dev, DWORD freq, DWORD, void*, const void*) {
    return Guard<BOOL>(FALSE, [&] {
        if (dev != 0) throw AudioError(BASS_ERROR_DEVICE);
        std::lock_guard lock(device().mutex);
        // A second initialisation is refused until BASS_Free has run, and it leaves the stored
        // rate as it was.
        if (device().initialised) throw AudioError(BASS_ERROR_ALREADY);
        device().initialised = true;
        if (freq) device().rate = freq;
        return TRUE;
    });
}

// Selects nothing: it succeeds only for device 0 after BASS_Init.
BOOL BASS_SetDevice(DWORD dev) {
    return Guard<BOOL>(FALSE, [&] {
        if (dev != 0) throw AudioError(BASS_ERROR_DEVICE);
        std::lock_guard lock(device().mutex);
        if (!device().initialised) throw AudioError(BASS_ERROR_INIT);
        return TRUE;
    });
}

BOOL BASS_Free(void) {
    return Guard<BOOL>(FALSE, [&] {
        std::lock_guard lock(device().mutex);
        if (!device().initialised) throw AudioError(BASS_ERROR_INIT);
        device().initialised = false;
        return TRUE;
    });
}

// Stays outside Guard, which would set BASS_OK after reading and so erase the code for a second
// query.
int BASS_ErrorGetCode(void) {
    return LastError();
}

HPLUGIN BASS_PluginLoad(const char* file, DWORD) {
    return Guard<HPLUGIN>(0, [&] {
        if (!file || !*file) throw AudioError(BASS_ERROR_ILLPARAM);
        return LoadPlugin(file);
    });
}

HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags) {
    return Guard<HSTREAM>(0, [&] {
        if (!file) throw AudioError(BASS_ERROR_ILLPARAM);
        ChannelPtr ch;
        if (mem) {
            // Length 0 can mean "to the end" for a file only; a bare pointer has no end to find.
            if (length == 0) throw AudioError(BASS_ERROR_ILLPARAM);
            const auto* data = static_cast<const uint8_t*>(file) + offset;
            // The in-place reader goes first, since it alone lets later writes into the block be
            // heard. Null means the image is not for it, and the general decoders follow.
            ch = OpenFloatWavImage(data, length, flags);
            if (!ch) {
                try {
                    ch = OpenFfmpegMemory(data, length, flags);
                } catch (const AudioError&) {
                    ch = OpenWithPlugins({}, data, length, flags);
                    // Rethrows the built-in decoder's error, so the caller learns that reason when
                    // no module takes the data either.
                    if (!ch) throw;
                }
            }
        } else {
            std::string path(static_cast<const char*>(file));
            std::error_code ec;
            // The error_code overload reports trouble as false instead of throwing, so a missing
            // path and a directory both end as BASS_ERROR_FILEOPEN.
            if (!std::filesystem::is_regular_file(path, ec)) throw AudioError(BASS_ERROR_FILEOPEN);
            try {
                ch = OpenFfmpegFile(path, offset, length, flags);
            } catch (const AudioError& e) {
                // These two errors say nothing about the format, so another decoder is not tried.
                if (e.code() == BASS_ERROR_FILEOPEN || e.code() == BASS_ERROR_MEM) throw;
                // Modules are given a path without a range, so they are asked only when the whole
                // file is wanted; a selected part keeps the first error.
                if (offset == 0 && length == 0) ch = OpenWithPlugins(path, nullptr, 0, flags);
                if (!ch) throw;
            }
        }
        return AddHandle(std::move(ch), Kind::Stream);
    });
}

BOOL BASS_StreamFree(HSTREAM handle) {
    return Guard<BOOL>(FALSE, [&] {
        if (!FreeHandle(handle, Kind::Stream)) throw AudioError(BASS_ERROR_HANDLE);
        return TRUE;
    });
}

HMUSIC BASS_MusicLoad(BOOL mem, const void* file, QWORD offset, DWORD length, DWORD flags,
                      DWORD freq) {
    return Guard<HMUSIC>(0, [&] {
        if (!file) throw AudioError(BASS_ERROR_ILLPARAM);
        DWORD rate = MusicRate(freq);
        ChannelPtr ch =
            mem ? OpenMusicMemory(static_cast<const uint8_t*>(file) + offset, length, flags, rate)
                : OpenMusicFile(static_cast<const char*>(file), offset, length, flags, rate);
        // Null means the data is no tracker module. The distinct code lets a caller go on and try
        // the same file as a stream.
        if (!ch) throw AudioError(BASS_ERROR_FILEFORM);
        return AddHandle(std::move(ch), Kind::Music);
    });
}

BOOL BASS_MusicFree(HMUSIC handle) {
    return Guard<BOOL>(FALSE, [&] {
        if (!FreeHandle(handle, Kind::Music)) throw AudioError(BASS_ERROR_HANDLE);
        return TRUE;
    });
}

// Format and flags are read without the channel's lock, which relies on them staying fixed once
// the channel exists.
BOOL BASS_ChannelGetInfo(DWORD handle, BASS_CHANNELINFO* info) {
    return Guard<BOOL>(FALSE, [&] {
        ChannelPtr ch = LookUp(handle);
        if (!info) throw AudioError(BASS_ERROR_ILLPARAM);
        *info = BASS_CHANNELINFO{ch->format().rate, ch->format().channels, ch->flags()};
        return TRUE;
    });
}

QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode) {
    return Guard<QWORD>(kNoValue, [&] {
        ChannelPtr ch = LookUp(handle);
        RequireByteMode(mode);
        std::lock_guard lock(ch->mutex);
        int64_t frames = ch->LengthFrames();
        // A negative count means the length is unknown. Without this test, -1 would be converted
        // to an enormous byte count.
        if (frames < 0) throw AudioError(BASS_ERROR_NOTAVAIL);
        return Bytes(*ch, frames);
    });
}

QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode) {
    return Guard<QWORD>(kNoValue, [&] {
        ChannelPtr ch = LookUp(handle);
        RequireByteMode(mode);
        std::lock_guard lock(ch->mutex);
        return Bytes(*ch, ch->PositionFrames());
    });
}

BOOL BASS_ChannelSetPosition(DWORD handle, QWORD pos, DWORD mode) {
    return Guard<BOOL>(FALSE, [&] {
        ChannelPtr ch = LookUp(handle);
        RequireByteMode(mode);
        // A position inside a frame means that frame.
        QWORD frame = pos / ch->frameBytes();
        if (frame > QWORD(INT64_MAX)) throw AudioError(BASS_ERROR_POSITION);
        std::lock_guard lock(ch->mutex);
        ch->Seek(int64_t(frame));
        return TRUE;
    });
}

// A bad handle also gives BASS_ACTIVE_STOPPED; only the error code tells it from a channel that
// has stopped.
DWORD BASS_ChannelIsActive(DWORD handle) {
    return Guard<DWORD>(BASS_ACTIVE_STOPPED, [&] {
        ChannelPtr ch = LookUp(handle);
        std::lock_guard lock(ch->mutex);
        return DWORD(ch->Active() ? BASS_ACTIVE_PLAYING : BASS_ACTIVE_STOPPED);
    });
}

// FFT requests branch off before the lock below is taken, so ChannelFftData is entered without it.
// Sample reads hold the lock throughout.
DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length) {
    return Guard<DWORD>(kNoData, [&] {
        ChannelPtr ch = LookUp(handle);
        if (!buffer) throw AudioError(BASS_ERROR_ILLPARAM);
        // FFT requests carry the top bit.
        if (length & BASS_DATA_FFT256)
            return ChannelFftData(*ch, static_cast<float*>(buffer), length);
        // The float flag shares the word with the byte count and has to go before the division.
        // For stereo, 4100 bytes give 512 frames, so at most 4096 bytes are written.
        DWORD bytes = length & ~BASS_DATA_FLOAT;
        size_t frames = bytes / ch->frameBytes();
        std::lock_guard lock(ch->mutex);
        // Answered before reading, so that a request too small for one frame is not mistaken for
        // the end of the data.
        if (frames == 0) return DWORD(0);
        size_t got = ch->Read(static_cast<float*>(buffer), frames);
        // A short read is still a success with its smaller count; the end is reported only when a
        // read delivers nothing.
        if (got == 0) throw AudioError(BASS_ERROR_ENDED);
        return DWORD(got * ch->frameBytes());
    });
}

// Pure arithmetic on the channel's format, with no check against its length: 352800 bytes of 44100
// Hz stereo are 352800 / (44100 x 8) = 1 second. Failure is -1.0, as 0 is a valid time.
double BASS_ChannelBytes2Seconds(DWORD handle, QWORD pos) {
    return Guard<double>(-1.0, [&] {
        ChannelPtr ch = LookUp(handle);
        return double(pos) / (double(ch->format().rate) * double(ch->frameBytes()));
    });
}

HSTREAM BASS_Split_StreamCreate(DWORD channel, DWORD flags, const int* chanmap) {
    return Guard<HSTREAM>(0, [&] {
        ChannelPtr source = LookUp(channel);
        if (!chanmap) throw AudioError(BASS_ERROR_ILLPARAM);
        std::vector<int> map;
        constexpr size_t kMostChannels = 32;
        for (const int* c = chanmap; *c != -1; ++c) {
            // Bounds the walk when the ending -1 is absent: 32 entries are accepted, and a 33rd
            // that is not -1 fails before it is stored.
            if (map.size() == kMostChannels) throw AudioError(BASS_ERROR_ILLPARAM);
            map.push_back(*c);
        }
        uint32_t handle = AddHandle(CreateSplitter(source, flags, std::move(map)), Kind::Stream);
        // The splitter reads from the source, so its handle is tied to the source's life.
        AddDependent(source.get(), handle);
        return handle;
    });
}

// A mixer is registered as a stream, so BASS_StreamFree is what frees it.
HSTREAM BASS_Mixer_StreamCreate(DWORD freq, DWORD chans, DWORD flags) {
    return Guard<HSTREAM>(0,
                          [&] { return AddHandle(CreateMixer(freq, chans, flags), Kind::Stream); });
}

BOOL BASS_Mixer_StreamAddChannel(HSTREAM handle, DWORD channel, DWORD flags) {
    return Guard<BOOL>(FALSE, [&] {
        ChannelPtr mixer = LookUp(handle, Kind::Stream);
        ChannelPtr source = LookUp(channel);
        MixerAddChannel(mixer, source, flags);
        // Done only after the mixer has accepted the source, so a refused source stays the
        // caller's to free.
        if (flags & BASS_STREAM_AUTOFREE) AddDependent(mixer.get(), channel);
        return TRUE;
    });
}

// The handle is the source's, not the mixer's. The matrix size is not passed, so the caller must
// supply mixer channels x source channels floats: two for a stereo source in a mono mixer.
BOOL BASS_Mixer_ChannelSetMatrix(DWORD handle, const void* matrix) {
    return Guard<BOOL>(FALSE, [&] {
        ChannelPtr source = LookUp(handle);
        if (!matrix) throw AudioError(BASS_ERROR_ILLPARAM);
        MixerSetMatrix(source, static_cast<const float*>(matrix));
        return TRUE;
    });
}

HENCODE BASS_Encode_Start(DWORD handle, const char* file, DWORD flags, void* proc, void*) {
    return Guard<HENCODE>(0, [&] {
        if (!(flags & BASS_ENCODE_PCM) || proc) throw AudioError(BASS_ERROR_NOTAVAIL);
        const EncodeFormat format =
            flags & BASS_ENCODE_FP_32BIT ? EncodeFormat::Wav32 : EncodeFormat::Wav16;
        return StartEncoder(handle, file, format, nullptr, flags);
    });
}

HENCODE BASS_Encode_FLAC_StartFile(DWORD handle, const char* options, DWORD flags,
                                   const char* file) {
    return Guard<HENCODE>(
        0, [&] { return StartEncoder(handle, file, EncodeFormat::Flac24, options, flags); });
}

HENCODE BASS_Encode_MP3_StartFile(DWORD handle, const char* options, DWORD flags,
                                  const char* file) {
    return Guard<HENCODE>(
        0, [&] { return StartEncoder(handle, file, EncodeFormat::Mp3, options, flags); });
}

HENCODE BASS_Encode_OPUS_StartFile(DWORD handle, const char* options, DWORD flags,
                                   const char* file) {
    return Guard<HENCODE>(
        0, [&] { return StartEncoder(handle, file, EncodeFormat::Opus, options, flags); });
}

BOOL VmAudio_EncodeClose(HENCODE handle) {
    // -1 means no write failure was seen; 0 is a write failure without a system error, and it
    // still has to reach errno.
    int systemError = -1;
    const BOOL closed = Guard<BOOL>(FALSE, [&] {
        // This reference keeps the encoder alive past FreeHandle, so its result can be asked for
        // after the file is closed. The handle is gone even when FALSE is returned.
        const auto encoder =
            std::static_pointer_cast<Encoder>(LookUpAttachment(handle, Kind::Encoder));
        FreeHandle(handle, Kind::Encoder);  // closes the file
        if (encoder->Failed()) {
            systemError = encoder->SystemError();
            throw AudioError(VM_AUDIO_ERROR_WRITE);
        }
        return TRUE;
    });
    // Set last, because destroying the encoder and recording the error code could change errno. A
    // bad handle leaves errno untouched.
    if (systemError >= 0) errno = systemError;
    return closed;
}

const char* VmAudio_ChannelCodecName(DWORD handle) {
    const char* name = CodecNameOf(handle);
    SetError(name ? BASS_OK : BASS_ERROR_HANDLE);
    return name;
}

}  // extern "C"
