// Generated PCM sounds (tones, noise, hum, babble) and their encoding as WAV
// files and, with the lame encoder, MP3 files.
#pragma once

#include <cstdint>
#include <vector>

namespace kvr::synth {

// 16-bit samples at a given rate, interleaved when there are two channels
// (the sound makers below all make mono).
struct Pcm {
    int rate = 22050;
    std::vector<std::int16_t> samples;
    int channels = 1;
};

// A sine tone with a short fade in and out.
Pcm tone(double frequency, double seconds, double amplitude = 0.5, int rate = 22050);
// Deterministic noise shaped by an exponential decay (a crash, a door).
Pcm noise_burst(double seconds, double decay, std::uint32_t seed, int rate = 22050);
// A rumble of a few mixed harmonics (an engine loop).
Pcm engine_hum(double base_frequency, double seconds, int rate = 22050);
// Speech-like noise: bursts of filtered noise with a wandering pitch.
Pcm babble(double seconds, std::uint32_t seed, int rate = 22050);
// The same sound in both channels of a stereo sound.
Pcm to_stereo(const Pcm& mono);
// Appends one sound to another.
void append(Pcm& to, const Pcm& more);

// A RIFF WAVE file: PCM, 16-bit, mono or stereo, 44-byte header.
std::vector<std::uint8_t> encode_wav(const Pcm& pcm);
// An MP3 file made by the lame encoder (constant bit rate, deterministic).
// Throws when lame cannot be run.
std::vector<std::uint8_t> encode_mp3(const Pcm& pcm);

}  // namespace kvr::synth
