/*
 * Checks clip loading, MP3 decoding and playback against a synthetic game folder whose clip
 * lengths and tones are known in advance. The loading tests go from a path through Audio::load to
 * raw PCM bytes, which two helpers turn into a frame count and a frequency to compare with the
 * generator's figures. The decoder is then fed byte vectors directly, including joined, cut and
 * damaged ones. Playback is tried first on an Audio that was never initialised, then on a fixture
 * that opens a device, where sound drains in real time and the tests must poll or sleep. Callers
 * hold the voices while Audio lists them, so both orders of destruction are tried.
 */
#include "app/audio.h"

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include <SDL3/SDL_audio.h>
#include <SDL3/SDL_hints.h>
#include <gtest/gtest.h>

#include "app/mp3.h"
#include "gamedata/fs.h"
#include "tests/support/test_support.h"
#include "tools/synthgame/media.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

GameFs game() { return GameFs(test::synthetic_game_dir()); }

// A frame is one sample for each channel, so the byte count is divided by channels times bytes per
// sample: 8 bytes of 16-bit stereo make 8 / (2 * 2) = 2 frames. A trailing partial frame is
// dropped by the integer division.
std::size_t frames_of(const Audio::Clip& clip) {
    return clip.pcm.size() / (static_cast<std::size_t>(clip.spec.channels) * SDL_AUDIO_BYTESIZE(clip.spec.format));
}

// Sign changes per second of the first channel of 16-bit samples, halved:
// the frequency of a pure tone.
double tone_of(const std::vector<std::uint8_t>& pcm, int channels, int rate) {
    // Two bytes per sample, so stepping by this size stays on the first channel and skips the
    // others.
    const std::size_t frame = 2u * static_cast<std::size_t>(channels);
    const std::size_t n = pcm.size() / frame;
    int changes = 0;
    auto sample = [&](std::size_t i) {
        // The low byte comes first. The cast restores the sign: bytes FF FF combine to 65535,
        // which becomes -1.
        return static_cast<std::int16_t>(pcm[i * frame] | pcm[i * frame + 1] << 8);
    };
    // Starts at 1 because each sample is compared with the one before it. Zero counts as positive,
    // so a wave that touches zero on its way down changes sign once, not twice.
    for (std::size_t i = 1; i < n; ++i) changes += (sample(i - 1) < 0) != (sample(i) < 0);
    // A pure tone changes sign twice per period: 880 changes in one second give 440 Hz. The buffer
    // must hold at least one frame, or the division is 0 / 0 and the result is not a number.
    return changes / 2.0 / (static_cast<double>(n) / rate);
}

TEST(AudioClipTest, EverySpeechClipDecodesToItsExactLengthAndTone) {
    Audio audio;
    const auto clips = synth::speech_clips();
    // Without a minimum count, an empty list would skip the loop and let the test pass with
    // nothing checked.
    ASSERT_GT(clips.size(), 150u);
    for (const auto& want : clips) {
        SCOPED_TRACE(want.name);
        const auto path = game().find(want.name);
        ASSERT_TRUE(path.has_value());
        const Audio::Clip* clip = audio.load(*path);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->spec.format, SDL_AUDIO_S16);
        EXPECT_EQ(clip->spec.channels, 1);
        EXPECT_EQ(clip->spec.freq, synth::kSpeechRate);
        EXPECT_EQ(frames_of(*clip), static_cast<std::size_t>(want.samples));
        EXPECT_NEAR(clip_seconds(*clip), static_cast<double>(want.samples) / synth::kSpeechRate, 1e-9);
        // The margin is needed because whole sign changes are counted: in a half-second clip, one
        // change more or less moves the result by 1 Hz.
        EXPECT_NEAR(tone_of(clip->pcm, 1, clip->spec.freq), want.frequency, 6.0);
    }
}

TEST(AudioClipTest, Mp3MusicDecodesToItsExactLength) {
    Audio audio;
    for (const auto& track : synth::music_tracks()) {
        SCOPED_TRACE(track.name);
        const Audio::Clip* clip = audio.load(game().need(track.name));
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->spec.format, SDL_AUDIO_S16);
        EXPECT_EQ(clip->spec.freq, track.rate);
        EXPECT_EQ(clip->spec.channels, track.channels);
        // The track length is given in seconds, so it is rounded to the nearest whole frame before
        // the exact comparison.
        EXPECT_EQ(frames_of(*clip), static_cast<std::size_t>(std::lround(track.seconds * track.rate)));
        EXPECT_NEAR(tone_of(clip->pcm, track.channels, track.rate), track.frequency, 8.0);
    }
    // The menu music: two seconds of engine and one of noise.
    const Audio::Clip* menu = audio.load(game().need("sesler\\trafik_ses2.mp3"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(frames_of(*menu), 3u * 22050u);
}

TEST(AudioClipTest, ClipsAreCachedByPathAndFailuresAreRememberedQuietly) {
    test::TempDir dir;
    Audio audio;
    const fs::path wav = game().need("sesler\\yaya.wav");
    const Audio::Clip* first = audio.load(wav);
    ASSERT_NE(first, nullptr);
    // The same pointer, not just equal content, shows that the second load came from the cache.
    EXPECT_EQ(audio.load(wav), first);

    const fs::path missing = dir.path() / "yok.wav";
    testing::internal::CaptureStderr();
    EXPECT_EQ(audio.load(missing), nullptr);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("wav load failed: " + missing.string() + ": "), std::string::npos) << log;
    testing::internal::CaptureStderr();
    // The second attempt still returns null but prints nothing, so a file requested again and
    // again does not flood the log.
    EXPECT_EQ(audio.load(missing), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(AudioClipTest, TheExtensionChoosesTheDecoder) {
    test::TempDir dir;
    const auto mp3 = read_file(game().need("playlist\\parca1.mp3"));
    const auto wav = read_file(game().need("sesler\\yaya.wav"));
    struct Case {
        const char* name;
        // A reference, so the two byte vectors above must outlive the table.
        const std::vector<std::uint8_t>& bytes;
        bool decodes;
        const char* warning;
    };
    // The last extension decides, in upper or lower case, and the content is not consulted: WAV
    // bytes named ses.mp3 go to the MP3 decoder and fail, while MP3 bytes ending in .bak go to the
    // WAV loader and fail there.
    const Case cases[] = {
        {"MUZIK.MP3", mp3, true, ""},
        {"muzik.Mp3", mp3, true, ""},
        {"muzik.mp3.bak", mp3, false, "wav load failed: "},
        {"ses.mp3", wav, false, "mp3 decode failed: "},
        {"ses.WAV", wav, true, ""},
    };
    Audio audio;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir.write(c.name, c.bytes);
        testing::internal::CaptureStderr();
        const Audio::Clip* clip = audio.load(path);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(clip != nullptr, c.decodes);
        // An empty warning skips the log check, so the cases that decode make no claim about what
        // is printed.
        if (*c.warning) {
            EXPECT_NE(log.find(c.warning + path.string()), std::string::npos) << log;
        }
    }
}

TEST(AudioClipTest, OnlyRegularFilesAreRead) {
    test::TempDir dir;
    fs::create_directory(dir.path() / "klasor.wav");
    const fs::path fifo = dir.path() / "boru.mp3";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A second FIFO under the other extension, so that both the MP3 and the WAV route are covered.
    const fs::path fifo_wav = dir.path() / "boru.wav";
    ASSERT_EQ(::mkfifo(fifo_wav.c_str(), 0600), 0);
    Audio audio;
    testing::internal::CaptureStderr();
    // A FIFO would block the program forever if it were read.
    EXPECT_EQ(audio.load(dir.path() / "klasor.wav"), nullptr);
    EXPECT_EQ(audio.load(fifo), nullptr);
    EXPECT_EQ(audio.load(fifo_wav), nullptr);
    // The text is discarded, but the capture must still be ended to give standard error back.
    testing::internal::GetCapturedStderr();
}

TEST(AudioClipTest, FromPcmStoresAndReplacesNamedClips) {
    Audio audio;
    // No samples means no clip, even with a valid rate and channel count.
    EXPECT_EQ(audio.from_pcm("film#audio", 44100, 2, {}), nullptr);
    const Audio::Clip* clip = audio.from_pcm("film#audio", 44100, 2, {1, -1, 2, -2});
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->spec.format, SDL_AUDIO_S16);
    EXPECT_EQ(clip->spec.channels, 2);
    EXPECT_EQ(clip->spec.freq, 44100);
    EXPECT_EQ(clip->pcm.size(), 8u);
    // Reusing the name refills the existing Clip object, so a pointer handed out earlier stays
    // valid and shows the new sound: two 16-bit samples, 4 bytes, where there were 8.
    const Audio::Clip* again = audio.from_pcm("film#audio", 22050, 1, {7, 8});
    EXPECT_EQ(again, clip);
    EXPECT_EQ(clip->spec.freq, 22050);
    EXPECT_EQ(clip->pcm.size(), 4u);
}

// MP3 decoding on its own, through the bytes of the generated files.
TEST(Mp3DecodeTest, FormatChangeMidStreamIsConvertedToTheFirstFormat) {
    // 22050 Hz mono followed by 44100 Hz stereo.
    auto bytes = read_file(game().need("playlist\\parca1.mp3"));
    const auto second = read_file(game().need("playlist\\parca2.mp3"));
    bytes.insert(bytes.end(), second.begin(), second.end());
    const Mp3Pcm pcm = decode_mp3(bytes);
    EXPECT_EQ(pcm.rate, 22050);
    EXPECT_EQ(pcm.channels, 1);
    // Mono 16-bit, so two bytes per frame. The upper bound catches a missing conversion: one
    // second of 44100 Hz stereo is 88200 samples, which would count as four seconds at 22050 Hz
    // mono.
    const double seconds = static_cast<double>(pcm.bytes.size() / 2) / 22050.0;
    EXPECT_GT(seconds, 1.9);
    EXPECT_LT(seconds, 2.2);

    // And the other way round: the mono part is spread over both channels.
    auto reverse = second;
    const auto first = read_file(game().need("playlist\\parca1.mp3"));
    reverse.insert(reverse.end(), first.begin(), first.end());
    const Mp3Pcm back = decode_mp3(reverse);
    EXPECT_EQ(back.rate, 44100);
    EXPECT_EQ(back.channels, 2);
    EXPECT_EQ(back.bytes.size() % 4, 0u);
    // The lower bound catches the opposite mistake: one second of 22050 Hz mono left unconverted
    // would count as only a quarter of a second here.
    EXPECT_GT(static_cast<double>(back.bytes.size() / 4) / 44100.0, 1.9);
}

TEST(Mp3DecodeTest, DamagedFilesGiveAShorterClipOrNone) {
    const auto whole = read_file(game().need("sesler\\trafik_ses2.mp3"));
    const std::size_t full = decode_mp3(whole).bytes.size();
    // Three seconds of 22050 Hz mono at two bytes a sample, 132300 bytes, the yardstick for the
    // cases below.
    ASSERT_EQ(full, 3u * 22050u * 2u);
    struct Case {
        std::string what;
        std::vector<std::uint8_t> bytes;
    };
    // The order matters, because the last check of this test picks "the first half" by its index,
    // 5. The tag is given with an explicit length of 10, since a plain C string would end at its
    // first zero byte.
    std::vector<Case> cases{{"empty", {}},
                            {"an ID3 tag alone", test::bytes_of(std::string_view("ID3\x03\0\0\0\0\0\0", 10))},
                            {"text", test::bytes_of("bu bir ses dosyasi degil")},
                            {"a WAV file", read_file(game().need("sesler\\yaya.wav"))},
                            {"the first 300 bytes", {whole.begin(), whole.begin() + 300}},
                            {"the first half", {whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2)}}};
    for (const std::size_t step : {std::size_t{13}, std::size_t{401}}) {
        auto damaged = whole;
        // XOR with a nonzero value is certain to change each byte it hits. With step 13 those are
        // bytes 200, 213, 226 and so on; the first 200 bytes stay intact.
        for (std::size_t i = 200; i < damaged.size(); i += step) damaged[i] ^= 0xA5;
        cases.push_back({"damaged every " + std::to_string(step), damaged});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Mp3Pcm pcm = decode_mp3(c.bytes);
        // The limit is 4608 bytes above the full size, so damaged input may decode to slightly
        // more than the whole file but cannot grow without bound.
        EXPECT_LT(pcm.bytes.size(), full + 2 * 1152 * 2);
        // An empty result is a valid answer for damaged input, and its channel count is then not
        // checked.
        if (pcm.bytes.empty()) continue;
        EXPECT_TRUE(pcm.channels == 1 || pcm.channels == 2);
        EXPECT_EQ(pcm.bytes.size() % (2u * static_cast<std::size_t>(pcm.channels)), 0u);
    }
    EXPECT_TRUE(decode_mp3({}).bytes.empty());
    // Stricter than the loop, which leaves slack: half a file must give less sound than the whole.
    EXPECT_LT(decode_mp3(cases[5].bytes).bytes.size(), full);
}

TEST(Mp3DecodeTest, AnMp3ThatDecodesToNothingLoadsAsNoClip) {
    test::TempDir dir;
    const fs::path path = dir.write("bos.mp3", std::string_view("ID3\x03\0\0\0\0\0\0", 10));
    Audio audio;
    testing::internal::CaptureStderr();
    EXPECT_EQ(audio.load(path), nullptr);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("mp3 decode failed: " + path.string()), std::string::npos) << log;
}

// Without a device: nothing sounds and nothing fails.
TEST(AudioOffTest, EveryOperationIsSafeWithoutADevice) {
    // init is not called, so there is no device, yet loading and decoding still work.
    Audio audio;
    const Audio::Clip* clip = audio.load(game().need("sesler\\yaya.wav"));
    ASSERT_NE(clip, nullptr);
    audio.play(clip, 1);
    audio.play(nullptr, 1);
    auto looping = audio.loop(clip, 0.5f);
    auto once = audio.start(clip, 1);
    auto none = audio.loop(nullptr, 1);
    // Even the voice made from a null clip is a real object, so callers can use the result without
    // a null check.
    for (auto* v : {looping.get(), once.get(), none.get()}) {
        EXPECT_FALSE(v->playing());
        v->set_gain(0.3f);
        v->set_pitch(2);
        v->stop();
    }
    audio.update();
    audio.set_master(0.5f);
    EXPECT_TRUE(audio.one_shots.empty());
    EXPECT_TRUE(audio.voices.empty());
    audio.shutdown();
}

// Through SDL's dummy output, which consumes samples in real time.
class AudioDeviceTest : public testing::Test {
protected:
    void SetUp() override {
        // Must come before init, because SDL reads the driver hint when its audio subsystem
        // starts.
        SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy");
        ASSERT_TRUE(audio.init());
        ASSERT_NE(audio.device, 0u);
    }

    // Counts bytes, not samples. The -1 tells a voice without a stream apart from one whose stream
    // is merely empty.
    static int queued(const Audio::Voice& v) { return v.stream ? SDL_GetAudioStreamQueued(v.stream) : -1; }

    // Waits up to two seconds for a condition.
    template <typename F>
    static bool eventually(F done) {
        for (int i = 0; i < 200; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // One last look, for a condition that came true during the final sleep.
        return done();
    }

    Audio audio;
};

TEST_F(AudioDeviceTest, VoicesStartLoopAndStop) {
    const Audio::Clip* clip = audio.load(game().need("sesler\\yaya.wav"));
    ASSERT_NE(clip, nullptr);
    auto looping = audio.loop(clip, 0.5f);
    auto once = audio.start(clip, 1);
    EXPECT_TRUE(looping->playing());
    EXPECT_TRUE(once->playing());
    // Each holds the clip's sound (a started voice exactly one copy).
    EXPECT_GE(queued(*looping), static_cast<int>(clip->pcm.size()) - 4096);
    // The device may already have taken some samples, so the exact count is unknown. More than one
    // clip's bytes would mean the sound was queued twice.
    EXPECT_GT(queued(*once), 0);
    EXPECT_LE(queued(*once), static_cast<int>(clip->pcm.size()));
    EXPECT_EQ(audio.voices.size(), 2u);
    EXPECT_EQ(SDL_GetAudioStreamGain(looping->stream), 0.5f);

    // The started voice runs out; the looping one is kept fed.
    EXPECT_TRUE(eventually([&] { return !once->playing(); }));
    // About half a second of game frames, with update called in each one as the means of refilling
    // the loop.
    for (int frame = 0; frame < 30; ++frame) {
        audio.update();
        EXPECT_GT(queued(*looping), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    EXPECT_TRUE(looping->playing());
    looping->stop();
    EXPECT_FALSE(looping->playing());
    // Stopping gives up the stream, but the voice stays in the list until it is destroyed, so the
    // next update has to cope with a listed voice that has no stream.
    EXPECT_EQ(looping->stream, nullptr);
    audio.update();
    // A destroyed voice leaves the list.
    once.reset();
    EXPECT_EQ(audio.voices.size(), 1u);
    looping.reset();
    EXPECT_TRUE(audio.voices.empty());
}

TEST_F(AudioDeviceTest, ALoopingClipShorterThanAFrameNeverRunsDry) {
    // Four samples: far less than one frame's worth.
    const Audio::Clip* tiny = audio.from_pcm("tiny", 44100, 1, {1000, -1000, 1000, -1000});
    ASSERT_NE(tiny, nullptr);
    auto voice = audio.loop(tiny, 1);
    for (int frame = 0; frame < 20; ++frame) {
        SCOPED_TRACE(frame);
        // In 30 ms the device can use about 1323 samples, so one copy of a four-sample clip per
        // update would never keep up.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        // The stream's lock keeps the device from taking samples between the
        // update and the count, however late this thread runs on a busy
        // machine: a quarter of a second is queued at every update, fed in
        // one go.
        ASSERT_TRUE(SDL_LockAudioStream(voice->stream));
        // SDL lets the thread that holds a stream's lock take it again, so update can feed the
        // stream while the test holds it.
        audio.update();
        const int now = queued(*voice);
        SDL_UnlockAudioStream(voice->stream);
        // A quarter of a second of mono 16-bit sound is 22050 bytes. The bound below, one full
        // second or 88200 bytes, shows that repeated updates do not pile up sound.
        EXPECT_GE(now, 44100 / 4 * 2);
        EXPECT_LT(now, 44100 * 2);
    }
}

TEST_F(AudioDeviceTest, PitchIsClampedAndGainIsSet) {
    const Audio::Clip* clip = audio.load(game().need("Arabalar\\motor.wav"));
    auto voice = audio.loop(clip, 0);
    struct Case {
        float asked, ratio;
    };
    // Ratios are held between 0.05 and 8: 0 and -3 rise to 0.05, 100 drops to 8, and 1.5 passes
    // unchanged.
    for (const Case c : {Case{0, 0.05f}, Case{100, 8}, Case{1.5f, 1.5f}, Case{-3, 0.05f}}) {
        voice->set_pitch(c.asked);
        EXPECT_FLOAT_EQ(SDL_GetAudioStreamFrequencyRatio(voice->stream), c.ratio) << c.asked;
    }
    voice->set_gain(0.25f);
    EXPECT_FLOAT_EQ(SDL_GetAudioStreamGain(voice->stream), 0.25f);
    // Master volume is read back from the device, whereas a voice's gain sits on its own stream.
    audio.set_master(0.5f);
    EXPECT_FLOAT_EQ(SDL_GetAudioDeviceGain(audio.device), 0.5f);
}

TEST_F(AudioDeviceTest, OneShotsAreReleasedOnceDrained) {
    // 11025 samples at 44100 Hz last a quarter of a second: long enough to be seen queued, short
    // enough to drain within the wait.
    const Audio::Clip* clip = audio.from_pcm("kisa", 44100, 1, std::vector<std::int16_t>(11025, 500));
    audio.play(clip, 1);
    EXPECT_GT(SDL_GetAudioStreamQueued(audio.one_shots.at(0)), 0);
    audio.play(clip, 1);
    EXPECT_EQ(audio.one_shots.size(), 2u);
    // Polling only reads the queues, so the drained streams stay in the list until the next play
    // call.
    ASSERT_TRUE(eventually([&] {
        for (SDL_AudioStream* s : audio.one_shots)
            if (SDL_GetAudioStreamQueued(s) > 0) return false;
        return true;
    }));
    // The next one-shot sweeps the drained ones away.
    audio.play(clip, 1);
    // Two drained streams removed and one added leaves a single entry.
    EXPECT_EQ(audio.one_shots.size(), 1u);
}

TEST_F(AudioDeviceTest, ShutdownSilencesVoicesThatStaySafeToDestroy) {
    const Audio::Clip* clip = audio.load(game().need("sesler\\Su.wav"));
    auto looping = audio.loop(clip, 1);
    auto once = audio.start(clip, 1);
    audio.play(clip, 1);
    audio.shutdown();
    EXPECT_EQ(audio.device, 0u);
    EXPECT_TRUE(audio.one_shots.empty());
    // The list is emptied although the test still holds both voices, which are now detached.
    EXPECT_TRUE(audio.voices.empty());
    EXPECT_FALSE(looping->playing());
    EXPECT_FALSE(once->playing());
    // Clips stay decoded, and the Audio works on without a device.
    EXPECT_EQ(audio.load(game().need("sesler\\Su.wav")), clip);
    audio.update();
    // Destroying the voices after the shutdown is the point here: their streams and list entries
    // are already gone.
    looping.reset();
    once.reset();
}

TEST_F(AudioDeviceTest, VoicesMayOutliveTheAudio) {
    // Held by pointer so that it can be destroyed before its voices. The fixture's own Audio is
    // open at the same time, so two exist side by side.
    auto other = std::make_unique<Audio>();
    ASSERT_TRUE(other->init());
    const Audio::Clip* clip = other->load(game().need("sesler\\DingDing.wav"));
    auto looping = other->loop(clip, 1);
    auto once = other->start(clip, 1);
    EXPECT_TRUE(looping->playing());
    // Destroyed without a shutdown: it shuts down itself.
    other.reset();
    // Asked of voices whose Audio no longer exists, so the answer must not depend on reaching it.
    // The clip came from that Audio too and is not used after this point.
    EXPECT_FALSE(looping->playing());
    EXPECT_FALSE(once->playing());
    looping.reset();
    once.reset();
}

}  // namespace
}  // namespace kvr
