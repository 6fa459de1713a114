/*
 * Checks that the generated QV.vdd, SoruBank.dat and UserData.dat can be read by the engine's own
 * readers and hold what those readers look up. Each test finds its file through the fixture's
 * GameFs and examines either the raw text or the parsed result. Question counts and vehicle
 * folders are taken from the generator's constants in synth, so the tests follow the generator
 * when those change. The tests only read, so they can run in any order.
 */
#include "tools/synthgame/config_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "gamedata/fs.h"
#include "gamedata/sorubank.h"
#include "gamedata/userdata.h"
#include "gamedata/vdd.h"
#include "tests/support/test_support.h"

namespace kvr {
namespace {

// GoogleTest builds a new fixture for each test, so each gets its own GameFs, all over the same
// synthetic folder.
class SyntheticConfig : public ::testing::Test {
protected:
    const GameFs game{test::synthetic_game_dir()};
};

TEST_F(SyntheticConfig, QvVddIsWindows1254WithTabsAndCrLf) {
    const std::string text = read_text(game.need("QV.vdd"));
    // An empty text must stop the test here: size() - 2 would wrap around below and substr would
    // throw.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    // Only line feeds are looked at: each must follow a carriage return. A carriage return on its
    // own is not reported.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            EXPECT_EQ(text[i - 1], '\r') << "line end at " << i;
        }
    }
    // The key must sit two tabs deep at the start of a line; indentation with spaces would not
    // match.
    EXPECT_NE(text.find("\n\t\tRadius="), std::string::npos);
    // Turkish letters are single code-page bytes, not UTF-8.
    EXPECT_NE(text.find("Ad=Minno\xFE"), std::string::npos);
    // 0xFE is the letter ş in Windows-1254, while C5 9F is the same letter in UTF-8. A file saved
    // as UTF-8 fails both checks.
    EXPECT_EQ(text.find("\xC5\x9F"), std::string::npos);
}

// Keys are paths whose parts are joined by '-': "Arabalar-CiftTeker-Ad" goes down from Arabalar to
// CiftTeker to Ad.
TEST_F(SyntheticConfig, QvVddHoldsEveryKeyTheEngineReads) {
    const VddNode root = parse_vdd(read_text(game.need("QV.vdd")));
    const char* numeric_keys[] = {"Radius",      "WheelPosA_X", "WheelPosA_Y", "WheelPosA_Z", "WheelPosC_X",
                                  "WheelPosC_Y", "WheelPosC_Z", "Boy",         "En",          "Yukseklik",
                                  "BodyPosY",    "kfarx",       "kfary",       "kfarz",       "k1farx",
                                  "k1fary",      "k1farz",      "sfarx",       "sfary",       "sfarz",
                                  "s1farx",      "s1fary",      "s1farz"};
    for (const char* folder : synth::kVehicleFolders) {
        const std::string prefix = std::string("Arabalar-") + folder + "-";
        for (const char* key : numeric_keys) {
            const auto v = root.number(prefix + key);
            // Must be an ASSERT, because the next line dereferences the optional. The first
            // missing key ends the whole test and is printed with its full path.
            ASSERT_TRUE(v.has_value()) << prefix + key;
            EXPECT_TRUE(std::isfinite(*v)) << prefix + key;
        }
        // Dereferenced without a check, since the loop above has already asserted Radius for this
        // folder.
        EXPECT_GT(*root.number(prefix + "Radius"), 0.1) << folder;
        const VddNode* colours = root.at(prefix + "Renkler");
        ASSERT_NE(colours, nullptr) << folder;
        EXPECT_FALSE(colours->children.empty()) << folder;
        for (const VddNode& c : colours->children) {
            // Two semicolons mean three fields in each colour value.
            EXPECT_EQ(std::count(c.value.begin(), c.value.end(), ';'), 2) << folder << " " << c.value;
        }
    }
    for (int g = 1; g <= 3; ++g) {
        const VddNode* colours = root.at("Insanlar-" + std::to_string(g) + "-Renkler");
        ASSERT_NE(colours, nullptr) << g;
        EXPECT_FALSE(colours->children.empty()) << g;
    }
    for (int n = 1; n <= 4; ++n) {
        const auto points = root.number("Ayarlar-Harita" + std::to_string(n) + "Puan");
        const auto seconds = root.number("Ayarlar-Harita" + std::to_string(n) + "Sure");
        ASSERT_TRUE(points && seconds) << n;
        EXPECT_GT(*points, 0) << n;
        EXPECT_GT(*seconds, 60) << n;
    }
    EXPECT_EQ(root.text("Logo", ""), "True");
    // The file stores Ç as one code-page byte, yet the parsed tree returns it as the UTF-8 pair C3
    // 87, so the conversion lies between read_text and text().
    EXPECT_EQ(root.text("Arabalar-CiftTeker-Ad", ""), "\xC3\x87" "ift Teker");
}

TEST_F(SyntheticConfig, QuestionBankStartsWithLicenceQuestionsThenSigns) {
    const auto bank = parse_sorubank(read_file(game.need("Data\\SoruBank.dat")));
    ASSERT_GE(bank.size(), 150u);
    // Length of the unbroken run of "Ehliyet" questions at the front. It is the offset at which
    // the sign questions begin.
    std::size_t leading = 0;
    while (leading < bank.size() && bank[leading].category == "Ehliyet") ++leading;
    EXPECT_GE(leading, 20u);
    EXPECT_EQ(leading, static_cast<std::size_t>(synth::kLicenceQuestions));
    for (std::size_t i = 0; i < bank.size(); ++i) {
        const Question& q = bank[i];
        // Needed beside the '?' check: for an empty text find() gives npos and size() - 1 wraps to
        // the same value, so that check alone would pass.
        EXPECT_FALSE(q.text.empty()) << i;
        // Every letter has its code-page byte: the only '?' ends the question.
        EXPECT_EQ(q.text.find('?'), q.text.size() - 1) << q.text;
        for (const auto& a : q.answers) {
            EXPECT_FALSE(a.empty()) << i;
            EXPECT_EQ(a.find('?'), std::string::npos) << a;
        }
        EXPECT_NE(q.answers[0], q.answers[1]) << i;
        EXPECT_NE(q.answers[0], q.answers[2]) << i;
        // No licence question may turn up after the leading run, so the category forms a single
        // block.
        if (i >= leading) {
            EXPECT_NE(q.category, "Ehliyet") << i;
        }
    }
    std::set<std::string> licence_texts;
    // insert().second is false for a text already in the set, so a repeated licence question is
    // reported by its text.
    for (std::size_t i = 0; i < leading; ++i) EXPECT_TRUE(licence_texts.insert(bank[i].text).second) << bank[i].text;
    // Sign picture n asks the question numbered licence count + n.
    for (int n = 1; n <= synth::kSignQuestions; ++n) {
        // For n = 1 this is bank[leading], whose number must be leading + 1: numbers count from 1
        // while the index counts from 0.
        const Question& q = bank[leading + static_cast<std::size_t>(n) - 1];
        EXPECT_EQ(q.number, static_cast<std::int32_t>(leading) + n);
        EXPECT_GE(q.extra, 1);
    }
}

TEST_F(SyntheticConfig, UserDataReadsBackByteForByte) {
    const auto bytes = read_file(game.need("Data\\UserData.dat"));
    const auto profiles = parse_profiles(bytes);
    ASSERT_FALSE(profiles.empty());
    // Comparing the whole file also covers bytes that no accessor below looks at.
    EXPECT_EQ(serialize_profiles(profiles), bytes);
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        const Profile& p = profiles[i];
        EXPECT_EQ(p.id(), static_cast<std::int32_t>(i + 1));
        EXPECT_FALSE(p.name().empty());
        // The stored key must be the one score_key computes from the stored score; changing one
        // without the other breaks the pair.
        EXPECT_EQ(p.key(), score_key(p.score()));
        EXPECT_GE(p.unlocked(), 1);
    }
    // The literal is split because 'e' is a hex digit and would otherwise be read as part of the
    // \x9F escape.
    EXPECT_EQ(profiles[0].name(), "Ay\xC5\x9F" "e");
}

}  // namespace
}  // namespace kvr
