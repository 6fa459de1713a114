/*
 * Decodes sound files or raw samples into clips cached by key, and plays them through SDL streams,
 * a new one per playback, bound to a single output device. One-shot streams belong to the Audio
 * and are freed by a later play or by shutdown; a voice belongs to the caller, and the Audio keeps
 * only a plain pointer to it. Looping voices receive further copies of their clip from update,
 * which therefore has to run regularly. Init must succeed before anything sounds, but clips can be
 * loaded without it.
 */
#include "app/audio.h"

#include <algorithm>
#include <exception>

#include <SDL3/SDL_error.h>
#include <SDL3/SDL_init.h>
#include <SDL3/SDL_iostream.h>
#include <SDL3/SDL_stdinc.h>

#include "app/mp3.h"
#include "gamedata/fs.h"
#include "gamedata/log.h"
#include "gamedata/text.h"

namespace kvr {

namespace {

// The Audio whose device is open; a voice being destroyed leaves its list.
Audio* g_audio = nullptr;

// A looping voice keeps at least this much sound queued (and always one
// whole clip), so that a clip shorter than a frame cannot let it run dry.
constexpr double kLoopLeadSeconds = 0.25;

// Returns 0 for a format without a valid rate or channel count, which callers must not divide by.
// 44100 Hz stereo in 16 bits gives 44100 * 2 * 2 = 176400.
std::size_t bytes_per_second(const SDL_AudioSpec& spec) {
    if (spec.freq <= 0 || spec.channels <= 0) return 0;
    return static_cast<std::size_t>(spec.freq) * static_cast<std::size_t>(spec.channels) *
           SDL_AUDIO_BYTESIZE(spec.format);
}

// Tops a looping voice's stream up with whole copies of its clip, in one
// put, until the queue holds a whole clip and the lead time.
void feed_loop(SDL_AudioStream* stream, const Audio::Clip& clip) {
    const std::size_t size = clip.pcm.size();
    if (size == 0) return;
    // The queue is counted in the stream's input format, which is the clip's own, so it compares
    // directly with clip sizes.
    const int queued_raw = SDL_GetAudioStreamQueued(stream);
    if (queued_raw < 0) return;
    const auto queued = static_cast<std::size_t>(queued_raw);
    const auto lead = static_cast<std::size_t>(kLoopLeadSeconds * static_cast<double>(bytes_per_second(clip.spec)));
    const std::size_t target = std::max(size, lead);
    if (queued >= target) return;
    // Rounds up to whole copies, so the loop point always falls at the clip's end. At 176400 bytes
    // per second the lead is 44100; with a 10000-byte clip and 5000 queued, (39100 + 9999) / 10000
    // gives 4 copies. A clip at least as long as the lead needs just one.
    const std::size_t copies = (target - queued + size - 1) / size;
    if (copies == 1) {
        SDL_PutAudioStreamData(stream, clip.pcm.data(), static_cast<int>(size));
        return;
    }
    std::vector<std::uint8_t> more;
    more.reserve(copies * size);
    for (std::size_t i = 0; i < copies; ++i) more.insert(more.end(), clip.pcm.begin(), clip.pcm.end());
    SDL_PutAudioStreamData(stream, more.data(), static_cast<int>(more.size()));
}

// The clip is written only on success; an unreadable file and a decode without samples both give
// false.
bool decode_mp3_file(const std::filesystem::path& path, Audio::Clip& clip) {
    std::vector<std::uint8_t> bytes;
    try {
        bytes = read_file(path);
    } catch (const std::exception&) {
        return false;
    }
    Mp3Pcm pcm = decode_mp3(bytes);
    if (pcm.bytes.empty()) return false;
    clip.spec = {SDL_AUDIO_S16, pcm.channels, pcm.rate};
    clip.pcm = std::move(pcm.bytes);
    return true;
}

// WAV (or anything else SDL reads) from the file's bytes; the error text on
// failure.
std::string load_wav_file(const std::filesystem::path& path, Audio::Clip& clip) {
    // The SDL stream reads from this buffer without copying it, so the buffer has to outlive the
    // load.
    std::vector<std::uint8_t> bytes;
    try {
        bytes = read_file(path);
    } catch (const std::exception& e) {
        return e.what();
    }
    SDL_IOStream* io = SDL_IOFromConstMem(bytes.data(), bytes.size());
    if (!io) return SDL_GetError();
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    // The true argument makes SDL close the stream on success and on failure alike, so no path
    // closes it here.
    if (!SDL_LoadWAV_IO(io, true, &clip.spec, &buffer, &length)) return SDL_GetError();
    clip.pcm.assign(buffer, buffer + length);
    SDL_free(buffer);
    if (clip.pcm.empty()) return "no samples";
    return {};
}

}  // namespace

// For example, 352800 bytes at 176400 bytes per second last 2 seconds.
double clip_seconds(const Audio::Clip& clip) {
    const std::size_t rate = bytes_per_second(clip.spec);
    return rate == 0 ? 0.0 : static_cast<double>(clip.pcm.size()) / static_cast<double>(rate);
}

// Leaving the list first keeps update and shutdown from following a pointer to a destroyed voice.
// After shutdown g_audio and the stream are both null, and nothing is left to do.
Audio::Voice::~Voice() {
    if (g_audio) std::erase(g_audio->voices, this);
    if (stream) SDL_DestroyAudioStream(stream);
}

void Audio::Voice::set_gain(float gain) {
    if (stream) SDL_SetAudioStreamGain(stream, gain);
}

void Audio::Voice::set_pitch(float ratio) {
    if (stream) SDL_SetAudioStreamFrequencyRatio(stream, std::clamp(ratio, 0.05f, 8.0f));
}

// The voice stays in the Audio's list with a null stream, which update and shutdown skip; only its
// destructor removes it.
void Audio::Voice::stop() {
    if (stream) SDL_DestroyAudioStream(stream);
    stream = nullptr;
}

bool Audio::Voice::playing() const {
    if (!stream) return false;
    // A looping voice counts as playing for as long as it has a stream, even if its queue is
    // momentarily empty.
    return loop || SDL_GetAudioStreamQueued(stream) > 0;
}

Audio::~Audio() {
    if (device != 0 || g_audio == this) shutdown();
}

bool Audio::init() {
    if (device != 0) return true;
    if (!SDL_InitSubSystem(SDL_INIT_AUDIO)) {
        log_warn("audio disabled: {}", SDL_GetError());
        return false;
    }
    subsystem_ = true;
    device = SDL_OpenAudioDevice(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, nullptr);
    if (device == 0) {
        log_warn("audio device: {}", SDL_GetError());
        // Undoes the subsystem start, so that a later init begins from a clean state and shutdown
        // does not quit it twice.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystem_ = false;
        return false;
    }
    g_audio = this;
    return true;
}

// Streams go before the device they are bound to. Each voice's pointer is cleared because its
// owner may destroy the voice later, which would otherwise free the stream again. Cached clips are
// kept, and a second call finds nothing to release.
void Audio::shutdown() {
    for (SDL_AudioStream* s : one_shots) SDL_DestroyAudioStream(s);
    one_shots.clear();
    for (Voice* v : voices) {
        if (v->stream) SDL_DestroyAudioStream(v->stream);
        v->stream = nullptr;
    }
    voices.clear();
    if (device != 0) SDL_CloseAudioDevice(device);
    device = 0;
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
    if (g_audio == this) g_audio = nullptr;
}

const Audio::Clip* Audio::load(const std::filesystem::path& path) {
    const std::string key = path.string();
    // An entry with empty samples records an earlier failure, so a bad file is neither read nor
    // reported again.
    if (const auto it = clips.find(key); it != clips.end()) return it->second.pcm.empty() ? nullptr : &it->second;
    // References into an unordered_map survive rehashing, so clip pointers already handed out stay
    // valid as more clips are added.
    Clip& clip = clips[key];
    if (to_lower_ascii(path.extension().string()) == ".mp3") {
        if (!decode_mp3_file(path, clip)) {
            clip = {};
            log_warn("mp3 decode failed: {}", key);
        }
    } else if (const std::string error = load_wav_file(path, clip); !error.empty()) {
        clip = {};
        log_warn("wav load failed: {}: {}", key, error);
    }
    return clip.pcm.empty() ? nullptr : &clip;
}

void Audio::play(const Clip* clip, float gain) {
    if (device == 0 || !clip) return;
    // Frees one-shots whose queue has run out. Nothing else does so before shutdown, so finished
    // streams wait for the next play.
    std::erase_if(one_shots, [](SDL_AudioStream* s) {
        if (SDL_GetAudioStreamQueued(s) > 0) return false;
        SDL_DestroyAudioStream(s);
        return true;
    });
    SDL_AudioStream* stream = SDL_CreateAudioStream(&clip->spec, nullptr);
    if (!stream) return;
    SDL_SetAudioStreamGain(stream, gain);
    // Bound first: a stream takes no data before its output side is set,
    // and binding is what sets it.
    if (!SDL_BindAudioStream(device, stream)) {
        SDL_DestroyAudioStream(stream);
        return;
    }
    SDL_PutAudioStreamData(stream, clip->pcm.data(), static_cast<int>(clip->pcm.size()));
    // Marks the end of the data, so the converter also releases the last samples it holds back for
    // resampling.
    SDL_FlushAudioStream(stream);
    one_shots.push_back(stream);
}

// Never returns null: without a device, clip or stream the caller gets a silent voice. Only a
// voice with a bound stream joins the list.
std::unique_ptr<Audio::Voice> Audio::make_voice(const Clip* clip, float gain, bool looping) {
    auto voice = std::make_unique<Voice>();
    if (device == 0 || !clip) return voice;
    SDL_AudioStream* stream = SDL_CreateAudioStream(&clip->spec, nullptr);
    if (!stream) return voice;
    voice->stream = stream;
    voice->clip = clip;
    voice->loop = true;
    SDL_SetAudioStreamGain(stream, gain);
    // Bound before the data is put, as for one-shots.
    if (!SDL_BindAudioStream(device, stream)) {
        voice->stop();
        return voice;
    }
    if (looping)
        feed_loop(stream, *clip);
    else
        SDL_PutAudioStreamData(stream, clip->pcm.data(), static_cast<int>(clip->pcm.size()));
    voices.push_back(voice.get());
    return voice;
}

std::unique_ptr<Audio::Voice> Audio::loop(const Clip* clip, float gain) { return make_voice(clip, gain, true); }

std::unique_ptr<Audio::Voice> Audio::start(const Clip* clip, float gain) {
    auto voice = make_voice(clip, gain, false);
    if (voice->stream) {
        // With the flag cleared, update adds no more copies and playing follows the queue down to
        // its end.
        voice->loop = false;
        SDL_FlushAudioStream(voice->stream);
    }
    return voice;
}

void Audio::update() {
    for (Voice* v : voices)
        if (v->stream && v->loop && v->clip) feed_loop(v->stream, *v->clip);
}

void Audio::set_master(float gain) {
    if (device != 0) SDL_SetAudioDeviceGain(device, gain);
}

const Audio::Clip* Audio::from_pcm(const std::string& name, int rate, int channels,
                                   const std::vector<std::int16_t>& samples) {
    // Shares the map with loaded files, so a name equal to a file's path would replace that file's
    // clip. Refilling the entry in place keeps earlier pointers to it valid.
    Clip& clip = clips[name];
    clip.spec = {SDL_AUDIO_S16, channels, rate};
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(samples.data());
    clip.pcm.assign(bytes, bytes + samples.size() * sizeof(std::int16_t));
    if (rate <= 0 || channels <= 0) clip.pcm.clear();
    return clip.pcm.empty() ? nullptr : &clip;
}

}  // namespace kvr
