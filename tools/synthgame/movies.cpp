// The movies of the synthetic game folder, encoded by the ffmpeg tool with
// bit-exact settings from pictures and sound made here: the upper half of
// each picture shows the colour of its second, the lower half the frame
// number in binary, and the sound track is a tone of the movie's own.
#include <cstdint>
#include <fstream>
#include <stdexcept>

#include "gamedata/fs.h"
#include "tools/synthgame/external_tool.h"
#include "tools/synthgame/media.h"
#include "tools/synthgame/pcm_audio.h"
#include "tools/synthgame/synthgame.h"

namespace kvr::synth {

namespace {

// Indexed by second. A movie lasts 50 / 25 = 2 seconds, so its pictures use the first two.
constexpr std::array<std::array<std::uint8_t, 3>, 4> kSecondColours{{
    {220, 40, 40}, {40, 200, 60}, {40, 70, 220}, {230, 210, 40}}};

void write_raw(const std::filesystem::path& path, const void* data, std::size_t size) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!file) throw std::runtime_error("cannot write " + path.string());
}

// All frames as packed RGB rows.
std::vector<std::uint8_t> frames(int width, int height) {
    std::vector<std::uint8_t> rgb;
    // The cast makes the whole product a std::size_t. At 64 x 48 it is 9216 bytes a frame and
    // 460800 in all.
    rgb.reserve(static_cast<std::size_t>(width) * height * 3 * kMovieFrames);
    for (int f = 0; f < kMovieFrames; ++f) {
        // Integer division: frames 0 to 24 are second 0, frames 25 to 49 second 1.
        const auto colour = movie_colour(f / kMovieFps);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                if (y < height / 2) {
                    rgb.insert(rgb.end(), colour.begin(), colour.end());
                    continue;
                }
                const int bit = x / kMovieBitWidth;
                // Columns past the last bit are mid-grey, so they read as neither 0 nor 1. Frame
                // 37 is 100101 in binary, so columns 0, 2 and 5 are white, 1, 3 and 4 black, and
                // grey starts at x = 48. Six bits count to 63, enough for 50 frames.
                const std::uint8_t v = bit >= kMovieBits ? 128 : ((f >> bit) & 1) != 0 ? 255 : 0;
                rgb.insert(rgb.end(), {v, v, v});
            }
    }
    return rgb;
}

// One run of ffmpeg for all the movies (its start-up costs more than
// encoding these small movies): the pictures once as the first input, each
// movie's sound as one more input, one output per movie.
std::vector<std::vector<std::uint8_t>> encode_movies(const std::vector<MovieClip>& movies, int width, int height) {
    const auto pictures = frames(width, height);
    ScratchFolder dir;
    const auto video_in = dir.path() / "pictures.rgb";
    write_raw(video_in, pictures.data(), pictures.size());
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // Raw pictures carry no header, so format, size and rate must be stated before their -i.
    std::vector<std::string> args{"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                  "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", size,
                                  "-r", std::to_string(kMovieFps), "-i", video_in.string()};
    std::vector<std::filesystem::path> results;
    for (std::size_t i = 0; i < movies.size(); ++i) {
        const auto sound_in = dir.path() / ("sound" + std::to_string(i) + ".raw");
        const Pcm sound = tone(movies[i].tone, static_cast<double>(kMovieFrames) / kMovieFps, 0.5, movies[i].sound_rate);
        // Samples are 16 bits, so the byte count is twice the sample count.
        write_raw(sound_in, sound.samples.data(), sound.samples.size() * 2);
        args.insert(args.end(), {"-f", "s16le", "-ar", std::to_string(movies[i].sound_rate), "-ac", "1", "-i",
                                 sound_in.string()});
        results.push_back(dir.path() / ("out" + std::to_string(i) + (movies[i].mpg ? ".mpg" : ".avi")));
    }
    // Outputs get a loop of their own because the inputs are all listed before the first output.
    // Input 0 is the pictures, so movie i finds its sound at input i + 1. No B-frames and a group
    // of 25 give a key frame at least once a second.
    for (std::size_t i = 0; i < movies.size(); ++i) {
        args.insert(args.end(), {"-map", "0:v", "-map", std::to_string(i + 1) + ":a", "-threads", "1", "-q:v", "2",
                                 "-bf", "0", "-g", std::to_string(kMovieFps)});
        if (movies[i].mpg)
            args.insert(args.end(), {"-c:v", "mpeg1video", "-c:a", "mp2", "-b:a", "64k", "-f", "mpeg"});
        else
            args.insert(args.end(), {"-c:v", "mpeg4", "-c:a", "pcm_s16le", "-f", "avi"});
        // ffmpeg applies options to the next output named, so the path has to close each group.
        args.insert(args.end(), {"-bitexact", "-map_metadata", "-1", "-fflags", "+bitexact", "-flags:v",
                                 "+bitexact", "-flags:a", "+bitexact", results[i].string()});
    }
    run_tool(args, "the movies");
    std::vector<std::vector<std::uint8_t>> out;
    // Read in the order of the movies, while the scratch folder is still in scope.
    for (const auto& path : results) out.push_back(read_file(path));
    return out;
}

}  // namespace

std::vector<std::uint8_t> encode_movie(const MovieClip& movie, int width, int height) {
    // One movie in gives one result out, so front() has an element.
    return encode_movies({movie}, width, height).front();
}

std::vector<std::uint8_t> encode_movie_changing_size(const MovieClip& movie, int width, int height, int width2,
                                                     int height2) {
    if (!movie.mpg) throw std::runtime_error("only an MPG movie can change its size: " + movie.name);
    ScratchFolder dir;
    const auto first = dir.path() / "first.mpg", second = dir.path() / "second.mpg";
    const auto a = encode_movie(movie, width, height), b = encode_movie(movie, width2, height2);
    write_raw(first, a.data(), a.size());
    write_raw(second, b.data(), b.size());
    const auto list = dir.path() / "list.txt";
    // The names are relative because ffmpeg's concat demuxer looks them up beside the list, and
    // its default safe mode refuses absolute paths.
    const std::string names = "file 'first.mpg'\nfile 'second.mpg'\n";
    write_raw(list, names.data(), names.size());
    const auto joined = dir.path() / "joined.mpg";
    // Copying the streams keeps both picture sizes; encoding again would bring them to one.
    run_tool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "concat", "-i", list.string(),
              "-c", "copy", "-bitexact", "-map_metadata", "-1", "-fflags", "+bitexact", "-f", "mpeg", joined.string()},
             "a movie of two sizes");
    return read_file(joined);
}

std::array<std::uint8_t, 3> movie_colour(int second) {
    // The remainder keeps the index in range for any second: 5 gives entry 1.
    return kSecondColours[static_cast<std::size_t>(second) % kSecondColours.size()];
}

std::vector<MovieClip> movie_clips() {
    std::vector<MovieClip> movies{{"Video\\lapsu.avi", false, 500, 22050}};
    // The six car movies get 600 to 1100 in steps of 100, so with the 500 of the first movie no
    // two share a tone.
    double tone = 600;
    for (const char* car : {"salko", "demko", "sedan"})
        for (const char* suffix : {"_orven_L.mpg", "_orven.mpg"}) {
            movies.push_back({std::string("Video\\") + car + suffix, true, tone, 32000});
            tone += 100;
        }
    return movies;
}

void write_movies(FolderWriter& out) {
    const auto movies = movie_clips();
    const auto files = encode_movies(movies, kMovieWidth, kMovieHeight);
    // encode_movies keeps the order of its input, so files[i] belongs to movies[i].
    for (std::size_t i = 0; i < movies.size(); ++i) out.put(movies[i].name, files[i]);
}

}  // namespace kvr::synth
