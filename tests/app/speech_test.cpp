#include "app/speech.h"

#include <cstring>
#include <map>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "gamedata/fs.h"
#include "tests/support/test_support.h"
#include "tools/synthgame/media.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

// A canonical 44-byte WAV header claiming a byte rate, followed by `data`
// bytes of samples.
std::vector<std::uint8_t> wav_with_rate(std::uint32_t byte_rate, std::size_t data, std::uint32_t freq = 0) {
    std::vector<std::uint8_t> b(44 + data, 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    auto put16 = [&](std::size_t at, std::uint16_t v) {
        b[at] = static_cast<std::uint8_t>(v);
        b[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    std::memcpy(b.data(), "RIFF", 4);
    put32(4, static_cast<std::uint32_t>(36 + data));
    std::memcpy(b.data() + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, 1);
    put32(24, freq);
    put32(28, byte_rate);
    put16(32, 2);
    put16(34, 16);
    std::memcpy(b.data() + 36, "data", 4);
    put32(40, static_cast<std::uint32_t>(data));
    return b;
}

TEST(SpeechLengthTest, HeaderLengthIsSizeLess44OverTheByteRate) {
    struct Case {
        std::size_t size;
        std::uint32_t byte_rate;
        double seconds;
    };
    for (const Case c : {Case{43, 100, 0}, Case{44, 100, 0}, Case{144, 100, 1}, Case{44 + 22050, 44100, 0.5},
                         Case{1044, 0, 0}}) {
        auto bytes = wav_with_rate(c.byte_rate, c.size >= 44 ? c.size - 44 : 0);
        bytes.resize(c.size);
        EXPECT_DOUBLE_EQ(wav_header_seconds(bytes), c.seconds) << c.size << " bytes at " << c.byte_rate;
    }
}

TEST(SpeechLengthTest, DecodedClipGivesItsPlayLength) {
    Audio audio;
    const GameFs game(test::synthetic_game_dir());
    for (const auto& clip : synth::speech_clips()) {
        const fs::path path = game.need(clip.name);
        EXPECT_DOUBLE_EQ(speech_seconds(audio.load(path), path), static_cast<double>(clip.samples) / synth::kSpeechRate)
            << clip.name;
    }
}

TEST(SpeechLengthTest, UndecodableFileFallsBackToItsHeader) {
    test::TempDir dir;
    // No "fmt " chunk that SDL accepts (format tag 0), but a byte rate.
    auto bytes = wav_with_rate(1000, 2500, 8000);
    bytes[20] = 0;
    const fs::path path = dir.write("bozuk.wav", bytes);
    Audio audio;
    testing::internal::CaptureStderr();
    const Audio::Clip* clip = audio.load(path);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(clip, nullptr);
    EXPECT_DOUBLE_EQ(speech_seconds(clip, path), 2.5);
    EXPECT_EQ(speech_seconds(nullptr, dir.path() / "yok.wav"), 0.0);
    EXPECT_EQ(speech_seconds(nullptr, dir.write("kisa.wav", std::string(43, 'x'))), 0.0);
}

// A damaged file must not hold the game in a speech for hours.
TEST(SpeechLengthTest, LengthIsCapped) {
    test::TempDir dir;
    // Undecodable, with a byte rate of 1: 100000 s by the header.
    auto header_only = wav_with_rate(1, 100000);
    header_only[20] = 0;
    EXPECT_EQ(speech_seconds(nullptr, dir.write("yavas.wav", header_only)), kMaxSpeechSeconds);
    // Decodable at 1 Hz: the clip itself claims 50000 s.
    const fs::path slow = dir.write("1hz.wav", wav_with_rate(2, 100000, 1));
    Audio audio;
    testing::internal::CaptureStderr();
    const Audio::Clip* clip = audio.load(slow);
    testing::internal::GetCapturedStderr();
    ASSERT_NE(clip, nullptr);
    EXPECT_GT(clip_seconds(*clip), kMaxSpeechSeconds);
    EXPECT_EQ(speech_seconds(clip, slow), kMaxSpeechSeconds);
}

TEST(SpeechFileTest, NamesAreTheLetterAndThreeDigits) {
    EXPECT_EQ(speech_file_name('d', 7), "d007.wav");
    EXPECT_EQ(speech_file_name('y', 30), "y030.wav");
    EXPECT_EQ(speech_file_name('b', 123), "b123.wav");
}

TEST(SpeechFileTest, RandomClipsFollowTheSeedOneDrawEach) {
    std::mt19937 a(1), b(1);
    std::vector<std::string> first, second;
    for (int i = 0; i < 50; ++i) first.push_back(random_speech_file(a, 'y', 30));
    for (int i = 0; i < 50; ++i) second.push_back(random_speech_file(b, 'y', 30));
    EXPECT_EQ(first, second);
    // Every one of them is a clip of the game's correction folder, and
    // across the draws more than a few of them come up.
    const GameFs game(test::synthetic_game_dir());
    std::set<std::string> distinct(first.begin(), first.end());
    for (const auto& name : distinct) EXPECT_TRUE(game.find("sesler\\yanlis\\" + name).has_value()) << name;
    EXPECT_GT(distinct.size(), 15u);
    // One draw of the generator per clip: the next value matches a
    // generator advanced by one uniform draw per clip.
    std::mt19937 c(1), d(1);
    for (int i = 0; i < 5; ++i) {
        random_speech_file(c, 'd', 30);
        std::uniform_int_distribution<int>(1, 30)(d);
    }
    EXPECT_EQ(c(), d());
    // A count of 1 always gives the first clip; a count below 1 counts as 1.
    EXPECT_EQ(random_speech_file(c, 'b', 1), "b001.wav");
    EXPECT_EQ(random_speech_file(c, 'b', 0), "b001.wav");
}

// With sound off (no device), as with --mute: the length is still the
// clip's, and the log names the clip.
TEST(PlaySpeechTest, GivesTheClipsLengthAndLogsIt) {
    Audio audio;
    const GameFs game(test::synthetic_game_dir());
    const auto clips = synth::speech_clips();
    ASSERT_EQ(clips.front().name, "sesler\\giris\\giris001.wav");
    testing::internal::CaptureStderr();
    // Letter case is ignored, as the game's own names need.
    const double seconds = play_speech(audio, game, "SESLER\\Giris", "GIRIS001.wav");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_DOUBLE_EQ(seconds, static_cast<double>(clips.front().samples) / synth::kSpeechRate);
    EXPECT_NE(log.find("info  speech SESLER\\Giris\\GIRIS001.wav"), std::string::npos) << log;
}

TEST(PlaySpeechTest, MissingClipGivesZeroWithoutALogLine) {
    Audio audio;
    const GameFs game(test::synthetic_game_dir());
    testing::internal::CaptureStderr();
    EXPECT_EQ(play_speech(audio, game, "sesler\\levha", "c999.wav"), 0.0);
    EXPECT_EQ(play_speech(audio, game, "sesler\\yok", "y001.wav"), 0.0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(PlaySpeechTest, RandomSpeechPlaysTheClipTheSeedDraws) {
    Audio audio;
    const GameFs game(test::synthetic_game_dir());
    std::map<std::string, int> samples;
    for (const auto& clip : synth::speech_clips()) samples[clip.name] = clip.samples;
    struct Case {
        const char* folder;
        char letter;
        int count;
    };
    for (const Case c : {Case{"dogru", 'd', 30}, Case{"yanlis", 'y', 30}, Case{"bilmistin", 'b', 5},
                         Case{"ilk_etabi_gecme", 'i', 5}}) {
        std::mt19937 rng(7), same(7);
        for (int i = 0; i < 4; ++i) {
            const std::string name = std::string("sesler\\") + c.folder + "\\" + random_speech_file(same, c.letter, c.count);
            ASSERT_EQ(samples.count(name), 1u) << name;
            testing::internal::CaptureStderr();
            const double seconds = play_random_speech(audio, game, rng, c.folder, c.letter, c.count);
            testing::internal::GetCapturedStderr();
            EXPECT_DOUBLE_EQ(seconds, static_cast<double>(samples[name]) / synth::kSpeechRate) << name;
        }
    }
}

}  // namespace
}  // namespace kvr
