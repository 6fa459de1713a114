#include "tools/synthgame/pcm_audio.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "gamedata/bytes.h"
#include "gamedata/fs.h"
#include "tools/synthgame/synthgame.h"

extern char** environ;

namespace kvr::synth {

namespace {

constexpr double kPi = 3.14159265358979323846;

std::int16_t to_sample(double v) {
    return static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
}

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
    const std::size_t syllable = static_cast<std::size_t>(rate * 0.12);
    for (std::size_t i = 0; i < n; ++i) {
        if (i % syllable == 0) {
            target = noise.unit() < 0.8 ? 0.5 : 0.0;
            pitch = 110 + 80 * noise.unit();
        }
        env += (target - env) * 0.002;
        phase += 2 * kPi * pitch / rate;
        const double voice = std::sin(phase) + 0.5 * std::sin(2 * phase) + 0.25 * std::sin(3 * phase);
        pcm.samples[i] = to_sample(env * (0.5 * voice + 0.15 * (noise.unit() * 2 - 1)) * fade(i, n, rate / 50));
    }
    return pcm;
}

void append(Pcm& to, const Pcm& more) { to.samples.insert(to.samples.end(), more.samples.begin(), more.samples.end()); }

std::vector<std::uint8_t> encode_wav(const Pcm& pcm) {
    const auto data_size = static_cast<std::uint32_t>(pcm.samples.size() * 2);
    std::vector<std::uint8_t> out;
    out.reserve(44 + std::size_t{data_size});
    ByteWriter w(out);
    w.text("RIFF");
    w.u32(36 + data_size);
    w.text("WAVE");
    w.text("fmt ");
    w.u32(16);
    w.u16(1);  // PCM
    w.u16(1);  // mono
    w.u32(static_cast<std::uint32_t>(pcm.rate));
    w.u32(static_cast<std::uint32_t>(pcm.rate * 2));
    w.u16(2);
    w.u16(16);
    w.text("data");
    w.u32(data_size);
    for (const std::int16_t s : pcm.samples) w.i16(s);
    return out;
}

std::vector<std::uint8_t> encode_mp3(const Pcm& pcm) {
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/kvr-synth-mp3-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("cannot make a temporary folder for the MP3 encoder");
    const fs::path dir(pattern);
    const fs::path wav = dir / "in.wav";
    const fs::path mp3 = dir / "out.mp3";
    struct Cleanup {
        fs::path dir;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } cleanup{dir};
    {
        FolderWriter tmp(dir);
        tmp.put("in.wav", encode_wav(pcm));
    }
    // Fixed arguments, no shell: the encoder sees only our own file names.
    std::string wav_s = wav.string(), mp3_s = mp3.string();
    std::string a0 = "lame", a1 = "--quiet", a2 = "-b", a3 = "64", a4 = "--nohist";
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), wav_s.data(), mp3_s.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "lame", nullptr, nullptr, argv, environ) != 0)
        throw std::runtime_error("cannot run lame (the MP3 encoder; installed by scripts/bootstrap)");
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("lame failed to encode an MP3");
    return read_file(mp3);
}

}  // namespace kvr::synth
