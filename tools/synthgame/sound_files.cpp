// The sound files of the synthetic game folder: effects and music made from
// generated PCM sounds.
#include "tools/synthgame/pcm_audio.h"
#include "tools/synthgame/synthgame.h"

namespace kvr::synth {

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
}

}  // namespace kvr::synth
