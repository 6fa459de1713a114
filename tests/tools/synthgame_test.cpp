#include "tools/synthgame/synthgame.h"

#include <gtest/gtest.h>

#include "gamedata/fs.h"
#include "tests/support/test_support.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

TEST(SyntheticGameFolder, IsTheSameEveryTime) {
    test::TempDir a, b;
    const auto first = synth::write_game_folder(a.path());
    const auto second = synth::write_game_folder(b.path());
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        ASSERT_EQ(first[i].name, second[i].name);
        const GameFs ga(a.path()), gb(b.path());
        EXPECT_EQ(read_file(ga.need(first[i].name)), read_file(gb.need(second[i].name))) << first[i].name;
    }
}

TEST(SyntheticGameFolder, TheRunsFixtureHoldsEveryWrittenFile) {
    const GameFs game(test::synthetic_game_dir());
    test::TempDir scratch;
    for (const auto& entry : synth::write_game_folder(scratch.path())) {
        const auto found = game.find(entry.name);
        ASSERT_TRUE(found.has_value()) << entry.name;
        EXPECT_EQ(fs::file_size(*found), entry.size) << entry.name;
    }
}

TEST(SyntheticGameFolder, WritesWaveAndMp3Headers) {
    const GameFs game(test::synthetic_game_dir());
    const auto wav = read_file(game.need("Arabalar\\motor.wav"));
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 12), "WAVE");
    const auto mp3 = read_file(game.need("sesler\\trafik_ses2.mp3"));
    ASSERT_GE(mp3.size(), 4u);
    const bool id3 = mp3[0] == 'I' && mp3[1] == 'D' && mp3[2] == '3';
    const bool frame_sync = mp3[0] == 0xFF && (mp3[1] & 0xE0) == 0xE0;
    EXPECT_TRUE(id3 || frame_sync);
}

}  // namespace
}  // namespace kvr
