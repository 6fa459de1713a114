// Cutscenes in the application on the synthetic game folder without a
// window: the car, clips and movie a seeded generator and the "Logo" setting
// give, the clips played in turn by the game update, and a cutscene whose
// files are all missing.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <random>

#include "app/app.h"
#include "tests/app/drive_fixture.h"
#include "tests/support/test_support.h"

namespace kvr {
namespace {

using test::Drive;
using Clips = std::vector<std::pair<std::string, std::string>>;

// The first seed whose generator draws the car `car` (0 salko, 1 demko,
// 2 sedan) and then, as the cutscene does, r1 after it.
std::uint32_t seed_for(int car, int r1) {
    for (std::uint32_t seed = 1;; ++seed) {
        std::mt19937 g(seed);
        std::uniform_int_distribution<int> three(0, 2);
        if (three(g) == car && three(g) == r1) return seed;
    }
}

// Sets, or with nullptr removes, the configuration's "Logo".
void set_logo(VddNode& vdd, const char* value) {
    std::erase_if(vdd.children, [](const VddNode& n) { return n.name == "Logo"; });
    if (value) vdd.children.push_back({"Logo", value, {}});
}

TEST(CutsceneTest, CarClipsAndMovieFollowTheDrawsAndTheLogoSetting) {
    struct Case {
        const char* logo;
        int kind;
        const char* folder;
        char prefix;
        int car;
        int r1;
        const char* car_clip;     // in Video\<car>
        const char* player_clip;  // in Video\orven; nullptr: numbered from kind
        const char* movie;
    };
    const Case cases[] = {
        {nullptr, 4, "ikinci_etabi_gecme", 'h', 2, 2, "sedan6.wav", nullptr, "Video\\sedan_orven_L.mpg"},
        {"yes", 4, "ikinci_etabi_gecme", 'h', 0, 0, "salko4.wav", nullptr, "Video\\salko_orven_L.mpg"},
        {"FALSE", 7, "oyun_bitirme", 'f', 1, 1, "demko7ls.wav", "orven7ls.wav", "Video\\demko_orven.mpg"},
        {"False", 4, "ikinci_etabi_gecme", 'h', 1, 2, "demko4ls.wav", nullptr, "Video\\demko_orven.mpg"},
        {"false", 1, "puan_toplayamama", 't', 1, 1, "demko2.wav", nullptr, "Video\\demko_orven.mpg"},
        {"True", 1, "puan_toplayamama", 't', 0, 2, "salko3.wav", nullptr, "Video\\salko_orven_L.mpg"},
    };
    Drive d;
    d.load(1);
    for (const Case& c : cases) {
        set_logo(d.app.vdd, c.logo);
        d.app.rng.seed(seed_for(c.car, c.r1));
        d.app.game_clock = 5;
        const std::string log = d.log_of([&] { d.app.start_cutscene(c.kind, c.folder, c.prefix); });
        const std::string car = c.car_clip;
        const std::string car_name = car.substr(0, 5);
        ASSERT_EQ(d.app.cutscene_clips.size(), 3u) << c.car_clip;
        const auto& [folder1, file1] = d.app.cutscene_clips[0];
        EXPECT_EQ(folder1, std::string("sesler\\") + c.folder);
        ASSERT_EQ(file1.size(), 8u) << file1;
        EXPECT_EQ(file1[0], c.prefix);
        EXPECT_GE(file1.substr(1, 3), "001");
        EXPECT_LE(file1.substr(1, 3), "005");
        EXPECT_EQ(d.app.cutscene_clips[1], (std::pair<std::string, std::string>{"Video\\" + car_name, car}));
        EXPECT_EQ(d.app.cutscene_clips[2].first, "Video\\orven");
        if (c.player_clip) {
            EXPECT_EQ(d.app.cutscene_clips[2].second, c.player_clip);
        } else {
            const std::string& f = d.app.cutscene_clips[2].second;
            const int n = f.size() == 10 ? f[5] - '0' : -1;  // orvenN.wav
            EXPECT_TRUE(n >= c.kind && n <= c.kind + 2) << f;
        }
        EXPECT_NE(log.find(fmt::format("video {} (", c.movie)), std::string::npos) << log;
        EXPECT_TRUE(d.app.movie_playing);
        EXPECT_TRUE(d.app.cutscene);
        EXPECT_DOUBLE_EQ(d.app.speech_until, 5);
    }

    // The same seed gives the same cutscene; a new one replaces the clips.
    set_logo(d.app.vdd, nullptr);
    d.app.rng.seed(99);
    d.app.start_cutscene(1, "puan_toplayamama", 't');
    const Clips first = d.app.cutscene_clips;
    d.app.rng.seed(99);
    d.app.start_cutscene(1, "puan_toplayamama", 't');
    EXPECT_EQ(d.app.cutscene_clips, first);
}

TEST(CutsceneTest, GameUpdatePlaysTheClipsInTurnAndEndsWithTheMovie) {
    Drive d;
    d.load(2);
    d.app.intro_played = true;
    d.app.start_cutscene(4, "ikinci_etabi_gecme", 'h');
    const Clips clips = d.app.cutscene_clips;
    std::string log;
    int frames = 0;
    log = d.log_of([&] {
        for (; frames < 3000 && d.app.cutscene; ++frames) d.run(1);
    });
    EXPECT_FALSE(d.app.cutscene);
    EXPECT_FALSE(d.app.movie_playing);
    EXPECT_GT(frames, 3);
    std::size_t at = 0;
    for (const auto& [folder, file] : clips) {
        at = log.find(fmt::format("speech {}\\{}\n", folder, file), at);
        EXPECT_NE(at, std::string::npos) << folder << "\\" << file << "\n" << log;
    }
}

TEST(CutsceneTest, CutsceneOfMissingFilesEndsAfterFourUpdates) {
    Drive d;
    d.load(1);
    d.app.intro_played = true;
    test::TempDir empty;
    d.app.fs = std::make_unique<GameFs>(empty.path());
    d.app.start_cutscene(1, "puan_toplayamama", 't');
    EXPECT_FALSE(d.app.movie_playing);
    for (int i = 0; i < 3; ++i) {
        d.run(1);
        EXPECT_TRUE(d.app.cutscene) << i;
    }
    d.run(1);
    EXPECT_FALSE(d.app.cutscene);
    EXPECT_TRUE(d.app.cutscene_clips.empty());
}

}  // namespace
}  // namespace kvr
