// MP3 decoding: a whole MP3 file, held in memory, into interleaved signed
// 16-bit samples. Used by the game's sound output for music and sounds; kept
// free of the sound device so that it can be tested and fuzzed on its own.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kvr {

struct Mp3Pcm {
    int rate = 0;
    int channels = 0;
    // Interleaved signed 16-bit little-endian samples; empty when nothing
    // could be decoded.
    std::vector<std::uint8_t> bytes;
};

// Decodes the whole file at one of the rates 8000, 11025, 16000, 22050,
// 24000, 32000, 44100 and 48000 Hz, mono or stereo, as the stream's first
// frame asks (other rates are converted to the nearest of these). Should the
// rate or the channel count change later in the stream, the rest is
// converted to the first format, so the samples never mix two formats.
// Damaged data ends the decoding with what was decoded before it.
Mp3Pcm decode_mp3(std::span<const std::uint8_t> file);

}  // namespace kvr
