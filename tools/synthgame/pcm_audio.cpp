/*
 * Builds sounds sample by sample from formulas and packs 16-bit samples as WAV bytes, or as MP3
 * through the external lame program. The sound makers take seconds times rate as the sample count,
 * compute in doubles and send each value through one clamp-and-scale step. Random sounds draw from
 * a seeded generator, so their order of draws is part of the result. The MP3 path first encodes a
 * WAV into a scratch folder.
 */
#include "tools/synthgame/pcm_audio.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "gamedata/bytes.h"
#include "gamedata/fs.h"
#include "tools/synthgame/external_tool.h"
#include "tools/synthgame/synthgame.h"

namespace kvr::synth {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The clamp comes first because louder mixes would not fit 16 bits. Scaling by 32767 keeps both
// ends symmetric: 1.7 gives 32767 and -1.0 gives -32767.
std::int16_t to_sample(double v) {
    return static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
}

// Gain for sample i, which must be below n. With a ramp of 220, sample 110 gets 0.5 and the last
// one 1/220. A ramp of 0 passes both tests, so nothing is divided by it.
double fade(std::size_t i, std::size_t n, std::size_t ramp) {
    if (i < ramp) return static_cast<double>(i) / ramp;
    if (n - i < ramp) return static_cast<double>(n - i) / ramp;
    return 1.0;
}

}  // namespace

Pcm tone(double frequency, double seconds, double amplitude, int rate) {
    Pcm pcm{rate, {}};
    const auto n = static_cast<std::size_t>(seconds * rate);
    pcm.samples.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        pcm.samples[i] = to_sample(amplitude * fade(i, n, rate / 100) * std::sin(2 * kPi * frequency * i / rate));
    return pcm;
}

Pcm noise_burst(double seconds, double decay, std::uint32_t seed, int rate) {
    Pcm pcm{rate, {}};
    Noise noise(seed);
    const auto n = static_cast<std::size_t>(seconds * rate);
    pcm.samples.resize(n);
    double low = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // One-pole low-pass filter: the weights add up to 1, so smoothing never takes the value
        // beyond its input's range.
        low = 0.7 * low + 0.3 * (noise.unit() * 2 - 1);
        pcm.samples[i] = to_sample(0.9 * low * std::exp(-decay * i / rate));
    }
    return pcm;
}

Pcm engine_hum(double base, double seconds, int rate) {
    Pcm pcm{rate, {}};
    const auto n = static_cast<std::size_t>(seconds * rate);
    pcm.samples.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        // The amplitudes add up to 0.65, so the clamp is never reached. The factor 3.01 lets the
        // third partial drift: at base 50 it is 150.5 Hz, half a hertz off.
        const double v = 0.35 * std::sin(2 * kPi * base * t) + 0.2 * std::sin(2 * kPi * base * 2 * t) +
                         0.1 * std::sin(2 * kPi * base * 3.01 * t);
        pcm.samples[i] = to_sample(v);
    }
    return pcm;
}

Pcm babble(double seconds, std::uint32_t seed, int rate) {
    Pcm pcm{rate, {}};
    Noise noise(seed);
    const auto n = static_cast<std::size_t>(seconds * rate);
    pcm.samples.resize(n);
    double phase = 0, pitch = 140, env = 0, target = 0;
    // Samples per syllable, 2646 at 22050. It is a divisor below, so the rate must be at least 9.
    const std::size_t syllable = static_cast<std::size_t>(rate * 0.12);
    for (std::size_t i = 0; i < n; ++i) {
        if (i % syllable == 0) {
            target = noise.unit() < 0.8 ? 0.5 : 0.0;
            pitch = 110 + 80 * noise.unit();
        }
        env += (target - env) * 0.002;
        // Adding up the phase keeps the wave continuous when the pitch changes at a syllable.
        phase += 2 * kPi * pitch / rate;
        const double voice = std::sin(phase) + 0.5 * std::sin(2 * phase) + 0.25 * std::sin(3 * phase);
        pcm.samples[i] = to_sample(env * (0.5 * voice + 0.15 * (noise.unit() * 2 - 1)) * fade(i, n, rate / 50));
    }
    return pcm;
}

Pcm to_stereo(const Pcm& mono) {
    Pcm out{mono.rate, {}, 2};
    out.samples.reserve(mono.samples.size() * 2);
    for (const std::int16_t s : mono.samples) out.samples.insert(out.samples.end(), {s, s});
    return out;
}

// Rate and channels are not compared, so both sounds must agree in them, and they must be
// different objects.
void append(Pcm& to, const Pcm& more) { to.samples.insert(to.samples.end(), more.samples.begin(), more.samples.end()); }

std::vector<std::uint8_t> encode_wav(const Pcm& pcm) {
    const auto data_size = static_cast<std::uint32_t>(pcm.samples.size() * 2);
    std::vector<std::uint8_t> out;
    out.reserve(44 + std::size_t{data_size});
    ByteWriter w(out);
    w.text("RIFF");
    // The size leaves out the first 8 bytes of the file: 44 - 8 = 36 header bytes plus the
    // samples.
    w.u32(36 + data_size);
    w.text("WAVE");
    w.text("fmt ");
    w.u32(16);
    w.u16(1);  // PCM
    w.u16(static_cast<std::uint16_t>(pcm.channels));
    w.u32(static_cast<std::uint32_t>(pcm.rate));
    w.u32(static_cast<std::uint32_t>(pcm.rate * 2 * pcm.channels));
    w.u16(static_cast<std::uint16_t>(2 * pcm.channels));
    w.u16(16);
    w.text("data");
    w.u32(data_size);
    for (const std::int16_t s : pcm.samples) w.i16(s);
    return out;
}

std::vector<std::uint8_t> encode_mp3(const Pcm& pcm) {
    // Must live until the MP3 has been read back, as both files are in it.
    ScratchFolder dir;
    const std::filesystem::path wav = dir.path() / "in.wav";
    const std::filesystem::path mp3 = dir.path() / "out.mp3";
    {
        FolderWriter tmp(dir.path());
        tmp.put("in.wav", encode_wav(pcm));
    }
    // A bit rate high enough that lame keeps the sound's own rate.
    const std::string bitrate = pcm.channels == 2 || pcm.rate > 24000 ? "128" : "64";
    run_tool({"lame", "--quiet", "-b", bitrate, "--nohist", wav.string(), mp3.string()}, "an MP3");
    return read_file(mp3);
}

}  // namespace kvr::synth
