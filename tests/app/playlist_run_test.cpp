// The game program's active playlist at start-up and the editor's `pldir`,
// in scripted runs of the real program on the synthetic game folder; and the
// synthetic game's own playlist resolving to its music files.
#include <gtest/gtest.h>

#include "app/app.h"
#include "gamedata/fs.h"
#include "tests/support/program_run.h"
#include "tests/support/test_support.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

TEST(GamePlaylistTest, TheGamesOwnEntriesResolveToItsMusic) {
    // Just the game folder is set. Loading and resolving need no renderer, and no save folder is
    // given here, so the entries come from the game's own playlist.
    App app{Options{}};
    app.fs = std::make_unique<GameFs>(test::synthetic_game_dir());
    app.playlist_load();
    // Stops the test on a wrong count. With an empty list the loop below would check nothing and
    // still pass.
    ASSERT_EQ(app.playlist.size(), 2u);
    for (const std::string& entry : app.playlist) {
        const auto path = app.track_path(entry);
        // An entry that does not resolve gives an empty optional, so the test must end here before
        // the path is dereferenced.
        ASSERT_TRUE(path) << entry;
        EXPECT_TRUE(fs::is_regular_file(*path)) << entry;
        EXPECT_EQ(path->parent_path().filename(), "playlist") << entry;
    }
}

// Runs the program once per case and judges it by its exit status and by one line of its error
// output.
TEST(PlaylistRunTest, StartUpPlaylistAndEditorFolderInScriptedRuns) {
    test::TempDir home;
    const fs::path save = home.path() / "save";
    const fs::path script = home.path() / "script.txt";
    struct Case {
        const char* what;
        const char* saved;  // the save folder's playlist.m3u; null for none
        const char* script;
        int status;
        const char* line;
    };
    const Case cases[] = {
        {"the game's own playlist", nullptr, "expect playlist=2\npldir playlist\npldir yok\nquit\n", 0,
         "info  script: ok playlist=2\n"},
        {"the save folder's, even empty", "", "expect playlist=0\nquit\n", 0, "info  script: ok playlist=0\n"},
        {"the save folder's entries", "a.mp3\r\n#yorum\r\n/b.mp3\r\nc.mp3", "expect playlist=3\nquit\n", 0,
         "info  script: ok playlist=3\n"},
        {"wrong count", nullptr, "expect playlist=3\nquit\n", 3, "expectation failed: playlist=3\n"},
        {"not a number", nullptr, "expect playlist=iki\nquit\n", 3, "error script line 1: stoi\n"},
    };
    for (const Case& c : cases) {
        // A playlist left by the case before would hide the game's own, which the null cases
        // depend on.
        fs::remove_all(save);
        // Null writes no file, so the game's two entries count. An empty string writes a file of
        // no bytes, which must give 0 entries and not 2.
        if (c.saved) home.write("save/playlist.m3u", c.saved);
        home.write("script.txt", c.script);
        const std::vector<std::string> argv = {KVR_PROGRAM, "--game", test::synthetic_game_dir().string(),
                                               "--data", (test::source_dir() / "share").string(),
                                               "--save", save.string(), "--renderer", "gl", "--fixed-step",
                                               "--mute", "--size", "160x120", "--script", script.string()};
        // The home and data folders lie in the temporary folder, away from the user's own files.
        // The offscreen and dummy drivers let the program run without a display or a sound device.
        const std::vector<std::string> env = {"HOME=" + home.path().string(),
                                              "XDG_DATA_HOME=" + (home.path() / "data").string(),
                                              "SDL_VIDEO_DRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy",
                                              "PATH=/usr/bin:/bin", "ASAN_OPTIONS=detect_leaks=0"};
        const test::ProgramRun run = test::run_program(argv, env, home.path(), std::chrono::seconds(90));
        EXPECT_FALSE(run.timed_out) << c.what;
        // Both a failed expectation and a script error end the program with status 3, so the line
        // searched for below is what tells them apart.
        EXPECT_EQ(run.status, c.status) << c.what << "\n" << run.err;
        EXPECT_NE(run.err.find(c.line), std::string::npos) << c.what << "\n" << run.err;
        // Reading never writes the playlist.
        if (!c.saved) {
            EXPECT_FALSE(fs::exists(save / "playlist.m3u")) << c.what;
        }
    }
}

}  // namespace
}  // namespace kvr
