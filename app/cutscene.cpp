// Cutscenes over the game screen after a failed map and after the second
// and the last map: a silent movie of one of three cars while three clips
// play in turn (a comment on the result, one about the car of the movie, one
// about the player's car). The game update plays the queued clips and ends
// the cutscene; the HUD draws the movie.
#include <array>
#include <random>
#include <string>

#include "app/app.h"
#include "app/game_numbers.h"
#include "app/speech.h"

namespace kvr {

namespace {

// The cars of the movies: each a folder under Video and the first part of
// its clips' and movie's names.
constexpr std::array<const char*, 3> kCarNames{"salko", "demko", "sedan"};
constexpr int kResultClips = 5;
// The kinds whose clips have versions without the logo: the second map's
// car and player clips, the last map's car clip.
constexpr int kSecondMapKind = 4;
constexpr int kLastMapKind = 7;

int draw(std::mt19937& rng, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(rng);
}

}  // namespace

void App::start_cutscene(int kind, const std::string& folder, char prefix) {
    // The draws come in a fixed order so that a seeded run repeats them.
    const std::string car = kCarNames[static_cast<std::size_t>(draw(rng, 0, 2))];
    const bool no_logo = logo_off(vdd);
    const int r1 = draw(rng, 0, 2);
    const int r2 = draw(rng, 0, 2);
    cutscene_clips.clear();
    cutscene_clips.emplace_back("sesler\\" + folder, random_speech_file(rng, prefix, kResultClips));
    const bool car_without_logo = no_logo && (kind == kSecondMapKind || kind == kLastMapKind);
    const std::string car_clip = car_without_logo ? std::to_string(kind) + "ls" : std::to_string(kind + r1);
    cutscene_clips.emplace_back("Video\\" + car, car + car_clip + ".wav");
    const bool player_without_logo = no_logo && kind == kLastMapKind;
    const std::string player_clip = player_without_logo ? "7ls" : std::to_string(kind + r2);
    cutscene_clips.emplace_back("Video\\orven", "orven" + player_clip + ".wav");
    // A missing movie leaves the clips to play on their own.
    start_movie("Video\\" + car + (no_logo ? "_orven.mpg" : "_orven_L.mpg"), false);
    cutscene = true;
    speech_until = game_clock;
}

}  // namespace kvr
