// The game program's sound output: sound effects, speech, music, engine and
// world sounds and movie sound tracks, all on one SDL playback device. Sound
// files are decoded once, whole, into clips cached by path; a clip plays
// either fire-and-forget or as a voice its owner can change and stop.
// Without a device (muted, or none available) every operation is safe and
// silent, and clips are still decoded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <SDL3/SDL_audio.h>

namespace kvr {

class Audio {
public:
    struct Clip {
        SDL_AudioSpec spec{};
        // Interleaved samples in `spec`'s format; empty means no sound (how
        // a failed decode is remembered).
        std::vector<std::uint8_t> pcm;
    };

    // A sound its owner controls. Destroying it stops it; it may outlive the
    // Audio that made it.
    struct Voice {
        SDL_AudioStream* stream = nullptr;  // null once stopped, after shutdown, or without a device
        const Clip* clip = nullptr;         // not owned
        bool loop = false;

        Voice() = default;
        Voice(const Voice&) = delete;
        Voice& operator=(const Voice&) = delete;
        ~Voice();

        void set_gain(float gain);
        // Playback speed ratio, clamped to 0.05 .. 8.
        void set_pitch(float ratio);
        void stop();
        bool playing() const;
    };

    Audio() = default;
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;
    // Shuts down when still on, so that no voice can reach a destroyed Audio.
    ~Audio();

    // Opens the default playback device; false (with a warning) when sound
    // is unavailable.
    bool init();
    // Silences and releases every stream and closes the device; voices stay
    // with their owners, silent.
    void shutdown();

    // The cached clip of a file (only a regular file is read), decoded on
    // first use: MP3 by its extension, anything else as WAV. Null when it
    // cannot be decoded, now and on every later call for the same path.
    const Clip* load(const std::filesystem::path& path);
    // Fire-and-forget playback.
    void play(const Clip* clip, float gain);
    // A voice that plays the clip over and over (kept fed by update).
    std::unique_ptr<Voice> loop(const Clip* clip, float gain);
    // A voice that plays the clip once.
    std::unique_ptr<Voice> start(const Clip* clip, float gain);
    // Keeps the looping voices fed; once per frame.
    void update();
    void set_master(float gain);
    // Stores samples (signed 16-bit, interleaved) as a clip under a name,
    // replacing an earlier clip of that name in place. Null when there are
    // no samples.
    const Clip* from_pcm(const std::string& name, int rate, int channels, const std::vector<std::int16_t>& samples);

    bool on() const { return device != 0; }

    SDL_AudioDeviceID device = 0;
    std::unordered_map<std::string, Clip> clips;
    std::vector<SDL_AudioStream*> one_shots;
    std::vector<Voice*> voices;

private:
    std::unique_ptr<Voice> make_voice(const Clip* clip, float gain, bool looping);
    bool subsystem_ = false;
};

// Seconds of sound in a clip; 0 when its format gives no byte rate.
double clip_seconds(const Audio::Clip& clip);

}  // namespace kvr
