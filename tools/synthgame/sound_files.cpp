// The sound files of the synthetic game folder: effects, speech clips and
// music made from generated PCM sounds.
#include <fmt/format.h>

#include "tools/synthgame/media.h"
#include "tools/synthgame/pcm_audio.h"
#include "tools/synthgame/synthgame.h"

namespace kvr::synth {

namespace {

// Two tones taking turns, a siren.
Pcm siren(double low, double high, double turn, double seconds) {
    Pcm out{22050, {}};
    for (double t = 0; t + turn <= seconds + 1e-9; t += turn)
        append(out, tone(static_cast<int>(t / turn) % 2 == 0 ? low : high, turn, 0.4));
    return out;
}

}  // namespace

std::vector<MusicTrack> music_tracks() {
    return {{"playlist\\parca1.mp3", 330, 1.0, 22050, 1}, {"playlist\\parca2.mp3", 550, 1.0, 44100, 2}};
}

void write_sounds(FolderWriter& out) {
    out.put("Arabalar\\motor.wav", encode_wav(engine_hum(55, 1.0)));
    Pcm horn = tone(420, 0.6, 0.4);
    Pcm horn_high = tone(520, 0.6, 0.3);
    for (std::size_t i = 0; i < horn.samples.size() && i < horn_high.samples.size(); ++i)
        horn.samples[i] = static_cast<std::int16_t>(horn.samples[i] + horn_high.samples[i]);
    out.put("Arabalar\\korna.wav", encode_wav(horn));
    out.put("sesler\\crash1.wav", encode_wav(noise_burst(0.8, 5.0, 7)));
    Pcm traffic = engine_hum(48, 2.0);
    append(traffic, noise_burst(1.0, 1.5, 8));
    out.put("sesler\\trafik_ses2.mp3", encode_mp3(traffic));
    // The other crashes the game draws from (2 to 12).
    for (int n = 2; n <= 12; ++n)
        out.put(fmt::format("sesler\\crash{}.wav", n), encode_wav(noise_burst(0.4, 6.0, 7 + static_cast<std::uint32_t>(n))));
    out.put("Arabalar\\ambulans.wav", encode_wav(siren(660, 880, 0.25, 1.0)));
    out.put("Arabalar\\polis.wav", encode_wav(siren(600, 750, 0.2, 1.0)));
    out.put("sesler\\Tren.wav", encode_wav(engine_hum(70, 1.0)));
    out.put("sesler\\DingDing.wav", encode_wav(siren(1200, 1250, 0.25, 0.5)));
    out.put("sesler\\Su.wav", encode_wav(noise_burst(1.0, 0.5, 41)));
    out.put("sesler\\yaya.wav", encode_wav(tone(980, 0.4, 0.5)));
    // The game's own music: a playlist folder and the playlist naming its
    // tracks, once by the Windows path of an installed game and once by a
    // game-relative name (Windows-1254 text, CR LF).
    std::string playlist = "#EXTM3U\r\n";
    const auto tracks = music_tracks();
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        Pcm pcm = tone(tracks[i].frequency, tracks[i].seconds, 0.5, tracks[i].rate);
        if (tracks[i].channels == 2) pcm = to_stereo(pcm);
        out.put(tracks[i].name, encode_mp3(pcm));
        playlist += (i == 0 ? "C:\\Program Files\\Velmora Kavrel\\" : "") + tracks[i].name + "\r\n";
    }
    out.put("playlist.m3u", playlist);
}

}  // namespace kvr::synth
