// Finding the game folder when none is named: the remembered folder, the
// install folders (also in a Wine prefix), the choice made in the question,
// and the question's failure where no message box can be shown. The order is
// checked on the functions and, as the user meets it, on the program itself.
#include "app/discovery.h"

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <SDL3/SDL_hints.h>
#include <SDL3/SDL_stdinc.h>
#include <gtest/gtest.h>

#include "app/folders.h"
#include "app/options.h"
#include "gamedata/fs.h"
#include "tests/support/program_run.h"
#include "tests/support/test_support.h"
#include "tools/synthgame/setup_media.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

// Runs with the working folder changed, and back after.
class InFolder {
public:
    explicit InFolder(const fs::path& dir) : before_(fs::current_path()) { fs::current_path(dir); }
    ~InFolder() { fs::current_path(before_); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    fs::path before_;
};

// A folder that looks like the game: a link to the synthetic game folder.
void link_game(const fs::path& where) {
    fs::create_directories(where.parent_path());
    fs::create_directory_symlink(test::synthetic_game_dir(), where);
}

TEST(RememberedGameDirTest, FirstLineOnlyAndCarriageReturnKept) {
    test::TempDir dir;
    struct Case {
        const char* content;
        const char* line;
    };
    const Case cases[] = {
        {"/oyun/Velmora Kavrel", "/oyun/Velmora Kavrel"},
        {"/oyun\n/ikinci\n", "/oyun"},
        {"/oyun\r\n", "/oyun\r"},
        {"\n/oyun", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        const fs::path file = dir.write("gamedir.txt", c.content);
        EXPECT_EQ(read_remembered(file), fs::path(c.line)) << c.content;
    }
    EXPECT_EQ(read_remembered(dir.path() / "none.txt"), fs::path());
    EXPECT_EQ(read_remembered(dir.path()), fs::path());  // a folder is not read
}

TEST(InstallFoldersTest, WineCandidatesOnlyWithAHomeFolder) {
    const std::vector<fs::path> without = {"C:/Program Files (x86)/Orkamet/Velmora Kavrel",
                                           "C:/Program Files/Orkamet/Velmora Kavrel"};
    EXPECT_EQ(install_candidates({}), without);
    std::vector<fs::path> with = without;
    with.push_back("/ev/.wine/drive_c/Program Files (x86)/Orkamet/Velmora Kavrel");
    with.push_back("/ev/.wine/drive_c/Program Files/Orkamet/Velmora Kavrel");
    EXPECT_EQ(install_candidates("/ev"), with);
}

TEST(KnownGameDirTest, RememberedFirstThenInstallFoldersInOrder) {
    // The places, by name; each case makes a usable game at some of them and
    // an empty (unusable) folder at others.
    enum Place { kRemembered, kX86, kProgramFiles, kWineX86, kWine, kPlaces };
    struct Case {
        const char* what;
        std::vector<Place> usable;
        std::vector<Place> empty;
        std::string remembered;  // gamedir.txt's text; "-" for no file
        bool home;
        std::optional<Place> found;
    };
    const std::string game_text = "@game";  // replaced by the remembered game's path
    const Case cases[] = {
        {"remembered wins", {kRemembered, kX86, kWine}, {}, game_text, true, kRemembered},
        {"remembered with CR falls through", {kRemembered, kWine}, {}, game_text + "\r\n", true, kWine},
        {"remembered with LF only", {kRemembered, kWine}, {}, game_text + "\n", true, kRemembered},
        {"no remembered file", {kProgramFiles, kWineX86}, {}, "-", true, kProgramFiles},
        {"remembered folder empty", {kWineX86}, {kRemembered}, game_text, true, kWineX86},
        {"x86 before Program Files", {kX86, kProgramFiles}, {}, "-", true, kX86},
        {"unusable x86 skipped", {kProgramFiles}, {kX86}, "-", true, kProgramFiles},
        {"Wine x86 before Wine", {kWineX86, kWine}, {}, "-", true, kWineX86},
        {"Wine without home", {kWine}, {}, "-", false, std::nullopt},
        {"nothing anywhere", {}, {kX86, kWine}, "-", true, std::nullopt},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        const fs::path home = dir.path() / "home";
        const fs::path places[kPlaces] = {
            dir.path() / "kendi" / "oyun",
            dir.path() / "work" / "C:" / "Program Files (x86)" / "Orkamet" / "Velmora Kavrel",
            dir.path() / "work" / "C:" / "Program Files" / "Orkamet" / "Velmora Kavrel",
            home / ".wine" / "drive_c" / "Program Files (x86)" / "Orkamet" / "Velmora Kavrel",
            home / ".wine" / "drive_c" / "Program Files" / "Orkamet" / "Velmora Kavrel",
        };
        for (const Place p : c.usable) link_game(places[p]);
        for (const Place p : c.empty) fs::create_directories(places[p]);
        fs::create_directories(dir.path() / "work");
        fs::path remembered_file;
        if (c.remembered != "-") {
            std::string text = c.remembered;
            text.replace(0, game_text.size(), places[kRemembered].string());
            remembered_file = dir.write("profile/gamedir.txt", text);
        }
        fs::path found;
        {
            const InFolder work(dir.path() / "work");
            found = known_game_dir(remembered_file, c.home ? home : fs::path());
        }
        // The C: folders are found as written, relative to the working folder.
        fs::path expected;
        if (c.found == kX86 || c.found == kProgramFiles) {
            expected = install_candidates({})[*c.found == kX86 ? 0 : 1];
        } else if (c.found) {
            expected = places[*c.found];
        }
        EXPECT_EQ(found, expected) << c.what;
    }
    EXPECT_FALSE(usable({}));
}

TEST(GameLocationChoiceTest, OnlyAUsableInstalledFolderIsTakenAsItIs) {
    test::TempDir dir;
    const fs::path game = test::synthetic_game_dir();
    const fs::path cd = dir.path() / "cd";
    fs::create_directories(cd);
    struct Case {
        const char* what;
        GameLocation where;
        fs::path chosen;
        bool import_works;
        fs::path result;
        bool imported;
    };
    const fs::path target = dir.path() / "profile" / "game";
    const Case cases[] = {
        {"installed and usable", GameLocation::installed, game, true, game, false},
        {"installed but a setup folder", GameLocation::installed, cd, true, target, true},
        {"setup folder, even a usable one", GameLocation::setup_folder, game, true, target, true},
        {"setup archive", GameLocation::setup_rar, dir.path() / "cd.rar", true, target, true},
        {"import fails", GameLocation::setup_folder, cd, false, {}, true},
        {"dialog cancelled", GameLocation::setup_rar, {}, true, {}, false},
        {"question cancelled", GameLocation::cancel, {}, true, {}, false},
    };
    for (const Case& c : cases) {
        std::vector<fs::path> imports;
        const fs::path result = take_game_location(c.where, c.chosen, [&](const fs::path& source) {
            imports.push_back(source);
            return c.import_works ? target : fs::path();
        });
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(imports, c.imported ? std::vector<fs::path>{c.chosen} : std::vector<fs::path>{}) << c.what;
    }
}

// Where no message box can be shown (the offscreen video driver) the
// question counts as cancelled: no dialog opens and nothing is found.
TEST(GameLocationQuestionTest, WithoutMessageBoxesNothingIsAskedOrFound) {
    ASSERT_TRUE(SDL_SetHintWithPriority(SDL_HINT_VIDEO_DRIVER, "offscreen", SDL_HINT_OVERRIDE));
    EXPECT_EQ(ask_game_location(), GameLocation::cancel);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(pick_game_location(GameLocation::cancel), fs::path());
    // Cancel opens no dialog and does not wait for one.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
    EXPECT_EQ(ask_game_dir(), fs::path());
    SDL_ResetHint(SDL_HINT_VIDEO_DRIVER);
}

// A dialog that fails reports through its callback with no file; the wait
// ends and nothing is chosen.
TEST(GameLocationQuestionTest, FailedDialogChoosesNothing) {
    ASSERT_TRUE(SDL_SetHintWithPriority(SDL_HINT_FILE_DIALOG_DRIVER, "none-such", SDL_HINT_OVERRIDE));
    for (const GameLocation where : {GameLocation::installed, GameLocation::setup_folder, GameLocation::setup_rar}) {
        EXPECT_EQ(pick_game_location(where), fs::path()) << static_cast<int>(where);
    }
    SDL_ResetHint(SDL_HINT_FILE_DIALOG_DRIVER);
}

// Sets an environment variable for the process and for SDL, which keeps a
// copy of its own, for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
        SDL_SetEnvironmentVariable(SDL_GetEnvironment(), name, value.c_str(), true);
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
            SDL_SetEnvironmentVariable(SDL_GetEnvironment(), name_, old_->c_str(), true);
        } else {
            ::unsetenv(name_);
            SDL_UnsetEnvironmentVariable(SDL_GetEnvironment(), name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// The profile folder the launcher uses too: an empty XDG_DATA_HOME counts as
// unset, so the folder is under the home folder and not at the root.
TEST(ProfileFolderTest, EmptyDataHomeCountsAsUnset) {
    test::TempDir dir;
    const ScopedEnv home("HOME", dir.path().string());
    const ScopedEnv data_home("XDG_DATA_HOME", "");
    EXPECT_EQ(pref_dir(), dir.path() / ".local" / "share" / "velmora-kavrel" / "");
    EXPECT_TRUE(fs::is_directory(dir.path() / ".local" / "share" / "velmora-kavrel"));
}

// The import the question starts goes into the profile folder's game; a
// failure is said on standard error, and its box, which cannot be shown
// here, does not hold anything up.
TEST(ImportIntoPrefTest, IntoTheProfilesGameOrEmptyWithTheReason) {
    ASSERT_TRUE(SDL_SetHintWithPriority(SDL_HINT_VIDEO_DRIVER, "offscreen", SDL_HINT_OVERRIDE));
    test::TempDir dir;
    const ScopedEnv data_home("XDG_DATA_HOME", (dir.path() / "data").string());
    synth::write_setup_folder(dir.path() / "cd");
    const fs::path target = dir.path() / "data" / "velmora-kavrel" / "game";
    testing::internal::CaptureStderr();
    EXPECT_EQ(import_into_pref(dir.path() / "cd", true), target);
    EXPECT_TRUE(usable(target));
    EXPECT_EQ(import_into_pref(dir.path() / "yok.rar", true), fs::path());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("\nimport failed: " + (dir.path() / "yok.rar").string() + ": "), std::string::npos) << err;
    EXPECT_TRUE(usable(target));  // the earlier import stays
    SDL_ResetHint(SDL_HINT_VIDEO_DRIVER);
}

// The program run with no game folder named, in a home of its own.
class DiscoveryProgramTest : public ::testing::Test {
protected:
    test::TempDir home;
    fs::path profile() const { return home.path() / "data" / "velmora-kavrel"; }

    test::ProgramRun run(const std::vector<std::string>& args, const std::string& game_env = {}) const {
        std::vector<std::string> env = {"HOME=" + home.path().string(),
                                        "XDG_DATA_HOME=" + (home.path() / "data").string(),
                                        "SDL_VIDEO_DRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy",
                                        "PATH=/usr/bin:/bin", "ASAN_OPTIONS=detect_leaks=0"};
        if (!game_env.empty()) env.push_back("KVR_GAME_DIR=" + game_env);
        std::vector<std::string> argv = {KVR_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        test::ProgramRun r = test::run_program(argv, env, home.path(), std::chrono::seconds(90));
        EXPECT_TRUE(r.started);
        EXPECT_FALSE(r.timed_out) << r.err;
        return r;
    }
};

const std::string kCleanReport = "Game data version: v2\nOK: all required files present and readable.\n";

TEST_F(DiscoveryProgramTest, CheckWithoutGameFolderFollowsTheDiscoveryOrder) {
    const fs::path game = test::synthetic_game_dir();
    const fs::path empty = home.path() / "bos";
    fs::create_directories(empty);
    const fs::path wine = home.path() / ".wine/drive_c/Program Files/Orkamet/Velmora Kavrel";
    struct Case {
        const char* what;
        std::string remembered;  // "-": no gamedir.txt
        bool wine;
        std::string game_env;
        int status;
        std::string out;
    };
    const Case cases[] = {
        {"remembered folder", game.string(), false, "", 0, kCleanReport},
        {"remembered with a line end", game.string() + "\n", false, "", 0, kCleanReport},
        {"remembered with CR LF, nothing else: question fails", game.string() + "\r\n", false, "", 2, usage_text()},
        {"remembered folder broken, Wine install", empty.string(), true, "", 0, kCleanReport},
        {"no remembered file, Wine install", "-", true, "", 0, kCleanReport},
        {"nothing at all: question fails", "-", false, "", 2, usage_text()},
        {"KVR_GAME_DIR is never replaced", game.string(), true, empty.string(), 2, ""},
    };
    for (const Case& c : cases) {
        fs::remove_all(profile());
        fs::remove_all(home.path() / ".wine");
        if (c.remembered != "-") home.write("data/velmora-kavrel/gamedir.txt", c.remembered);
        if (c.wine) link_game(wine);
        const test::ProgramRun r = run({"--check"}, c.game_env);
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
        EXPECT_EQ(r.out, c.out) << c.what;
        // Check mode never writes gamedir.txt.
        if (c.remembered == "-") {
            EXPECT_FALSE(fs::exists(profile() / "gamedir.txt")) << c.what;
        }
    }
}

TEST_F(DiscoveryProgramTest, OneGoodRunIsEnoughForTheNextRunWithoutOptions) {
    const std::string game = test::synthetic_game_dir().string();
    // A script ends the run at once after start-up, the folder remembered.
    const fs::path script = home.write("quit.txt", "quit\n");
    test::ProgramRun r = run({"--game", game, "--renderer", "gl", "--script", script.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_text(profile() / "gamedir.txt"), game);
    r = run({"--check"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kCleanReport);
}

}  // namespace
}  // namespace kvr
