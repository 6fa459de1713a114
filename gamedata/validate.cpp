/*
 * Checks whether a folder can be read and whether it holds usable game data. The folder test
 * returns a message for the first problem it meets, whereas the data check collects its findings
 * in a report. That check first looks up the required names, then parses a few key files among
 * those found, so one damaged file does not hide the others. The executable also decides the
 * reported version, and the report finally turns itself into text.
 */
#include "gamedata/validate.h"

#include <array>
#include <cerrno>
#include <exception>
#include <map>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include <dirent.h>
#include <sys/stat.h>

#include "gamedata/dfm.h"
#include "gamedata/log.h"
#include "gamedata/pe.h"
#include "gamedata/smd.h"
#include "gamedata/sorubank.h"
#include "gamedata/tds.h"
#include "gamedata/vdd.h"

namespace kvr {

namespace fs = std::filesystem;

namespace {

// Runs one key-file test; any exception becomes the file's invalid entry.
template <typename Test>
void run_test(ValidationReport& report, std::string_view name, const std::map<std::string_view, fs::path>& files,
              Test test) {
    // Names absent from the map were already reported by the lookup loop, so returning here avoids
    // a second entry. The name must match its spelling in the required list exactly, or the test
    // is silently skipped.
    const auto it = files.find(name);
    if (it == files.end()) return;
    try {
        test(it->second);
    } catch (const std::exception& e) {
        report.invalid.push_back(std::string(name) + ": " + e.what());
    }
}

}  // namespace

std::optional<std::string> game_dir_problem(const fs::path& dir) {
    const std::string shown = escape_log_text(dir.string());
    struct stat st {};
    // stat follows links, so a link to a folder is accepted.
    if (::stat(dir.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return shown + ": no such folder";
        return shown + ": cannot read (" + std::generic_category().message(errno) + ")";
    }
    if (!S_ISDIR(st.st_mode)) return shown + ": not a folder";
    // A folder can pass stat and still refuse to be listed for lack of read permission, so it is
    // opened once as a trial.
    DIR* listing = ::opendir(dir.c_str());
    if (!listing) return shown + ": cannot read (" + std::generic_category().message(errno) + ")";
    ::closedir(listing);
    return std::nullopt;
}

ValidationReport validate_game_dir(const GameFs& game) {
    static constexpr std::array<std::string_view, 20> required = {
        "Kavrel.exe",
        "QV.vdd",
        "Data\\SoruBank.dat",
        "maps\\sehir01C.jpg",
        "maps\\giris.jpg",
        "maps\\zemin01_k.jpg",
        "maps\\zemin02_k.jpg",
        "maps\\direksiyon_k.bmp",
        "maps\\lambakirmizi.bmp",
        "maps\\lambasari.bmp",
        "maps\\lambayesil.bmp",
        "maps\\Cerceve.jpg",
        "Bolumler\\Diger\\Talim.jpg",
        "Bolumler\\Diger\\Lamba.3DS",
        "Bolumler\\Diger\\GokYuzu\\Ust.jpg",
        "Arabalar\\ORVEN\\ORVEN.smd",
        "Arabalar\\motor.wav",
        "Arabalar\\korna.wav",
        "sesler\\trafik_ses2.mp3",
        "sesler\\crash1.wav",
    };

    ValidationReport report;
    // The required files that are there as regular files (links to them
    // count). A folder, FIFO or device in a file's place is reported, never
    // opened; so is a folder listing that fails while a name is looked up.
    std::map<std::string_view, fs::path> files;
    for (const std::string_view name : required) {
        std::optional<fs::path> found;
        try {
            found = game.find(name);
        } catch (const std::exception& e) {
            report.invalid.push_back(std::string(name) + ": " + e.what());
            continue;
        }
        if (!found) {
            report.missing.emplace_back(name);
            continue;
        }
        std::error_code ec;
        // The error_code overload returns false instead of throwing, so a failed status query is
        // also reported as not a regular file.
        if (!fs::is_regular_file(*found, ec)) {
            report.invalid.push_back(std::string(name) + ": not a regular file");
            continue;
        }
        files.emplace(name, *found);
    }

    run_test(report, "QV.vdd", files, [](const fs::path& path) { parse_vdd(read_text(path)); });
    run_test(report, "Data\\SoruBank.dat", files, [](const fs::path& path) {
        // Exactly 150 questions pass; with 149 the exception becomes this file's invalid entry.
        if (parse_sorubank(read_file(path)).size() < 150) throw std::runtime_error("fewer than 150 questions");
    });
    run_test(report, "Arabalar\\ORVEN\\ORVEN.smd", files, [](const fs::path& path) { parse_smd(read_text(path)); });
    run_test(report, "Bolumler\\Diger\\Lamba.3DS", files, [](const fs::path& path) { load_3ds(read_file(path)); });
    // Set before the test because the lambda assigns a version only as its last step: a missing
    // executable or a failed parse leaves "unknown" in place.
    report.version = "unknown";
    run_test(report, "Kavrel.exe", files, [&report](const fs::path& path) {
        const auto resources = pe_rcdata(read_file(path));
        const auto game_form = resources.find("TFORMOYUN");
        if (!resources.contains("TGIRISFORM") || game_form == resources.end()) {
            throw std::runtime_error("not the Velmora Kavrel executable");
        }
        // The later build renders its 3-D view with high-quality 2x anti-aliasing.
        const DfmObject form = parse_dfm(game_form->second);
        const DfmObject* viewer = form.find("GLFullScreenViewer");
        // A form without the viewer counts as "v1", and the pointer test must come first because
        // find may yield null.
        report.version = viewer && viewer->text("Buffer.AntiAliasing") == "aa2xHQ" ? "v2" : "v1";
    });
    return report;
}

std::string ValidationReport::text() const {
    std::string out = "Game data version: " + version + "\n";
    for (const std::string& name : missing) out += "MISSING  " + name + "\n";
    for (const std::string& entry : invalid) out += "INVALID  " + entry + "\n";
    // One entry in either list is enough for the negative verdict; the version itself plays no
    // part in it.
    out += missing.empty() && invalid.empty() ? "OK: all required files present and readable.\n"
                                              : "Game data is incomplete or damaged.\n";
    return out;
}

}  // namespace kvr
