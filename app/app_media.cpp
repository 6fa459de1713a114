// The application's music, speech and movie playback: game-relative file
// names turned into sound through the audio output and into pictures through
// the movie decoder and the renderer.
#include "app/app.h"

#include "app/speech.h"
#include "gamedata/log.h"

namespace kvr {

namespace {

constexpr float kMusicGain = 0.6f;
// Movie sound tracks are resampled to this rate, stereo.
constexpr int kMovieRate = 44100;
constexpr int kMovieChannels = 2;

}  // namespace

void App::start_audio() {
    if (!options.mute) audio.init();
}

void App::play_music(const std::string& name) {
    if (!fs) return;
    const auto path = fs->find(name);
    if (!path) return;
    menu_music = audio.loop(audio.load(*path), kMusicGain);
}

double App::speech(const std::string& folder, const std::string& file) {
    if (!fs) return 0.0;
    return play_speech(audio, *fs, folder, file);
}

double App::speech_random(const std::string& folder, char letter, int count) {
    if (!fs) return 0.0;
    return play_random_speech(audio, *fs, rng, folder, letter, count);
}

bool App::start_movie(const std::string& name, bool with_sound) {
    stop_movie();
    if (!fs) return false;
    const auto path = fs->find(name);
    if (!path || !video.open(*path)) return false;
    if (renderer) {
        Image blank;
        blank.width = video.width();
        blank.height = video.height();
        blank.rgba.assign(static_cast<std::size_t>(blank.width) * static_cast<std::size_t>(blank.height) * 4, 0);
        movie_texture = renderer->backend_texture(blank, false);
    }
    movie_time = 0;
    movie_playing = true;
    // Without a device the sound track is not decoded at all.
    if (with_sound && audio.on()) {
        const auto samples = video.audio_s16(kMovieRate);
        if (!samples.empty()) {
            const Audio::Clip* clip = audio.from_pcm(path->string() + "#audio", kMovieRate, kMovieChannels, samples);
            movie_voice = audio.start(clip, 1);
        }
    }
    log_info("video {} ({}x{}, {:.1f} s)", name, video.width(), video.height(), video.duration());
    movie_tick(0);
    return true;
}

void App::movie_tick(double dt) {
    if (!movie_playing) return;
    movie_time += dt;
    if (!video.frame_at(movie_time, movie_image)) return;
    // The decoder scales every picture to the movie's first size, the one the
    // texture was made with; a picture of any other size would write past the
    // texture and is not uploaded.
    if (renderer && movie_texture.handle != 0 && movie_image.width == movie_texture.width &&
        movie_image.height == movie_texture.height) {
        renderer->update_texture(movie_texture, movie_image);
    }
}

void App::stop_movie() {
    movie_voice.reset();
    if (movie_texture.handle != 0 && renderer) renderer->destroy_texture(movie_texture);
    movie_texture = {};
    video.close();
    movie_playing = false;
}

void App::draw_movie(float x, float y, float w, float h) {
    if (!movie_playing || movie_texture.handle == 0 || !renderer) return;
    renderer->quad(x, y, w, h, &movie_texture, glm::vec4(1.0f), glm::vec4(0.0f, 0.0f, 1.0f, 1.0f));
}

}  // namespace kvr
