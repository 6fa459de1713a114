/*
 * Tests the generator of the synthetic game folder, from its command line down to the bytes it
 * writes. The command tests check argument parsing and the report text on values in memory. The
 * folder tests either write fresh copies into temporary folders or read the shared test folder.
 * Fresh copies are compared with each other byte by byte and with the shared folder by name and
 * size, so the generator's output must not vary between runs. The remaining tests look at the
 * leading bytes of sounds and movies and at the playlist text.
 */
#include "tools/synthgame/synthgame.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "gamedata/fs.h"
#include "tests/support/test_support.h"
#include "tools/synthgame/command_line.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

TEST(SyntheticGameCommand, TakesOneFolderAndTheVerboseSwitch) {
    using Args = std::vector<std::string_view>;
    // The verbose field is compared only in rows where taken is true, and each of those rows must
    // give the folder "out".
    struct Case {
        Args args;
        bool taken;
        bool verbose;
    } cases[] = {
        {{"out"}, true, false},
        {{"--verbose", "out"}, true, true},
        {{"out", "--verbose"}, true, true},
        {{}, false, false},
        {{"--verbose"}, false, false},
        {{"out", "other"}, false, false},
        {{"-v", "out"}, false, false},
        {{"--help"}, false, false},
        {{""}, false, false},
    };
    for (const Case& c : cases) {
        const auto command = synth::parse_synth_command(c.args);
        // The joined arguments identify the table row in a failure message.
        std::string line;
        for (const auto a : c.args) line += std::string(a) + " ";
        ASSERT_EQ(command.has_value(), c.taken) << line;
        if (command) {
            EXPECT_EQ(command->folder, fs::path("out")) << line;
            EXPECT_EQ(command->verbose, c.verbose) << line;
        }
    }
}

TEST(SyntheticGameCommand, SaysOneLineUnlessVerbose) {
    // The two sizes add up to the 1234 bytes in the summary. In the verbose report each size is
    // right-aligned to ten columns, and the file lines come before the summary.
    const std::vector<synth::FolderWriter::Entry> written{{"QV.vdd", 1200}, {"Data\\SoruBank.dat", 34}};
    const std::string summary =
        "synthetic game folder v" + std::to_string(synth::kSynthVersion) + ": 2 files, 1234 bytes in out\n";
    EXPECT_EQ(synth::written_report(written, "out", false), summary);
    EXPECT_EQ(synth::written_report(written, "out", true), "      1200  QV.vdd\n        34  Data\\SoruBank.dat\n" + summary);
}

TEST(SyntheticGameFolder, IsTheSameEveryTime) {
    test::TempDir a, b;
    const auto first = synth::write_game_folder(a.path());
    const auto second = synth::write_game_folder(b.path());
    ASSERT_EQ(first.size(), second.size());
    // Entries are compared by position, so the order of writing must repeat as well as the names
    // and contents. The size assertion above keeps second[i] in range.
    for (std::size_t i = 0; i < first.size(); ++i) {
        ASSERT_EQ(first[i].name, second[i].name);
        const GameFs ga(a.path()), gb(b.path());
        EXPECT_EQ(read_file(ga.need(first[i].name)), read_file(gb.need(second[i].name))) << first[i].name;
    }
}

// Only names and sizes are compared here, and only in one direction: an extra file in the shared
// folder goes unnoticed.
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
    // A plain PCM wave header takes 44 bytes. "RIFF" stands at byte 0, a four-byte length follows,
    // and "WAVE" starts at byte 8.
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 12), "WAVE");
    const auto mp3 = read_file(game.need("sesler\\trafik_ses2.mp3"));
    ASSERT_GE(mp3.size(), 4u);
    const bool id3 = mp3[0] == 'I' && mp3[1] == 'D' && mp3[2] == '3';
    // An MPEG audio frame starts with eleven set bits: 0xFF, then the top three bits of the next
    // byte, so 0xFB passes because 0xFB & 0xE0 is 0xE0.
    const bool frame_sync = mp3[0] == 0xFF && (mp3[1] & 0xE0) == 0xE0;
    EXPECT_TRUE(id3 || frame_sync);
}

// Every sound, music file and movie the game plays by a fixed name, in its
// format (the speech clips are checked, decoded, by the sound tests).
TEST(SyntheticGameFolder, HoldsTheGamesSoundsAndMovies) {
    const GameFs game(test::synthetic_game_dir());
    // The size is checked first, so std::equal cannot read past the end. The cast matters where
    // char is signed: 0xBA would otherwise be -70 and never equal the byte 186.
    const auto starts_with = [](const std::vector<std::uint8_t>& b, std::string_view head, std::size_t at = 0) {
        return b.size() >= at + head.size() &&
               std::equal(head.begin(), head.end(), b.begin() + static_cast<long>(at),
                          [](char c, std::uint8_t u) { return static_cast<std::uint8_t>(c) == u; });
    };
    std::vector<std::string> wavs{"Arabalar\\ambulans.wav", "Arabalar\\polis.wav", "sesler\\Tren.wav",
                                  "sesler\\DingDing.wav",   "sesler\\Su.wav",      "sesler\\yaya.wav"};
    for (int n = 1; n <= 12; ++n) wavs.push_back("sesler\\crash" + std::to_string(n) + ".wav");
    for (const auto& name : wavs) {
        const auto b = read_file(game.need(name));
        EXPECT_TRUE(starts_with(b, "RIFF") && starts_with(b, "WAVE", 8)) << name;
    }
    for (const char* name : {"playlist\\parca1.mp3", "playlist\\parca2.mp3"}) {
        const auto b = read_file(game.need(name));
        // A leading ID3 tag is not accepted for these tracks; the frame sync must come first.
        EXPECT_TRUE(b.size() > 2 && b[0] == 0xFF && (b[1] & 0xE0) == 0xE0) << name;
    }
    const auto avi = read_file(game.need("Video\\lapsu.avi"));
    EXPECT_TRUE(starts_with(avi, "RIFF") && starts_with(avi, "AVI ", 8));
    for (const char* car : {"salko", "demko", "sedan"})
        for (const char* tail : {"_orven_L.mpg", "_orven.mpg"}) {
            const auto b = read_file(game.need(std::string("Video\\") + car + tail));
            // The length 4 must be given, because the literal starts with zero bytes and would
            // otherwise count as empty. The bytes 00 00 01 BA are the MPEG pack start code.
            EXPECT_TRUE(starts_with(b, std::string_view("\0\0\1\xBA", 4))) << car << tail;
        }
    // The game's playlist names its tracks by an installed game's path and
    // by a game-relative name.
    EXPECT_EQ(read_text(game.need("playlist.m3u")),
              "#EXTM3U\r\nC:\\Program Files\\Velmora Kavrel\\playlist\\parca1.mp3\r\nplaylist\\parca2.mp3\r\n");
}

}  // namespace
}  // namespace kvr
