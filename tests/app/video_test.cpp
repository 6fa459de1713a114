#include "app/video.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>

#include "gamedata/fs.h"
#include "tests/support/test_support.h"
#include "tools/synthgame/media.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;
using synth::kMovieFps;
using synth::kMovieFrames;

fs::path movie_path(const std::string& name) { return GameFs(test::synthetic_game_dir()).need(name); }

// The frame number a picture shows in binary in its lower half.
int frame_number(const Image& image) {
    int n = 0;
    const int y = image.height * 3 / 4;
    for (int bit = 0; bit < synth::kMovieBits; ++bit) {
        const int x = (bit * synth::kMovieBitWidth + synth::kMovieBitWidth / 2) * image.width / synth::kMovieWidth;
        if (image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4] > 128) n |= 1 << bit;
    }
    return n;
}

// Whether the upper half shows the colour of the given second.
bool shows_second(const Image& image, int second) {
    const auto want = synth::movie_colour(second);
    const std::size_t at = (static_cast<std::size_t>(image.height / 4) * image.width + image.width / 2) * 4;
    for (int c = 0; c < 3; ++c)
        if (std::abs(image.rgba[at + c] - want[c]) > 24) return false;
    return true;
}

// Counts sign changes per second of the left channel: twice the frequency.
double tone_of(const std::vector<std::int16_t>& stereo, int rate) {
    int changes = 0;
    for (std::size_t i = 2; i < stereo.size(); i += 2) changes += (stereo[i - 2] < 0) != (stereo[i] < 0);
    return changes / 2.0 / (static_cast<double>(stereo.size() / 2) / rate);
}

// A copy of an MPEG program stream in which the packets of one stream id
// are turned into padding, so the demuxer never sees that stream.
std::vector<std::uint8_t> without_stream(std::vector<std::uint8_t> ps, std::uint8_t id) {
    std::size_t pos = 0;
    while (pos + 6 <= ps.size() && ps[pos] == 0 && ps[pos + 1] == 0 && ps[pos + 2] == 1) {
        const std::uint8_t code = ps[pos + 3];
        if (code == 0xB9) break;
        if (code == 0xBA) {
            pos += (ps[pos + 4] & 0xF0) == 0x20 ? 12 : 14 + (ps[pos + 13] & 7);
            continue;
        }
        if (code == id) ps[pos + 3] = 0xBE;
        pos += 6 + (static_cast<std::size_t>(ps[pos + 4]) << 8 | ps[pos + 5]);
    }
    return ps;
}

struct MovieCase {
    const char* name;
    bool sound_exact;  // PCM sound: the exact length; MP2 pads its last frame
};

void PrintTo(const MovieCase& c, std::ostream* os) { *os << c.name; }

class MovieTest : public testing::TestWithParam<MovieCase> {};

TEST_P(MovieTest, OpensWithItsSizeAndLength) {
    Video video;
    ASSERT_TRUE(video.open(movie_path(GetParam().name)));
    EXPECT_TRUE(video.is_open());
    EXPECT_EQ(video.width(), synth::kMovieWidth);
    EXPECT_EQ(video.height(), synth::kMovieHeight);
    EXPECT_NEAR(video.duration(), static_cast<double>(kMovieFrames) / kMovieFps, 0.3);
    video.close();
    EXPECT_FALSE(video.is_open());
    EXPECT_EQ(video.width(), 0);
    EXPECT_EQ(video.duration(), 0.0);
}

TEST_P(MovieTest, TheFrameAtATimeShowsThePictureMadeForIt) {
    Video video;
    ASSERT_TRUE(video.open(movie_path(GetParam().name)));
    Image picture;
    ASSERT_TRUE(video.frame_at(0.0, picture));
    EXPECT_EQ(picture.width, synth::kMovieWidth);
    EXPECT_EQ(picture.height, synth::kMovieHeight);
    ASSERT_EQ(picture.rgba.size(), static_cast<std::size_t>(picture.width) * picture.height * 4);
    EXPECT_EQ(frame_number(picture), 0);
    EXPECT_TRUE(shows_second(picture, 0));
    // The same time again: the picture already delivered is still right.
    EXPECT_FALSE(video.frame_at(0.0, picture));
    // Seeking forward, within the first second and into the second: the
    // first picture at or after the time.
    for (const double t : {0.3, 0.53, 1.01, 1.46}) {
        SCOPED_TRACE(t);
        ASSERT_TRUE(video.frame_at(t, picture));
        EXPECT_EQ(frame_number(picture), static_cast<int>(std::ceil(t * kMovieFps)));
        EXPECT_TRUE(shows_second(picture, static_cast<int>(t + 1e-6)));
    }
    // Forward play never restarts the movie: a later request that still
    // lies more than the slack before the picture delivered gives nothing
    // new (a restart would decode that picture again).
    ASSERT_TRUE(video.frame_at(1.601, picture));
    EXPECT_EQ(frame_number(picture), 41);
    EXPECT_FALSE(video.frame_at(1.615, picture));
    EXPECT_EQ(frame_number(picture), 41);
}

TEST_P(MovieTest, GoingBackMoreThanASlackRestartsTheMovie) {
    Video video;
    ASSERT_TRUE(video.open(movie_path(GetParam().name)));
    Image picture;
    ASSERT_TRUE(video.frame_at(1.2, picture));
    ASSERT_EQ(frame_number(picture), 30);
    // 0.01 s before the last picture: kept, nothing new.
    EXPECT_FALSE(video.frame_at(1.19, picture));
    EXPECT_EQ(frame_number(picture), 30);
    // 0.03 s before it: the movie starts again and finds the picture at or
    // after that time.
    ASSERT_TRUE(video.frame_at(1.17, picture));
    EXPECT_EQ(frame_number(picture), 30);
    ASSERT_TRUE(video.frame_at(1.13, picture));
    EXPECT_EQ(frame_number(picture), 29);
    ASSERT_TRUE(video.frame_at(0.0, picture));
    EXPECT_EQ(frame_number(picture), 0);
}

TEST_P(MovieTest, PlaysToTheEndAndThenKeepsTheLastPicture) {
    Video video;
    ASSERT_TRUE(video.open(movie_path(GetParam().name)));
    Image picture;
    int delivered = 0, last = -1;
    bool in_order = true;
    for (int step = 0; step <= 3 * 60; ++step) {
        if (!video.frame_at(step / 60.0, picture)) continue;
        ++delivered;
        const int n = frame_number(picture);
        in_order = in_order && n > last;
        last = n;
    }
    EXPECT_TRUE(in_order);
    EXPECT_EQ(delivered, kMovieFrames);
    EXPECT_EQ(last, kMovieFrames - 1);
    EXPECT_FALSE(video.frame_at(10.0, picture));
    EXPECT_EQ(frame_number(picture), kMovieFrames - 1);
}

TEST_P(MovieTest, SoundTrackHasTheMoviesLengthAndTone) {
    const auto movies = synth::movie_clips();
    const auto it = std::find_if(movies.begin(), movies.end(),
                                 [](const synth::MovieClip& m) { return m.name == GetParam().name; });
    ASSERT_NE(it, movies.end());
    Video video;
    ASSERT_TRUE(video.open(movie_path(GetParam().name)));
    Image picture;
    ASSERT_TRUE(video.frame_at(0.5, picture));
    const auto sound = video.audio_s16(44100);
    const double seconds = static_cast<double>(sound.size() / 2) / 44100.0;
    const double length = static_cast<double>(kMovieFrames) / kMovieFps;
    if (GetParam().sound_exact)
        EXPECT_NEAR(seconds, length, 0.01);
    else
        EXPECT_NEAR(seconds, length, 0.1);
    EXPECT_NEAR(tone_of(sound, 44100), it->tone, it->tone * 0.02);
    // Reading the sound does not move the pictures.
    ASSERT_TRUE(video.frame_at(0.6, picture));
    EXPECT_EQ(frame_number(picture), 15);
}

INSTANTIATE_TEST_SUITE_P(GameMovies, MovieTest,
                         testing::Values(MovieCase{"Video\\lapsu.avi", true},
                                         MovieCase{"Video\\salko_orven_L.mpg", false},
                                         MovieCase{"Video\\sedan_orven.mpg", false}));

TEST(VideoTest, EveryMovieTheGameNamesOpens) {
    for (const auto& movie : synth::movie_clips()) {
        Video video;
        EXPECT_TRUE(video.open(movie_path(movie.name))) << movie.name;
    }
}

TEST(VideoTest, ClosedVideoGivesNothing) {
    Video video;
    Image picture;
    EXPECT_FALSE(video.is_open());
    EXPECT_EQ(video.width(), 0);
    EXPECT_EQ(video.height(), 0);
    EXPECT_EQ(video.duration(), 0.0);
    EXPECT_FALSE(video.frame_at(0.0, picture));
    EXPECT_TRUE(video.audio_s16(44100).empty());
    video.close();
}

TEST(VideoTest, MovieWithoutSoundHasAnEmptySoundTrack) {
    test::TempDir dir;
    const auto mpg = read_file(movie_path("Video\\demko_orven.mpg"));
    const auto path = dir.write("sessiz.mpg", without_stream(mpg, 0xC0));
    Video video;
    ASSERT_TRUE(video.open(path));
    Image picture;
    EXPECT_TRUE(video.frame_at(0.0, picture));
    EXPECT_TRUE(video.audio_s16(44100).empty());
}

TEST(VideoTest, MovieWithoutPicturesDoesNotOpen) {
    test::TempDir dir;
    const auto mpg = read_file(movie_path("Video\\demko_orven.mpg"));
    const auto path = dir.write("resimsiz.mpg", without_stream(mpg, 0xE0));
    testing::internal::CaptureStderr();
    Video video;
    EXPECT_FALSE(video.open(path));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("video " + path.string() + ": cannot open/decode"), std::string::npos) << log;
    EXPECT_FALSE(video.is_open());
    // A sound file is no movie either.
    EXPECT_FALSE(video.open(GameFs(test::synthetic_game_dir()).need("sesler\\giris\\giris001.wav")));
}

TEST(VideoTest, MovieOfNoPictureSizeIsRefused) {
    // The size fields of every MPEG-1 sequence header set to 0x0.
    auto zero = read_file(movie_path("Video\\salko_orven.mpg"));
    int headers = 0;
    for (std::size_t i = 0; i + 7 < zero.size(); ++i)
        if (zero[i] == 0 && zero[i + 1] == 0 && zero[i + 2] == 1 && zero[i + 3] == 0xB3) {
            zero[i + 4] = 0, zero[i + 5] = 0, zero[i + 6] &= 0x0F;
            ++headers;
        }
    ASSERT_GT(headers, 0);
    test::TempDir dir;
    const auto path = dir.write("sifir.mpg", zero);
    testing::internal::CaptureStderr();
    Video video;
    EXPECT_FALSE(video.open(path));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("cannot open/decode"), std::string::npos) << log;
    EXPECT_EQ(video.width(), 0);
    Image picture;
    EXPECT_FALSE(video.frame_at(0.0, picture));
}

// A movie of 64x48 pictures for two seconds, then 32x32 ones in the same
// stream with time stamps running on: every picture comes at the first size,
// and the movie plays on into its second part.
TEST(VideoTest, PictureSizeChangingMidStreamIsScaledToTheFirstSize) {
    const auto movies = synth::movie_clips();
    test::TempDir dir;
    const auto path = dir.write("iki_boy.mpg", synth::encode_movie_changing_size(movies[1], 64, 48, 32, 32));
    Video video;
    ASSERT_TRUE(video.open(path));
    EXPECT_EQ(video.width(), 64);
    EXPECT_EQ(video.height(), 48);
    Image picture;
    int delivered = 0;
    for (int step = 0; step <= 5 * 25; ++step) {
        if (!video.frame_at(step / 25.0, picture)) continue;
        ++delivered;
        ASSERT_EQ(picture.width, 64);
        ASSERT_EQ(picture.height, 48);
        ASSERT_EQ(picture.rgba.size(), 64u * 48u * 4u);
        // Half a second into each part: its first second's colour.
        if (step == 12 || step == 64) EXPECT_TRUE(shows_second(picture, 0)) << step;
        if (step == 37 || step == 89) EXPECT_TRUE(shows_second(picture, 1)) << step;
    }
    // Asked at the pictures' own rate, a step now and then lands just past
    // one picture and gets the next.
    EXPECT_GE(delivered, 2 * kMovieFrames * 9 / 10);
    EXPECT_EQ(video.width(), 64);
    // Back to the start: the first part again.
    ASSERT_TRUE(video.frame_at(0.3, picture));
    EXPECT_EQ(frame_number(picture), 8);
}

TEST(VideoTest, OnlyRegularFilesAreOpened) {
    test::TempDir dir;
    fs::create_directory(dir.path() / "klasor.avi");
    const fs::path fifo = dir.path() / "boru.mpg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    testing::internal::CaptureStderr();
    Video video;
    EXPECT_FALSE(video.open(dir.path() / "klasor.avi"));
    // A FIFO would block the program forever if it were opened.
    EXPECT_FALSE(video.open(fifo));
    EXPECT_FALSE(video.open(dir.path() / "yok.avi"));
    testing::internal::GetCapturedStderr();
}

// Cut and damaged copies of the game's movies: each either fails to open or
// gives whole pictures only, and nothing is read or written out of bounds.
TEST(VideoTest, DamagedMoviesFailCleanly) {
    test::TempDir dir;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> cases;
    for (const char* name : {"Video\\lapsu.avi", "Video\\salko_orven_L.mpg"}) {
        const auto whole = read_file(movie_path(name));
        for (const std::size_t keep : {std::size_t{0}, std::size_t{12}, std::size_t{200}, whole.size() / 3,
                                       whole.size() - 100})
            cases.emplace_back(std::string(name) + " cut to " + std::to_string(keep),
                               std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<long>(keep)));
        for (const std::size_t step : {std::size_t{7}, std::size_t{61}, std::size_t{997}}) {
            auto damaged = whole;
            for (std::size_t i = 64; i < damaged.size(); i += step) damaged[i] ^= 0x5A;
            cases.emplace_back(std::string(name) + " damaged every " + std::to_string(step), damaged);
        }
    }
    testing::internal::CaptureStderr();
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        const auto path = dir.write("film", bytes);
        Video video;
        if (!video.open(path)) {
            EXPECT_FALSE(video.is_open());
            continue;
        }
        Image picture;
        for (const double t : {0.0, 0.5, 0.1, 1.5, 5.0})
            if (video.frame_at(t, picture)) {
                EXPECT_GT(picture.width, 0);
                EXPECT_GT(picture.height, 0);
                EXPECT_EQ(picture.rgba.size(), static_cast<std::size_t>(picture.width) * picture.height * 4);
            }
        EXPECT_EQ(video.audio_s16(22050).size() % 2, 0u);
    }
    testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace kvr
