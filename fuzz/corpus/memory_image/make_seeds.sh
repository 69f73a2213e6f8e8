#!/bin/sh
# Writes the tiny seed images of the memory_image fuzz target (each < 4 KB)
# into this folder, made by the ffmpeg tool from a short generated tone.
set -e
cd "$(dirname "$0")"
tone="-f lavfi -i sine=frequency=440:duration=0.05:sample_rate=8000"
enc() { ffmpeg -nostdin -hide_banner -loglevel error -y $tone "$@"; }
enc -c:a pcm_s16le seed.wav
enc -c:a pcm_u8 -f w64 seed.w64
enc -c:a flac seed.mka
enc -c:a libmp3lame -b:a 8k -ar 8000 seed.mp3
enc -c:a libvorbis -ar 8000 seed.ogg
enc -c:a libopus -b:a 6k -ar 8000 seed.opus
enc -c:a aac -b:a 8k seed.m4a
enc -c:a wavpack seed.wv
enc -c:a pcm_s16be seed.aiff
