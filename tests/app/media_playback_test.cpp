// The application's music, speech and movie playback over the synthetic game
// folder, with a renderer that records its textures and, where sound is
// heard, SDL's dummy audio output.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <SDL3/SDL_hints.h>
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/speech.h"
#include "gamedata/fs.h"
#include "tests/app/fake_renderer.h"
#include "tests/support/test_support.h"
#include "tools/synthgame/media.h"

namespace kvr {
namespace {

// An application on the synthetic game folder with a recording renderer and
// no window; its sound output is opened only when asked for.
struct MediaApp {
    App app;
    FakeRenderer* fake;
    explicit MediaApp(bool sound = false, Options options = {}) : app(std::move(options)) {
        auto renderer = std::make_unique<FakeRenderer>();
        fake = renderer.get();
        app.renderer = std::move(renderer);
        app.fs = std::make_unique<GameFs>(test::synthetic_game_dir());
        if (sound) {
            SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy");
            EXPECT_TRUE(app.audio.init());
        }
    }
    template <typename F>
    std::string log_of(F run) {
        testing::internal::CaptureStderr();
        run();
        return testing::internal::GetCapturedStderr();
    }
};

// Whether the picture's upper half shows the colour the generator gave the
// movie's second.
bool shows_second(const Image& image, int second) {
    if (image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) return false;
    const auto want = synth::movie_colour(second);
    const std::size_t at = (static_cast<std::size_t>(image.height / 4) * image.width + image.width / 2) * 4;
    for (int c = 0; c < 3; ++c)
        if (std::abs(image.rgba[at + c] - want[c]) > 24) return false;
    return true;
}

TEST(MoviePlaybackTest, ShowsItsPictureAtATimeAndStopsAfterItsLength) {
    MediaApp m;
    App& app = m.app;
    bool started = false;
    // Letter case is ignored, as in the game's own names.
    const std::string log = m.log_of([&] { started = app.start_movie("video\\LAPSU.avi", false); });
    ASSERT_TRUE(started);
    EXPECT_NE(log.find("info  video video\\LAPSU.avi (64x48, 2.0 s)\n"), std::string::npos) << log;
    EXPECT_TRUE(app.movie_playing);
    EXPECT_TRUE(app.script.holds("movie"));
    // The texture is made from a blank picture of the movie's size, then the
    // first picture is uploaded at once.
    ASSERT_EQ(m.fake->made.size(), 1u);
    EXPECT_EQ(m.fake->made[0].width, synth::kMovieWidth);
    EXPECT_EQ(m.fake->made[0].height, synth::kMovieHeight);
    EXPECT_EQ(std::count(m.fake->made[0].rgba.begin(), m.fake->made[0].rgba.end(), 0),
              static_cast<long>(m.fake->made[0].rgba.size()));
    EXPECT_NE(app.movie_texture.handle, 0u);
    ASSERT_EQ(m.fake->updates.size(), 1u);
    EXPECT_TRUE(shows_second(m.fake->updates.back(), 0));

    // The frame advances the clock: the picture of the second second.
    app.frame(1.2);
    EXPECT_DOUBLE_EQ(app.movie_time, 1.2);
    EXPECT_TRUE(shows_second(m.fake->updates.back(), 1));
    EXPECT_TRUE(shows_second(app.movie_image, 1));

    // On a menu screen it stops by itself once its length has passed by
    // more than 0.1 s, releasing its texture.
    const double end = app.video.duration() + 0.1;
    while (app.movie_playing && app.movie_time < end + 1.0) app.frame(0.05);
    EXPECT_FALSE(app.movie_playing);
    EXPECT_GT(app.movie_time, end);
    EXPECT_LE(app.movie_time, end + 0.05 + 1e-9);
    EXPECT_TRUE(m.fake->live.empty());
    EXPECT_EQ(app.movie_texture.handle, 0u);
    EXPECT_FALSE(app.video.is_open());
    EXPECT_FALSE(app.script.holds("movie"));
}

TEST(MoviePlaybackTest, OnTheLoadingAndGameScreensTheGameEndsIt) {
    for (const App::Screen screen : {App::Screen::Loading, App::Screen::Game}) {
        MediaApp m;
        m.app.screen = screen;
        m.log_of([&] { ASSERT_TRUE(m.app.start_movie("Video\\lapsu.avi", false)); });
        m.app.frame(5.0);
        EXPECT_TRUE(m.app.movie_playing) << App::screen_name(screen);
        m.app.stop_movie();
        EXPECT_TRUE(m.fake->live.empty());
    }
}

// Only a picture of the texture's own size is uploaded; another size would
// write past the texture.
TEST(MoviePlaybackTest, PictureOfAnotherSizeIsNotUploaded) {
    MediaApp m;
    m.log_of([&] { ASSERT_TRUE(m.app.start_movie("Video\\lapsu.avi", false)); });
    ASSERT_EQ(m.fake->updates.size(), 1u);
    m.app.movie_texture.width = synth::kMovieWidth / 2;
    m.app.frame(1.0);
    EXPECT_TRUE(shows_second(m.app.movie_image, 1));
    EXPECT_EQ(m.fake->updates.size(), 1u);
    m.app.movie_texture.width = synth::kMovieWidth;
    m.app.frame(0.5);
    EXPECT_EQ(m.fake->updates.size(), 2u);
}

// A movie whose pictures change their size mid-stream plays on: its texture,
// made at the first size, takes the later pictures scaled to it.
TEST(MoviePlaybackTest, MovieChangingItsSizePlaysOn) {
    test::TempDir game;
    game.write("Video/iki_boy.mpg", synth::encode_movie_changing_size(synth::movie_clips()[1], 64, 48, 32, 32));
    MediaApp m;
    m.app.fs = std::make_unique<GameFs>(game.path());
    m.log_of([&] { ASSERT_TRUE(m.app.start_movie("Video\\iki_boy.mpg", false)); });
    ASSERT_EQ(m.fake->made.size(), 1u);
    EXPECT_EQ(m.fake->made[0].width, 64);
    EXPECT_EQ(m.fake->made[0].height, 48);
    // Into the second part, 32x32 in the file: half a second into it.
    while (m.app.movie_time < 2.5) m.app.frame(0.04);
    ASSERT_TRUE(m.app.movie_playing);
    EXPECT_GT(m.fake->updates.size(), static_cast<std::size_t>(synth::kMovieFrames) + 5);
    const Image& last = m.fake->updates.back();
    EXPECT_EQ(last.width, 64);
    EXPECT_EQ(last.height, 48);
    EXPECT_TRUE(shows_second(last, 0));
    m.app.stop_movie();
    EXPECT_TRUE(m.fake->live.empty());
}

TEST(MoviePlaybackTest, OneMovieAtATimeAndDrawnOnlyWhileItRuns) {
    MediaApp m;
    App& app = m.app;
    app.draw_movie(80, 60, 640, 480);
    EXPECT_TRUE(m.fake->quads.empty());
    m.log_of([&] {
        ASSERT_TRUE(app.start_movie("Video\\lapsu.avi", false));
        ASSERT_TRUE(app.start_movie("Video\\salko_orven.mpg", false));
    });
    EXPECT_EQ(m.fake->made.size(), 2u);
    EXPECT_EQ(m.fake->live.size(), 1u);
    app.draw_movie(80, 60, 640, 480);
    ASSERT_EQ(m.fake->quads.size(), 1u);
    EXPECT_EQ(m.fake->quads[0].rect, glm::vec4(80, 60, 640, 480));
    EXPECT_EQ(m.fake->quads[0].texture, app.movie_texture.handle);

    // A movie that is not there fails and leaves none running.
    std::string log = m.log_of([&] { EXPECT_FALSE(app.start_movie("Video\\yok.avi", false)); });
    EXPECT_EQ(log, "");
    EXPECT_FALSE(app.movie_playing);
    EXPECT_TRUE(m.fake->live.empty());
    app.draw_movie(80, 60, 640, 480);
    EXPECT_EQ(m.fake->quads.size(), 1u);
    // A file that is no movie fails with the decoder's warning.
    log = m.log_of([&] { EXPECT_FALSE(app.start_movie("sesler\\giris\\giris001.wav", false)); });
    EXPECT_NE(log.find("warn"), std::string::npos) << log;
    EXPECT_FALSE(app.movie_playing);
    app.stop_movie();  // nothing runs: no effect
    EXPECT_TRUE(m.fake->live.empty());
}

TEST(MoviePlaybackTest, SoundTrackOnlyWhenAskedForAndADeviceIsOpen) {
    struct Case {
        const char* what;
        bool device;
        bool with_sound;
        bool voice;
    };
    const Case cases[] = {
        {"muted", false, true, false},
        {"without sound", true, false, false},
        {"with sound", true, true, true},
    };
    for (const Case& c : cases) {
        MediaApp m(c.device);
        m.log_of([&] { ASSERT_TRUE(m.app.start_movie("Video\\salko_orven.mpg", c.with_sound)); });
        EXPECT_EQ(m.app.movie_voice != nullptr, c.voice) << c.what;
        // Without a voice the sound track is not even decoded.
        bool decoded = false;
        for (const auto& [name, clip] : m.app.audio.clips) decoded = decoded || name.ends_with("#audio");
        EXPECT_EQ(decoded, c.voice) << c.what;
        if (c.voice) {
            EXPECT_TRUE(m.app.movie_voice->playing());
            EXPECT_FALSE(m.app.movie_voice->loop);  // started once
        }
        m.app.stop_movie();
        EXPECT_EQ(m.app.movie_voice, nullptr) << c.what;
    }
}

TEST(AppMusicTest, LoopsAndAMissingFileKeepsTheCurrentMusic) {
    MediaApp m(true);
    App& app = m.app;
    app.play_music("playlist\\parca1.mp3");  // one second long
    ASSERT_NE(app.menu_music, nullptr);
    EXPECT_TRUE(app.menu_music->loop);
    // Well past the clip's end the frame has kept it fed.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < until) {
        app.frame(0.02);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_NE(app.menu_music->stream, nullptr);
    EXPECT_GT(SDL_GetAudioStreamQueued(app.menu_music->stream), 0);

    const Audio::Voice* music = app.menu_music.get();
    app.play_music("sesler\\yok.mp3");
    EXPECT_EQ(app.menu_music.get(), music);
    // A file that cannot be decoded stops the music and leaves silence.
    m.log_of([&] { app.play_music("Video\\lapsu.avi"); });
    ASSERT_NE(app.menu_music, nullptr);
    EXPECT_FALSE(app.menu_music->playing());
    EXPECT_EQ(app.audio.voices.size(), 0u);
}

TEST(AppSpeechTest, GivesTheClipsLengthAndRandomClipsFollowTheGenerator) {
    Options options;
    options.seed = 7;
    MediaApp m(false, options);
    App& app = m.app;
    const auto clips = synth::speech_clips();
    ASSERT_EQ(clips.front().name, "sesler\\giris\\giris001.wav");
    double seconds = 0;
    const std::string log = m.log_of([&] { seconds = app.speech("sesler\\giris", "giris001.wav"); });
    EXPECT_DOUBLE_EQ(seconds, static_cast<double>(clips.front().samples) / synth::kSpeechRate);
    EXPECT_NE(log.find("info  speech sesler\\giris\\giris001.wav\n"), std::string::npos) << log;
    EXPECT_EQ(m.log_of([&] { EXPECT_EQ(app.speech("sesler\\giris", "yok.wav"), 0.0); }), "");

    // The application's generator draws the number: the same seed, the
    // same clips.
    std::mt19937 same(7);
    Audio other;
    const GameFs game(test::synthetic_game_dir());
    m.log_of([&] {
        for (int i = 0; i < 3; ++i) {
            const double expected = play_random_speech(other, game, same, "yanlis", 'y', 30);
            EXPECT_GT(expected, 0.0);
            EXPECT_DOUBLE_EQ(app.speech_random("yanlis", 'y', 30), expected);
        }
    });
}

TEST(AudioStartTest, MuteOpensNoDevice) {
    for (const bool mute : {true, false}) {
        Options options;
        options.mute = mute;
        App app(options);
        SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy");
        app.start_audio();
        EXPECT_EQ(app.audio.on(), !mute) << mute;
    }
}

}  // namespace
}  // namespace kvr
