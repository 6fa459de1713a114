// The speech clips of the synthetic game folder: one short tone per clip,
// each of its own frequency and length, under the names the game plays them.
#include <fmt/format.h>

#include "tools/synthgame/config_files.h"
#include "tools/synthgame/media.h"
#include "tools/synthgame/pcm_audio.h"
#include "tools/synthgame/synthgame.h"

namespace kvr::synth {

namespace {

// Numbered clips of one folder under sesler: letter and 001 ... count.
struct Series {
    const char* folder;
    char letter;
    int count;
};
constexpr Series kSeries[] = {
    {"dogru", 'd', 30},           {"yanlis", 'y', 30},           {"bilmistin", 'b', 5},
    {"ilk_etabi_gecme", 'i', 5},  {"puan_toplayamama", 't', 5},  {"ikinci_etabi_gecme", 'h', 5},
    {"oyun_bitirme", 'f', 5},
};

// The cars of the cutscene movies and the player's car.
constexpr const char* kMovieCars[] = {"salko", "demko", "sedan"};

std::vector<std::string> speech_names() {
    std::vector<std::string> names{"sesler\\giris\\giris001.wav"};
    for (const Series& s : kSeries)
        for (int k = 1; k <= s.count; ++k) names.push_back(fmt::format("sesler\\{}\\{}{:03}.wav", s.folder, s.letter, k));
    // A sign with picture n asks question kLicenceQuestions + n; its
    // explanation clip is numbered five less.
    for (int n = 1; n <= kSignPictures; ++n) names.push_back(fmt::format("sesler\\levha\\c{}.wav", kLicenceQuestions + n - 5));
    for (const int violator : {1, 2, 3, 5}) names.push_back(fmt::format("sesler\\trafik\\t{:03}.wav", violator));
    // Cutscene kinds 1, 4 and 7, each with a draw of 0 to 2 added; the
    // clips without the logo for kinds 4 and 7.
    for (const char* car : kMovieCars) {
        for (int k = 1; k <= 9; ++k) names.push_back(fmt::format("Video\\{0}\\{0}{1}.wav", car, k));
        for (const int kind : {4, 7}) names.push_back(fmt::format("Video\\{0}\\{0}{1}ls.wav", car, kind));
    }
    for (int k = 1; k <= 9; ++k) names.push_back(fmt::format("Video\\orven\\orven{}.wav", k));
    names.push_back("Video\\orven\\orven7ls.wav");
    return names;
}

}  // namespace

std::vector<ToneClip> speech_clips() {
    std::vector<ToneClip> clips;
    const auto names = speech_names();
    for (std::size_t i = 0; i < names.size(); ++i)
        clips.push_back({names[i], 300.0 + 20.0 * static_cast<double>(i), 4000 + 25 * static_cast<int>(i)});
    return clips;
}

void write_speech(FolderWriter& out) {
    for (const ToneClip& clip : speech_clips()) {
        Pcm pcm = tone(clip.frequency, static_cast<double>(clip.samples) / kSpeechRate, 0.5, kSpeechRate);
        pcm.samples.resize(static_cast<std::size_t>(clip.samples));
        out.put(clip.name, encode_wav(pcm));
    }
}

}  // namespace kvr::synth
