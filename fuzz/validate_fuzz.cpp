// The game-folder check on a folder whose required files are all there and
// one key file holds the input (the first byte picks which, the rest is its
// content): every problem goes into the report, nothing escapes as an
// exception, and the report keeps its form.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "gamedata/fs.h"
#include "gamedata/validate.h"

using kvr::fuzz::check;

namespace {

constexpr std::array<std::string_view, 20> kRequired = {
    "Kavrel.exe",
    "QV.vdd",
    "Data/SoruBank.dat",
    "maps/sehir01C.jpg",
    "maps/giris.jpg",
    "maps/zemin01_k.jpg",
    "maps/zemin02_k.jpg",
    "maps/direksiyon_k.bmp",
    "maps/lambakirmizi.bmp",
    "maps/lambasari.bmp",
    "maps/lambayesil.bmp",
    "maps/Cerceve.jpg",
    "Bolumler/Diger/Talim.jpg",
    "Bolumler/Diger/Lamba.3DS",
    "Bolumler/Diger/GokYuzu/Ust.jpg",
    "Arabalar/ORVEN/ORVEN.smd",
    "Arabalar/motor.wav",
    "Arabalar/korna.wav",
    "sesler/trafik_ses2.mp3",
    "sesler/crash1.wav",
};

// The key files, by the selector byte modulo their count.
constexpr std::array<std::string_view, 5> kKeyFiles = {
    "QV.vdd", "Data/SoruBank.dat", "Arabalar/ORVEN/ORVEN.smd", "Bolumler/Diger/Lamba.3DS", "Kavrel.exe",
};

// The report names files with backslashes, as the game does.
bool names_a_required_file(std::string_view entry) {
    for (const std::string_view required : kRequired) {
        std::string name(required);
        for (char& c : name) {
            if (c == '/') c = '\\';
        }
        if (entry.size() > name.size() + 1 && entry.substr(0, name.size()) == name &&
            entry.substr(name.size(), 2) == ": ") {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const kvr::fuzz::ScratchDir scratch("validate");
    static const bool ready = [] {
        for (const std::string_view name : kRequired) scratch.write(name, nullptr, 0);
        return true;
    }();
    (void)ready;
    // The other key files are emptied again, so that each input is checked
    // on its own.
    const std::size_t chosen = data[0] % kKeyFiles.size();
    for (std::size_t k = 0; k < kKeyFiles.size(); ++k) {
        if (k == chosen) {
            scratch.write(kKeyFiles[k], data + 1, size - 1);
        } else {
            scratch.write(kKeyFiles[k], nullptr, 0);
        }
    }

    const kvr::ValidationReport report = kvr::validate_game_dir(kvr::GameFs(scratch.path()));
    check(report.missing.empty(), "nothing is missing");
    for (const std::string& entry : report.invalid) check(names_a_required_file(entry), "an entry names its file");
    check(report.version == "unknown" || report.version == "v1" || report.version == "v2", "version");
    const std::string text = report.text();
    check(text.rfind("Game data version: " + report.version + "\n", 0) == 0, "the version line comes first");
    check(text.ends_with("Game data is incomplete or damaged.\n") ||
              text.ends_with("OK: all required files present and readable.\n"),
          "the verdict comes last");
    return 0;
}
