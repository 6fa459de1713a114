// Runs the game program itself: its exit status and what it prints on
// standard output and standard error.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/options.h"
#include "gamedata/fs.h"
#include "tests/support/program_run.h"
#include "tests/support/test_support.h"
#include "tests/support/x_server.h"
#include "tools/synthgame/setup_media.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

// The code below runs the built program as a child process under a prepared environment and
// compares its exit status, standard output and standard error with exact expected texts. Each
// Outcome carries one ended run from ProgramTest::run() back to the test that asked for it. Tests
// then look into profile() for what the run left behind, such as gamedir.txt or game.old. Runs
// within one test share the same home, so a later run sees the files an earlier one wrote.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// A clean environment for the program: its own home and data folders, no
// display, and KVR_GAME_DIR only when given.
class ProgramTest : public ::testing::Test {
protected:
    // gtest builds a new fixture object for each test, so nothing one test leaves in its home
    // reaches another.
    test::TempDir home;
    // Must agree with XDG_DATA_HOME in run(), which is home/data. Tests find the remembered folder
    // (gamedir.txt), the imported tree (game) and its leftovers here.
    fs::path profile() const { return home.path() / "data" / "velmora-kavrel"; }

    // Runs the program, behind `wrapper` (a command and its arguments) when
    // one is given.
    Outcome run(const std::vector<std::string>& args, const std::string& game_env = {},
                const std::vector<std::string>& wrapper = {}, const std::vector<std::string>& extra_env = {}) const {
        std::vector<std::string> env = {"HOME=" + home.path().string(),
                                        "XDG_DATA_HOME=" + (home.path() / "data").string(),
                                        "SDL_VIDEO_DRIVER=offscreen", "PATH=/usr/bin:/bin"};
        // An empty game_env leaves the variable out altogether instead of setting it to an empty
        // value, so run({}) is a run with no game folder named anywhere.
        if (!game_env.empty()) env.push_back("KVR_GAME_DIR=" + game_env);
        // The leak check of a sanitizer build cannot run under a tracer.
        if (!wrapper.empty()) env.push_back("ASAN_OPTIONS=detect_leaks=0");
        // These are appended without looking for duplicates, so callers pass names that are not in
        // the list yet.
        env.insert(env.end(), extra_env.begin(), extra_env.end());
        // With a wrapper, its command comes first and the program becomes one of its arguments;
        // with none, the program itself is argv[0].
        std::vector<std::string> argv = wrapper;
        argv.push_back(KVR_PROGRAM);
        argv.insert(argv.end(), args.begin(), args.end());
        // A run that never ends (a game that started by mistake) fails the
        // test instead of hanging the test run.
        const test::ProgramRun run = test::run_program(argv, env, home.path(), std::chrono::seconds(90));
        // Problems are reported with ADD_FAILURE because gtest's fatal assertions need a function
        // returning void. The test therefore goes on with whatever result it gets.
        Outcome result;
        if (!run.started) ADD_FAILURE() << "cannot start " << KVR_PROGRAM;
        if (run.timed_out) ADD_FAILURE() << "the program was still running after 90 s";
        result.status = run.status;
        result.out = run.out;
        result.err = run.err;
        return result;
    }

    // Starts the game (the default renderer) on the folder given in
    // KVR_GAME_DIR and ends it at once with a script that quits. Audio goes
    // to SDL's dummy device; the graphics drivers' own memory at exit is not
    // leak-checked here.
    Outcome run_and_quit(const std::string& game_env) const {
        // Giving a script also makes the run unattended, so a startup error ends it with status 2
        // instead of opening a box.
        const fs::path script = home.write("quit.txt", "quit\n");
        const std::vector<std::string> args = {"--data", (test::source_dir() / "share").string(), "--script",
                                               script.string()};
        // The empty braces mean no wrapper. That way run() adds no ASAN_OPTIONS of its own and the
        // entry here is the only one.
        return run(args, game_env, {}, {"SDL_AUDIO_DRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0"});
    }
};

// Builds the whole text expected for a folder with no files: the version line, one MISSING line
// per name, then the verdict. Tests compare it in full, so both the names and their order must
// match what the program prints.
std::string empty_folder_report() {
    std::string text = "Game data version: unknown\n";
    for (const char* name :
         {"Kavrel.exe", "QV.vdd", "Data\\SoruBank.dat", "maps\\sehir01C.jpg", "maps\\giris.jpg",
          "maps\\zemin01_k.jpg", "maps\\zemin02_k.jpg", "maps\\direksiyon_k.bmp", "maps\\lambakirmizi.bmp",
          "maps\\lambasari.bmp", "maps\\lambayesil.bmp", "maps\\Cerceve.jpg", "Bolumler\\Diger\\Talim.jpg",
          "Bolumler\\Diger\\Lamba.3DS", "Bolumler\\Diger\\GokYuzu\\Ust.jpg", "Arabalar\\ORVEN\\ORVEN.smd",
          "Arabalar\\motor.wav", "Arabalar\\korna.wav", "sesler\\trafik_ses2.mp3", "sesler\\crash1.wav"}) {
        text += std::string("MISSING  ") + name + "\n";
    }
    return text + "Game data is incomplete or damaged.\n";
}

TEST_F(ProgramTest, HelpPrintsTheUsageText) {
    for (const char* option : {"-h", "--help"}) {
        const Outcome r = run({option});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, usage_text());
        EXPECT_EQ(r.err, "");
    }
    // The loop above takes its expected text from usage_text() too, so it would accept any
    // wording. This literal pins the first two lines.
    EXPECT_TRUE(usage_text().starts_with("usage: velmora-kavrel --game <dir> [options]\n"
                                         "  --game <dir>     installed game folder (contains Kavrel.exe, QV.vdd, Data/)\n"));
}

TEST_F(ProgramTest, CommandLineErrorsEndWithStatus2) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
        std::string err;
    };
    // Each row has one fault, so one message is expected. 4294967296 is one more than the largest
    // seed, 4294967295; "800 x600" fails for its blank, "Quality" for its capital. The row with an
    // empty script names a real game folder to leave the script as the only error. A missing value
    // prints no usage text, and no arguments at all print the usage text with no message.
    const Case cases[] = {
        {{"--bogus"}, usage_text(), "unknown option --bogus\n"},
        {{"--game", "x", "stray"}, usage_text(), "unknown option stray\n"},
        {{"--check", "--game"}, "", "--game needs a value\n"},
        {{"--size", "800 x600"}, usage_text(), "bad value for --size: '800 x600' (WxH, each from 1 to 16384)\n"},
        {{"--fsr", "Quality"}, usage_text(),
         "bad value for --fsr: 'Quality' (off, native, quality, balanced, performance or ultra)\n"},
        {{"--seed", "4294967296"}, usage_text(), "bad value for --seed: '4294967296' (a whole number from 0 to 4294967295)\n"},
        {{"--game", ""}, usage_text(), "bad value for --game: '' (a folder, not an empty name)\n"},
        {{"--game", test::synthetic_game_dir().string(), "--script", ""}, usage_text(),
         "bad value for --script: '' (a script file, not an empty name)\n"},
        {{}, usage_text(), ""},  // no game folder
    };
    for (const Case& c : cases) {
        // front() on an empty vector is undefined, hence the substitute label. Several rows begin
        // with --game, so the label alone does not tell them apart.
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.front());
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST_F(ProgramTest, CheckOfAnEmptyFolderListsEveryFileMissing) {
    test::TempDir game;
    Outcome r = run({"--check", "--game", game.path().string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, empty_folder_report());
    // The same folder from the environment; without --check the report also
    // ends the run, and no folder is remembered.
    r = run({}, game.path().string());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, empty_folder_report());
    // Checked after both runs, so it covers the one with --check as well as the one without.
    EXPECT_FALSE(fs::exists(profile() / "gamedir.txt"));
}

TEST_F(ProgramTest, FailedImportEndsWithStatus2) {
    const fs::path missing = home.path() / "yok.rar";
    const Outcome r = run({"--import", missing.string(), "--check"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // Only the beginning is compared; the reason after the last colon may have any wording. The
    // empty standard output shows that no check report follows a failed import.
    EXPECT_TRUE(r.err.starts_with("importing " + missing.string() + " -> " + (profile() / "game").string() +
                                  "\nimport failed: " + missing.string() + ": "))
        << r.err;
}

// The generated game folder is recognised as v2, and an imported or restored copy of it must give
// the same report.
const std::string kCleanReport = "Game data version: v2\nOK: all required files present and readable.\n";

TEST_F(ProgramTest, CheckOfTheGeneratedFolderPassesWithoutRememberingIt) {
    const Outcome r = run({"--check", "--game", test::synthetic_game_dir().string()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kCleanReport);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(fs::exists(profile() / "gamedir.txt"));
}

TEST_F(ProgramTest, UsableFolderIsRememberedExactlyAsGiven) {
    // The suffix "/./" names the same folder but would vanish if the path were normalised, so the
    // comparison below shows that the string is stored untouched, without an added newline.
    const std::string given = test::synthetic_game_dir().string() + "/./";
    // The game starts on it and ends at once.
    const Outcome r = run_and_quit(given);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_text(profile() / "gamedir.txt"), given);
}

TEST_F(ProgramTest, ImportedSetupMediaPassTheCheck) {
    const fs::path cd = home.path() / "cd";
    synth::write_setup_folder(cd);
    const fs::path rar = home.write("cd.rar", synth::rar4_stored(synth::entries_of(cd)));
    // Both sources hold the same files and go to the same target. The second import therefore
    // finds the first one's tree in place and must still succeed.
    for (const fs::path& source : {cd, rar}) {
        const Outcome r = run({"--import", source.string(), "--check"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, kCleanReport);
        EXPECT_EQ(r.err, "importing " + source.string() + " -> " + (profile() / "game").string() + "\n");
    }
}

TEST_F(ProgramTest, GameFolderThatIsNoReadableFolderIsSaidFirst) {
    const fs::path file = home.write("oyun.txt", "x");
    const fs::path fifo = home.path() / "boru";
    // Opening a named pipe for reading normally blocks until a writer appears, so a program that
    // opened it as a file could hang until run()'s time limit.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path missing = home.path() / "yok";
    const std::pair<fs::path, std::string> cases[] = {
        {file, file.string() + ": not a folder\n"},
        {fifo, fifo.string() + ": not a folder\n"},
        {missing, missing.string() + ": no such folder\n"},
    };
    for (const auto& [path, message] : cases) {
        SCOPED_TRACE(path.string());
        for (const bool check : {true, false}) {
            // The path arrives through --game in one run and through KVR_GAME_DIR in the other;
            // both must give the same single line, with no list of missing files.
            const Outcome r = check ? run({"--check", "--game", path.string()}) : run({}, path.string());
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, message);
        }
    }
}

// An unattended run (an input script) asks nobody, even on a display where a
// message box, the location question or its dialog would wait for an answer
// for ever: each error ends the run at once, on standard error, status 2.
TEST_F(ProgramTest, UnattendedRunAsksNobodyOnADisplay) {
    const test::XServer x;
    if (!x.running()) GTEST_SKIP() << "no X server (Xvfb) could be started";
    const fs::path script = home.write("quit.txt", "quit\n");
    const test::TempDir empty;
    const fs::path missing = home.path() / "yok";
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string out;
        std::string err;
    } cases[] = {
        {"no folder given or found: no location question", {}, usage_text(),
         "no game folder given or found (an unattended run asks nobody): name it with --game or KVR_GAME_DIR\n"},
        {"a folder that is not there: no box", {"--game", missing.string()}, "", missing.string() + ": no such folder\n"},
        {"a folder with problems: no box", {"--game", empty.path().string()}, "", empty_folder_report()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The command and environment are built here because run() fixes the offscreen video
        // driver and sets no DISPLAY, under which no box could appear.
        std::vector<std::string> argv = {KVR_PROGRAM};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        argv.insert(argv.end(), {"--script", script.string()});
        const std::vector<std::string> env = {"HOME=" + home.path().string(),
                                              "XDG_DATA_HOME=" + (home.path() / "data").string(),
                                              "XDG_RUNTIME_DIR=" + home.path().string(), "DISPLAY=" + x.display(),
                                              "SDL_VIDEO_DRIVER=x11", "PATH=/usr/bin:/bin"};
        // A box or question would never be answered: the run is killed at
        // the limit and fails here.
        const test::ProgramRun r = test::run_program(argv, env, home.path(), std::chrono::seconds(60));
        // Fatal, since the comparisons below mean nothing for a program that did not start.
        ASSERT_TRUE(r.started);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST_F(ProgramTest, GameLeftAsideByAKilledImportIsPutBackBeforeTheCheck) {
    // Sets up the state between the two renames of an import: the old game is moved to game.old,
    // and nothing is at game yet.
    fs::create_directories(profile() / "game.old");
    fs::copy(test::synthetic_game_dir(), profile() / "game.old", fs::copy_options::recursive);
    // The half-written new tree. It must be thrown away, not put in the game's place.
    home.write("data/velmora-kavrel/game.import/yarim.txt", "yarim");
    // This path does not exist when the program starts, so status 0 is possible only if game.old
    // was moved back before the check.
    const Outcome r = run({"--check", "--game", (profile() / "game").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kCleanReport);
    EXPECT_FALSE(fs::exists(profile() / "game.old"));
    EXPECT_FALSE(fs::exists(profile() / "game.import"));
}

TEST_F(ProgramTest, FolderThatCannotBeRememberedIsAWarning) {
    // A folder standing at the temporary file's name makes opening it for writing fail, even for
    // root, whom permission bits would not stop.
    fs::create_directories(profile() / "gamedir.txt.tmp");
    // The game starts on it and ends at once.
    const Outcome r = run_and_quit(test::synthetic_game_dir().string());
    EXPECT_EQ(r.status, 0) << r.err;
    // Searched for instead of compared in full, as a run that starts the game may log other lines
    // too.
    EXPECT_NE(r.err.find("warn  the game folder is not remembered: cannot write " +
                         (profile() / "gamedir.txt.tmp").string() + ": Is a directory\n"),
              std::string::npos)
        << r.err;
}

TEST_F(ProgramTest, ImportedTreeIsOnTheDiskBeforeItIsSwappedIn) {
    if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
    const fs::path cd = home.path() / "cd";
    synth::write_setup_folder(cd);
    const fs::path trace = home.path() / "trace";
    // strace follows child processes and threads (-f) and writes to its own file (-o), which keeps
    // its lines out of the program's standard error.
    const Outcome r = run({"--import", cd.string(), "--check"}, {},
                          {"/usr/bin/strace", "-f", "-qq", "-o", trace.string(), "-e",
                           "trace=syncfs,fsync,rename,renameat,renameat2"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The calls in order, each reduced to its name and, for a rename, whether
    // it swaps the new tree in.
    std::vector<std::string> calls;
    const std::string text = read_text(trace);
    // The closing quote and comma pick out a rename whose source is game.import; as the target of
    // a plain rename the path would be followed by a bracket.
    const std::string swap_in = "game.import\", ";
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = text.substr(start, end - start);
        for (const char* call : {"syncfs(", "fsync(", "rename(", "renameat(", "renameat2("}) {
            const std::size_t at = line.find(call);
            // With -f a line starts with the process number, so a call's name stands at the start
            // or after a blank. For example, in `1234 rename("a/game.import", "a/game") = 0` the
            // name is at 5, after a blank, and the line is recorded as "swap".
            if (at == std::string::npos || (at > 0 && line[at - 1] != ' ')) continue;
            const std::string name(call, std::strlen(call) - 1);
            calls.push_back(name.starts_with("rename") ? (line.find(swap_in) != std::string::npos ? "swap" : "rename")
                                                        : name);
        }
    }
    const auto syncfs = std::find(calls.begin(), calls.end(), "syncfs");
    const auto swap = std::find(calls.begin(), calls.end(), "swap");
    // Must come first and be fatal: were there no swap, its iterator would be the end and any
    // syncfs would count as earlier.
    ASSERT_NE(swap, calls.end()) << text;
    // A missing syncfs gives the end iterator, which is not less than swap, so this fails then
    // too.
    EXPECT_LT(syncfs, swap) << text;
    // The search starts at the swap, so an fsync made before it does not count: the rename itself
    // has to be flushed as well.
    EXPECT_NE(std::find(swap, calls.end(), "fsync"), calls.end()) << text;
}

}  // namespace
}  // namespace kvr
