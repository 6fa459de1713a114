// Speech clips: their play length, which the game uses as its timing (it
// waits for a clip to end before it unpauses or goes on), and the names of
// the randomly numbered praise, correction and result clips.
#pragma once

#include <cstdint>
#include <filesystem>
#include <random>
#include <span>
#include <string>

#include "app/audio.h"
#include "gamedata/fs.h"

namespace kvr {

// No speech keeps the game waiting longer than this, whatever a damaged
// file's header claims: a tiny byte rate would otherwise hold the game
// "speaking" (paused, keys ignored, no time limit) for hours.
inline constexpr double kMaxSpeechSeconds = 120.0;

// The length of a WAV file from its header alone, for a file no decoder
// could read: (size - 44) over the byte rate at byte 28; 0 for a file
// shorter than 44 bytes or a byte rate of 0.
double wav_header_seconds(std::span<const std::uint8_t> file);

// The length of a speech clip in seconds: the decoded clip's when there is
// one, else that of the file's header (0 when the file cannot be read);
// never more than kMaxSpeechSeconds.
double speech_seconds(const Audio::Clip* clip, const std::filesystem::path& file);

// The file name of numbered clip k with a letter: 'd' and 7 give "d007.wav".
std::string speech_file_name(char letter, int k);

// One of the clips letter001.wav ... letter<count>.wav, the number drawn
// uniformly from the generator (one draw). A count below 1 counts as 1.
std::string random_speech_file(std::mt19937& rng, char letter, int count);

// Plays the game's clip folder\file (a game-relative folder such as
// "sesler\giris") fire-and-forget at gain 1, logs "speech folder\file" and
// returns its length. A file that is not there gives 0 without a log line.
// The length is also given with sound off, since clips are decoded without
// a device.
double play_speech(Audio& audio, const GameFs& game, const std::string& folder, const std::string& file);

// play_speech of a random clip of sesler\<folder>: the letter followed by a
// number from 1 to count drawn from the generator (random_speech_file).
double play_random_speech(Audio& audio, const GameFs& game, std::mt19937& rng, const std::string& folder,
                          char letter, int count);

}  // namespace kvr
