// Movie decoding: the game's AVI and MPG movies, picture by picture for a
// playback time as RGBA images, and the whole sound track at once as
// interleaved stereo 16-bit samples. Knows nothing of textures, sound output
// or clocks; one movie is open at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "gamedata/image.h"

namespace kvr {

class Video {
public:
    Video();
    ~Video();
    Video(const Video&) = delete;
    Video& operator=(const Video&) = delete;

    // Opens a movie (only a regular file, with a picture stream of a known
    // size within the picture bounds); on failure logs
    // "video {}: cannot open/decode" and stays closed.
    bool open(const std::filesystem::path& path);
    void close();
    bool is_open() const;
    // The picture size when the movie was opened, which is the size of every
    // picture frame_at gives; 0 when closed.
    int width() const;
    int height() const;
    // The container's duration in seconds; 0 when closed or unknown.
    double duration() const;

    // True when `out` now holds a new picture for time `seconds` (from the
    // movie's start). Decodes forward only as far as needed; asking for a
    // time more than 0.02 s before the last picture restarts the movie.
    // Pictures of no size, or too large to convert, are skipped; pictures of
    // another size than the first (a stream that changes its size) are
    // scaled to the first size.
    bool frame_at(double seconds, Image& out);

    // The whole sound track, interleaved stereo signed 16-bit at `rate` Hz,
    // read through a second demuxer so that the picture position is kept;
    // empty when the movie has no sound or it cannot be decoded.
    std::vector<std::int16_t> audio_s16(int rate);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace kvr
