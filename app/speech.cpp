/*
 * Starts speech clips and tells the caller how long each one lasts, without waiting for it. The
 * random variant only picks a file name and then takes the same path as a named clip: find the
 * file, load it, play it, measure it. The length comes from the decoded clip or, without one, from
 * the file's header.
 */
#include "app/speech.h"

#include <algorithm>
#include <exception>

#include <fmt/format.h>

#include "gamedata/log.h"

namespace kvr {

namespace {

// The size of a canonical WAV header and the offset of its byte rate.
constexpr std::size_t kWavHeaderSize = 44;
constexpr std::size_t kByteRateOffset = 28;

}  // namespace

double wav_header_seconds(std::span<const std::uint8_t> file) {
    if (file.size() < kWavHeaderSize) return 0.0;
    const std::uint8_t* b = file.data() + kByteRateOffset;
    // The rate is stored low byte first: 0x22 0x56 0 0 is 22050. A file of 44144 bytes then lasts
    // 44100 / 22050 = 2 seconds.
    const std::uint32_t rate = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                               static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    if (rate == 0) return 0.0;
    return static_cast<double>(file.size() - kWavHeaderSize) / rate;
}

double speech_seconds(const Audio::Clip* clip, const std::filesystem::path& file) {
    double seconds = 0.0;
    if (clip) {
        seconds = clip_seconds(*clip);
    } else {
        try {
            seconds = wav_header_seconds(read_file(file));
        } catch (const std::exception&) {
            seconds = 0.0;
        }
    }
    return std::min(seconds, kMaxSpeechSeconds);
}

std::string speech_file_name(char letter, int k) { return fmt::format("{}{:03}.wav", letter, k); }

std::string random_speech_file(std::mt19937& rng, char letter, int count) {
    // The distribution needs an upper bound no lower than its lower bound of 1.
    std::uniform_int_distribution<int> pick(1, std::max(count, 1));
    return speech_file_name(letter, pick(rng));
}

double play_speech(Audio& audio, const GameFs& game, const std::string& folder, const std::string& file) {
    const auto path = game.find(folder + "\\" + file);
    if (!path) return 0.0;
    const Audio::Clip* clip = audio.load(*path);
    // A clip that did not load is neither played nor logged, but its header length is still
    // returned, so the game's timing holds.
    if (clip) {
        audio.play(clip, 1);
        log_info("speech {}\\{}", folder, file);
    }
    return speech_seconds(clip, *path);
}

double play_random_speech(Audio& audio, const GameFs& game, std::mt19937& rng, const std::string& folder,
                          char letter, int count) {
    return play_speech(audio, game, "sesler\\" + folder, random_speech_file(rng, letter, count));
}

}  // namespace kvr
