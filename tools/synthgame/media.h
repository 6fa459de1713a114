// The speech clips and movies of the synthetic game folder, described so
// that tests can recognise them: every speech clip is a sine tone of its own
// frequency and length; every movie shows one colour per second in its upper
// half and its frame number in binary in its lower half.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kvr::synth {

// Speech clips: mono, signed 16-bit WAV at this rate.
inline constexpr int kSpeechRate = 11025;

struct ToneClip {
    std::string name;  // game-relative, as the game names it ("sesler\dogru\d007.wav")
    double frequency = 0;
    int samples = 0;
};

// Every speech clip the game names, in the order they are written: the map
// introduction, the praise, correction and result clips, the sign and
// violator explanations and the cutscene clips of the three movie cars and
// the player's car.
std::vector<ToneClip> speech_clips();

// Movies: this size, frame rate and length, with a mono tone as sound.
inline constexpr int kMovieWidth = 64;
inline constexpr int kMovieHeight = 48;
inline constexpr int kMovieFps = 25;
inline constexpr int kMovieFrames = 50;
// The frame number's bits, lowest first, as columns of this width from the
// left edge of the lower half: white for 1, black for 0.
inline constexpr int kMovieBitWidth = 8;
inline constexpr int kMovieBits = 6;

struct MovieClip {
    std::string name;  // "Video\lapsu.avi"
    bool mpg = false;  // MPG (MPEG-1 video, MP2 sound) or AVI (MPEG-4 video, PCM sound)
    double tone = 0;   // frequency of the sound track
    int sound_rate = 0;
};

// Every movie the game names: the mascot movie and the cutscene movies of
// the three cars, with and without the logo.
std::vector<MovieClip> movie_clips();

// The bytes of a movie file of this kind at another picture size (for
// tests that need one). Throws when ffmpeg cannot be run.
std::vector<std::uint8_t> encode_movie(const MovieClip& movie, int width, int height);

// The bytes of an MPG movie whose picture size changes in the middle: the
// movie at width x height, then the same movie at width2 x height2, joined
// into one stream by ffmpeg's concat demuxer (its time stamps run on).
// Throws for an AVI movie and when ffmpeg cannot be run.
std::vector<std::uint8_t> encode_movie_changing_size(const MovieClip& movie, int width, int height, int width2,
                                                     int height2);

// The colour of a movie's upper half during the given second.
std::array<std::uint8_t, 3> movie_colour(int second);

// The music tracks of the game's playlist folder and the playlist naming them.
struct MusicTrack {
    std::string name;  // "playlist\parca1.mp3"
    double frequency = 0;
    double seconds = 0;
    int rate = 0;
    int channels = 1;
};
std::vector<MusicTrack> music_tracks();

}  // namespace kvr::synth
