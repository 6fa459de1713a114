// The music playlist: the playlist.m3u format, reading the active playlist,
// resolving its entries to music files, saving, and the editor's browsing and
// list operations driven by clicks as the Playlist screen gets them.
#include "app/playlist.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <SDL3/SDL_stdinc.h>
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/script.h"
#include "gamedata/fs.h"
#include "tests/app/fake_renderer.h"
#include "tests/support/test_support.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

using Strings = std::vector<std::string>;

// Runs parse_playlist on texts that differ in line ends, blanks and comments. A line ends at LF,
// loses one CR before it, and is skipped if it is then empty or starts with '#'.
TEST(PlaylistFileTest, LinesReadAlikeWhateverTheirEnd) {
    struct Case {
        const char* what;
        std::string text;
        Strings entries;
    };
    const Case cases[] = {
        {"CR LF", "a.mp3\r\nb.mp3\r\n", {"a.mp3", "b.mp3"}},
        {"LF", "a.mp3\nb.mp3\n", {"a.mp3", "b.mp3"}},
        {"no end on the last", "a.mp3\r\nb.mp3", {"a.mp3", "b.mp3"}},
        {"comments and empty lines", "#EXTM3U\r\n\r\n\n#x\na.mp3", {"a.mp3"}},
        {"a line of only CR", "\r\na.mp3\r\n", {"a.mp3"}},
        {"blanks kept, '#' after a blank is an entry", " a.mp3 \r\n #b\r\n", {" a.mp3 ", " #b"}},
        {"one CR dropped, a second kept", "a.mp3\r\r\n", {"a.mp3\r"}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_playlist(c.text), c.entries) << c.what;
}

// The last entry gets its CR LF too. UTF-8 names, backslashes and blanks inside a name must pass
// through both directions byte for byte.
TEST(PlaylistFileTest, WrittenWithCrLfAndReadBackUnchanged) {
    const Strings entries = {"/home/ali/Müzik/şarkı 1.mp3", "playlist\\parca1.mp3", "C:\\Oyun\\playlist\\x.mp3",
                             "göreli/yol.MP3"};
    const std::string bytes = format_playlist(entries);
    EXPECT_EQ(bytes,
              "/home/ali/Müzik/şarkı 1.mp3\r\nplaylist\\parca1.mp3\r\nC:\\Oyun\\playlist\\x.mp3\r\n"
              "göreli/yol.MP3\r\n");
    EXPECT_EQ(parse_playlist(bytes), entries);
    // An empty list becomes a file of no bytes, not a lone line end.
    EXPECT_EQ(format_playlist({}), "");
    // An entry can be stored if it reads back as the same single entry. "/a\nb.mp3" would come
    // back as two entries, "/a" and "b.mp3", and an empty one would be skipped as an empty line.
    EXPECT_TRUE(storable_entry("/a b/c.mp3"));
    EXPECT_FALSE(storable_entry("/a\nb.mp3"));
    EXPECT_FALSE(storable_entry("/a\rb.mp3"));
    EXPECT_FALSE(storable_entry(""));
}

// What counts is the end of the name, dot included: "x.y.mp3" passes, while "mp3" has no dot and
// "a.mp3.bak" ends in something else.
TEST(PlaylistFileTest, Mp3NamesInAnyCase) {
    for (const char* name : {"a.mp3", "A.MP3", "ş.Mp3", "x.y.mp3"}) EXPECT_TRUE(is_mp3_name(name)) << name;
    for (const char* name : {"a.mp3.bak", "a.mp", "mp3", "a.wav", "a_mp3"}) EXPECT_FALSE(is_mp3_name(name)) << name;
}

// Checks the row arithmetic the editor shares between clicks and scrolling. Rows are 16 high and
// start 2 below the top of a box, and a scroll position is counted in rows, not pixels.
TEST(PlaylistLayoutTest, RowsUnderThePointerAndScrollLimits) {
    // The file box: 313 high, 19 whole rows shown.
    EXPECT_EQ(shown_rows(kFileBox), 19);
    EXPECT_EQ(shown_rows(kDirBox), 14);
    EXPECT_EQ(shown_rows(kListBox), 33);
    struct RowCase {
        float scroll, y;  // y relative to the editor's origin
        int row;
    };
    // The row is the whole part of the scroll plus the whole rows above the point: scroll 3 and 16
    // pixels down give 3 + 1 = 4. The last point is 304 pixels down, still inside the box but
    // below its 19 whole rows, so it hits nothing.
    const RowCase rows[] = {
        {0, 272 + 2 + 1, 0},
        {0, 272 + 2 + 16, 1},
        {3, 272 + 2 + 16, 4},
        // A scroll of 2.7 shows item 2 first; the row drawn there is the one
        // clicked.
        {2.7f, 272 + 2 + 15, 2},
        {0, 272 + 2 + 16 * 19, -1},
    };
    for (const RowCase& c : rows) EXPECT_EQ(row_at(kFileBox, c.scroll, {20, c.y}), c.row) << c.scroll << " " << c.y;
    struct ScrollCase {
        float scroll, steps;
        std::size_t items;
        float result;
    };
    // One step moves three rows against its sign, within 0 and the item count less 313 / 16 =
    // 19.5625 rows. From 10, a step of -1 would give 13 and is held at 10.4375 for 30 items. Ten
    // items fit whole, so their scroll stays 0. Steps that are not finite leave the scroll as it
    // was, even minus infinity, which a plain clamp would turn into the lower end of the list.
    const ScrollCase scrolls[] = {
        {0, -1, 30, 3}, {3, 1, 30, 0},       {0, 1, 30, 0}, {10, -1, 30, 30 - 313.0f / 16},
        {0, -1, 10, 0}, {5, 0.5f, 30, 3.5f},
        {5, std::numeric_limits<float>::quiet_NaN(), 30, 5}, {5, -std::numeric_limits<float>::infinity(), 30, 5},
    };
    for (const ScrollCase& c : scrolls) {
        EXPECT_FLOAT_EQ(scrolled(kFileBox, c.scroll, c.steps, c.items), c.result) << c.scroll << " " << c.steps;
    }
}

// The application with a fake renderer, a small game folder with its own
// playlist and music, and a save folder.
class PlaylistAppTest : public ::testing::Test {
protected:
    // Declared before the application, so it is destroyed after it and the folder outlasts
    // whatever the application still holds.
    test::TempDir dir;
    App app{Options{}};
    // Not owned: it points to the renderer held by `app` and is valid as long as the application
    // keeps that one.
    FakeRenderer* fake = nullptr;
    fs::path game() const { return dir.path() / "game"; }
    fs::path save() const { return dir.path() / "save"; }
    fs::path saved_file() const { return save() / "playlist.m3u"; }

    // Folder and file names mix capitals and small letters on purpose, so that entries have to be
    // matched without regard to case. The playlist's text is split after \xfe because a hex escape
    // takes in every hex digit that follows, and the 'a' of "ark" is one.
    void SetUp() override {
        dir.write("game/Playlist/Parca1.mp3", "mp3");
        dir.write("game/Playlist/parca2.mp3", "mp3");
        // The game's own copy is Windows-1254: "Müzik\şarkı.mp3".
        dir.write("game/playlist.m3u", std::string("#EXTM3U\r\nC:\\Oyun\\playlist\\parca1.mp3\r\nM\xfczik\\\xfe"
                                                   "ark\xfd.mp3\r\n"));
        // The save folder starts empty: saving has a place to write, and the game's own playlist
        // is the one in force.
        fs::create_directories(save());
        fake = equip(app);
    }

    // Gives an application the game folder, the save folder and a fake
    // renderer.
    FakeRenderer* equip(App& a) const {
        a.fs = std::make_unique<GameFs>(game());
        // The save folder is known by the parent of this path, and playlist.m3u lies beside it.
        // The profiles file itself is not created.
        a.profiles_path = save() / "UserData.dat";
        auto renderer = std::make_unique<FakeRenderer>();
        // Taken before the move, which leaves `renderer` empty.
        FakeRenderer* made = renderer.get();
        a.renderer = std::move(renderer);
        return made;
    }

    // Clicks at a point of the editor (relative to its origin), `after`
    // seconds after the previous click.
    void click(glm::vec2 p, double after = 1.0) {
        // The default of one second is beyond the 0.4 s of a double click, so two plain calls on
        // the same spot stay two single clicks.
        app.clock += after;
        app.pointer = kPlOrigin + p;
        app.playlist_click(app.pointer, false);
    }
    // The middle of the k-th row shown, 8 being half a row. It ignores the scroll: in a scrolled
    // box, row 0 is the first item visible and not item 0.
    static glm::vec2 row(const PlRect& box, int k) { return {box.x + 10, box.y + kPlRowTop + 16.0f * k + 8}; }
    // The centre of an action's button. The action's value is the index into kBtns, so the table
    // must keep the order of the enum.
    static glm::vec2 button(PlAction a) {
        const PlRect& r = kBtns[static_cast<std::size_t>(a)].rect;
        return {r.x + r.w / 2, r.y + r.h / 2};
    }
};

// Loads four times with the save folder in different states. Each load replaces the active
// playlist as a whole; nothing is added to the entries of the load before.
TEST_F(PlaylistAppTest, SaveFolderCopyHidesTheGamesOwn) {
    testing::internal::CaptureStderr();
    app.playlist_load();
    // The #EXTM3U line is gone, and the Windows-1254 bytes of the second entry have become UTF-8.
    EXPECT_EQ(app.playlist, (Strings{"C:\\Oyun\\playlist\\parca1.mp3", "Müzik\\şarkı.mp3"}));
    dir.write("save/playlist.m3u", "");
    app.playlist_load();
    EXPECT_EQ(app.playlist, Strings{});
    dir.write("save/playlist.m3u", "/a/ş.mp3\r\nb.mp3");  // UTF-8, read unchanged
    app.playlist_load();
    EXPECT_EQ(app.playlist, (Strings{"/a/ş.mp3", "b.mp3"}));
    // A save-folder entry that is no file: a warning, and no playlist.
    fs::remove(saved_file());
    // A folder under the file's name makes reading fail without any change of permissions, which
    // would not stop a run as root.
    fs::create_directory(saved_file());
    app.playlist_load();
    const std::string log = testing::internal::GetCapturedStderr();
    // There is no falling back to the game's two entries: something of that name in the save
    // folder hides them even when it cannot be read.
    EXPECT_EQ(app.playlist, Strings{});
    EXPECT_NE(log.find("warn  playlist: cannot open " + saved_file().string()), std::string::npos) << log;
}

// Without a save folder, a bare "playlist.m3u" would name a file in the working folder. A decoy
// placed there shows whether loading reads it or saving overwrites it.
TEST_F(PlaylistAppTest, WithoutSaveFolderNothingIsReadBesideTheWorkingFolder) {
    app.profiles_path.clear();
    const fs::path before = fs::current_path();
    dir.write("work/playlist.m3u", "yanlis.mp3\n");
    fs::current_path(dir.path() / "work");
    app.playlist_load();
    // The list is not empty, so the save has something to write and must fail for want of a
    // folder.
    app.editor.list = {"a.mp3"};
    testing::internal::CaptureStderr();
    const bool saved = app.playlist_save();
    testing::internal::GetCapturedStderr();
    // The working folder belongs to the whole process, so it is put back before the checks and
    // before the temporary folder goes.
    fs::current_path(before);
    EXPECT_EQ(app.playlist.size(), 2u);  // the game's own
    EXPECT_FALSE(saved);
    EXPECT_EQ(read_text(dir.path() / "work" / "playlist.m3u"), "yanlis.mp3\n");
}

// Takes entries through the ways track_path can find a file: as an absolute path, as a path inside
// the game folder with either slash and in any case, and by its last name in the playlist folder
// when the entry has a folder part.
TEST_F(PlaylistAppTest, EntriesResolveToRegularMusicFiles) {
    // This file exists outside the game folder. The entry "../muzik/kendi.mp3" would lead to it,
    // so its empty result shows a refusal and not a missing file.
    const fs::path own = dir.write("muzik/kendi.mp3", "mp3");
    const fs::path fifo = dir.path() / "boru.mp3";
    // Opening a pipe for reading waits until someone writes to it, so a pipe named like music has
    // to be told by its type and skipped.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string entry;
        std::optional<fs::path> path;
    };
    const Case cases[] = {
        {own.string(), own},
        {"PLAYLIST\\PARCA2.MP3", game() / "Playlist" / "parca2.mp3"},
        {"playlist/parca2.mp3", game() / "Playlist" / "parca2.mp3"},
        // The game's absolute Windows path: its last name in the playlist folder.
        {"C:\\Program Files\\Velmora Kavrel\\playlist\\parca1.mp3", game() / "Playlist" / "Parca1.mp3"},
        {(dir.path() / "yok" / "parca2.mp3").string(), game() / "Playlist" / "parca2.mp3"},
        {"parca1.mp3", std::nullopt},  // no folder part: not looked for in playlist
        {"yok.mp3", std::nullopt},
        {"../muzik/kendi.mp3", std::nullopt},  // never above the game folder
        {"playlist", std::nullopt},            // a folder
        {dir.path().string(), std::nullopt},
        {fifo.string(), std::nullopt},
    };
    testing::internal::CaptureStderr();
    // Paths are compared with the spelling on disk: the entry "parca1.mp3" in a Windows path must
    // come back as Parca1.mp3.
    for (const Case& c : cases) EXPECT_EQ(app.track_path(c.entry), c.path) << c.entry;
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("warn  playlist: " + fifo.string() + " is not a regular file; skipped\n"), std::string::npos)
        << log;
}

// A save writes a temporary file first, and on success the editor's list becomes the active
// playlist. The second half makes that first step fail and checks that nothing has changed.
TEST_F(PlaylistAppTest, SaveReplacesTheFileAndTheActivePlaylist) {
    app.editor.list = {"/m/ş 1.mp3", "playlist\\parca2.mp3"};
    // Set off zero so that the return to the first track can be seen: the old position means
    // nothing in a new list.
    app.track = 1;
    ASSERT_TRUE(app.playlist_save());
    EXPECT_EQ(read_text(saved_file()), "/m/ş 1.mp3\r\nplaylist\\parca2.mp3\r\n");
    EXPECT_EQ(app.playlist, app.editor.list);
    EXPECT_EQ(app.track, 0);
    // The one entry is playlist.m3u itself; the temporary file must be gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(save()), fs::directory_iterator()), 1);

    // The temporary file cannot be made: the earlier file, the active
    // playlist and the track stay; the log says why.
    fs::create_directory(save() / "playlist.m3u.tmp");
    // A list and a track unlike the saved state, so that an update made before the failure would
    // show in the checks below.
    app.editor.list = {"yeni.mp3"};
    app.track = 1;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(app.playlist_save());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("error playlist: cannot write " + (save() / "playlist.m3u.tmp").string() + ": Is a directory"),
              std::string::npos)
        << log;
    EXPECT_EQ(read_text(saved_file()), "/m/ş 1.mp3\r\nplaylist\\parca2.mp3\r\n");
    EXPECT_EQ(app.playlist, (Strings{"/m/ş 1.mp3", "playlist\\parca2.mp3"}));
    EXPECT_EQ(app.track, 1);
}

// Byte order puts capitals before small letters, and "ş", whose first UTF-8 byte is above ASCII,
// last. Names starting with a dot are left out, apart from the ".." entry.
TEST_F(PlaylistAppTest, ScanListsFoldersAndMp3FilesInByteOrder) {
    const fs::path music = dir.path() / "muzik";
    for (const char* name : {"b.mp3", "A.MP3", "ş.mp3", "c.mp3.bak", ".gizli.mp3", "notlar.txt"}) {
        dir.write(music / name, "x");
    }
    // "klasor.mp3" is a folder with the name of a music file: it must be listed by its type, among
    // the folders.
    for (const char* name : {"alt", "Zeta", ".gizli", "klasor.mp3"}) fs::create_directories(music / name);
    // A link to a folder counts as a folder, so the user can browse through it.
    fs::create_directory_symlink(dir.path() / "game", music / "bag");
    // The name ends in .mp3, but a pipe is not a regular file and must not be listed.
    ASSERT_EQ(::mkfifo((music / "boru.mp3").c_str(), 0600), 0);
    app.editor.dir = music;
    // Selections are indexes into the old listing and could point at other files, or past the end,
    // after a scan. They are set here so that the reset shows.
    app.editor.folder_sel = app.editor.file_sel = 2;
    app.editor.file_scroll = 1;
    app.editor.scan();
    EXPECT_EQ(app.editor.folders, (Strings{"..", "Zeta", "alt", "bag", "klasor.mp3"}));
    EXPECT_EQ(app.editor.files, (Strings{"A.MP3", "b.mp3", "ş.mp3"}));
    EXPECT_EQ(app.editor.folder_sel, -1);
    EXPECT_EQ(app.editor.file_sel, -1);
    EXPECT_EQ(app.editor.file_scroll, 0);

    // A folder that cannot be read still lists "..", which leaves the user a way out of it.
    app.editor.dir = dir.path() / "yok";
    app.editor.scan();
    EXPECT_EQ(app.editor.folders, Strings{".."});
    EXPECT_EQ(app.editor.files, Strings{});
}

// Opens the editor twice: first with no folder chosen, which leads to Music under HOME, then with
// a folder already set, which must be kept.
TEST_F(PlaylistAppTest, OpenStartsInTheHomesMusicFolderOnACopyOfThePlaylist) {
    dir.write("ev/Music/a.mp3", "x");
    SDL_Environment* env = SDL_GetEnvironment();
    const char* old = SDL_GetEnvironmentVariable(env, "HOME");
    // Copied before HOME is changed, because the string `old` points to may not outlive the
    // change. Afterwards `old` is just tested for null.
    const std::string old_home = old ? old : "";
    SDL_SetEnvironmentVariable(env, "HOME", (dir.path() / "ev").c_str(), true);
    app.playlist = {"a.mp3", "b.mp3"};
    app.playlist_open();
    if (old) SDL_SetEnvironmentVariable(env, "HOME", old_home.c_str(), true);
    EXPECT_EQ(app.editor.dir, dir.path() / "ev" / "Music");
    EXPECT_EQ(app.editor.files, Strings{"a.mp3"});
    EXPECT_EQ(app.editor.list, app.playlist);
    // The first entry is selected when the list has any; the empty list at the second opening
    // gives -1.
    EXPECT_EQ(app.editor.list_sel, 0);
    EXPECT_EQ(app.screen, App::Screen::Playlist);

    // The folder is kept; unsaved edits are gone at the next opening.
    app.editor.dir = game();
    app.editor.list.clear();
    app.playlist.clear();
    app.playlist_open();
    EXPECT_EQ(app.editor.dir, game());
    EXPECT_EQ(app.editor.list_sel, -1);
}

// Every case sets up the editor, makes one click and compares the list and its selection. -1
// stands for no selection.
TEST_F(PlaylistAppTest, ButtonsChangeTheList) {
    const fs::path music = dir.path() / "muzik";
    dir.write(music / "a.mp3", "x");
    dir.write(music / "b.mp3", "x");
    const Strings abc = {"a", "b", "c"};
    // b.mp3 comes second in the scanned listing, so a file_sel of 1 means this path.
    const std::string b_path = (music / "b.mp3").string();
    struct Case {
        const char* what;
        Strings list;
        int list_sel;
        int file_sel;
        glm::vec2 at;
        Strings result;
        int result_sel;
    };
    // Removing keeps the index, so the next item becomes selected: taking 1 from a, b, c leaves 1
    // on "c". Taking the last one, 2, steps back to 1, and an emptied list has -1. Up and down
    // carry the selection along with the moved item and do nothing at the ends. Add puts the full
    // path at the end and selects it.
    const Case cases[] = {
        {"remove the middle", abc, 1, -1, button(PlAction::remove), {"a", "c"}, 1},
        {"remove the last", abc, 2, -1, button(PlAction::remove), {"a", "b"}, 1},
        {"remove the only one", {"a"}, 0, -1, button(PlAction::remove), {}, -1},
        {"remove without selection", abc, -1, -1, button(PlAction::remove), abc, -1},
        {"up", abc, 2, -1, button(PlAction::up), {"a", "c", "b"}, 1},
        {"up at the top", abc, 0, -1, button(PlAction::up), abc, 0},
        {"down", abc, 0, -1, button(PlAction::down), {"b", "a", "c"}, 1},
        {"down at the bottom", abc, 2, -1, button(PlAction::down), abc, 2},
        {"down without selection", abc, -1, -1, button(PlAction::down), abc, -1},
        {"new", abc, 1, -1, button(PlAction::clear), {}, -1},
        {"add the selected file", {"a"}, 0, 1, button(PlAction::add), {"a", b_path}, 1},
        {"add without a selected file", {"a"}, 0, -1, button(PlAction::add), {"a"}, 0},
        {"select a list row", abc, 0, -1, row(kListBox, 2), abc, 2},
        {"a list row past the end", abc, 0, -1, row(kListBox, 3), abc, 0},
        {"between the buttons", abc, 1, 1, {362, 570}, abc, 1},
    };
    for (const Case& c : cases) {
        app.editor.dir = music;
        // Must come before file_sel is set, as a scan clears the selections.
        app.editor.scan();
        app.editor.list = c.list;
        app.editor.list_sel = c.list_sel;
        app.editor.file_sel = c.file_sel;
        click(c.at);
        EXPECT_EQ(app.editor.list, c.result) << c.what;
        EXPECT_EQ(app.editor.list_sel, c.result_sel) << c.what;
    }
    // None of these clicks reaches the disk: edits stay in the editor until the save button.
    EXPECT_FALSE(fs::exists(saved_file()));
    EXPECT_EQ(app.message_text, "");
}

// One editor goes through the steps in turn, each building on the file and list the step before
// left.
TEST_F(PlaylistAppTest, SaveAndCloseButtons) {
    app.editor.list.clear();
    click(button(PlAction::save));  // an empty list is never saved
    EXPECT_FALSE(fs::exists(saved_file()));
    EXPECT_EQ(app.message_text, "");

    app.editor.list = {"/m/a.mp3"};
    click(button(PlAction::save));
    EXPECT_EQ(read_text(saved_file()), "/m/a.mp3\r\n");
    EXPECT_EQ(app.message_text, "Müzik listesi kaydedildi.");
    EXPECT_EQ(app.message_title, "Bilgi");

    // A folder in the place of the temporary file makes the next save fail.
    fs::create_directory(save() / "playlist.m3u.tmp");
    app.editor.list = {"/m/b.mp3"};
    testing::internal::CaptureStderr();
    click(button(PlAction::save));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(app.message_text, "Müzik listesi kaydedilemedi.");
    // The failed save leaves the file of the earlier one, while the editor still holds "/m/b.mp3".
    // The reload below therefore has something to undo.
    EXPECT_EQ(read_text(saved_file()), "/m/a.mp3\r\n");

    // Reload takes the file again, unselected.
    app.editor.list_sel = 0;
    click(button(PlAction::reload));
    EXPECT_EQ(app.editor.list, Strings{"/m/a.mp3"});
    EXPECT_EQ(app.editor.list_sel, -1);

    // The test has not opened the editor, so the screen is set here to make the change by the
    // close button visible.
    app.screen = App::Screen::Playlist;
    click(button(PlAction::close));
    EXPECT_EQ(app.screen, App::Screen::Main);
}

// Follows pairs of clicks through time and distance. A click that does not complete a pair selects
// its row and may itself be the first of the next pair.
TEST_F(PlaylistAppTest, DoubleClicksOpenFoldersAndAddFiles) {
    const fs::path music = dir.path() / "muzik";
    dir.write(music / "alt" / "x.mp3", "x");
    dir.write(music / "a.mp3", "x");
    app.editor.dir = music;
    app.editor.scan();
    // Folder row 1 is "[alt]". One click selects; a second one within 0.4 s
    // and 4 pixels opens.
    click(row(kDirBox, 1));
    EXPECT_EQ(app.editor.folder_sel, 1);
    EXPECT_EQ(app.editor.dir, music);
    // 0.3 s later and 2 pixels off on both axes, within both limits. Opening the folder also scans
    // it, as the file list below shows.
    click(row(kDirBox, 1) + glm::vec2(2, 2), 0.3);
    EXPECT_EQ(app.editor.dir, music / "alt");
    EXPECT_EQ(app.editor.files, Strings{"x.mp3"});
    // Too slow, then too far: selections only.
    click(row(kDirBox, 0));
    click(row(kDirBox, 0), 0.5);
    // Soon enough, but exactly 4 pixels away is already too far. The next click falls on this same
    // point 0.1 s later, so the two of them form the pair that goes up.
    click(row(kDirBox, 0) + glm::vec2(4, 0), 0.1);
    EXPECT_EQ(app.editor.dir, music / "alt");
    EXPECT_EQ(app.editor.folder_sel, 0);
    // ".." goes up.
    click(row(kDirBox, 0) + glm::vec2(4, 0), 0.1);
    EXPECT_EQ(app.editor.dir, music);

    // A file: select, then double click adds it.
    click(row(kFileBox, 0));
    EXPECT_TRUE(app.editor.list.empty());
    // The second click adds the file as the add button would: by its full path, and selected in
    // the list.
    click(row(kFileBox, 0), 0.2);
    EXPECT_EQ(app.editor.list, Strings{(music / "a.mp3").string()});
    EXPECT_EQ(app.editor.list_sel, 0);

    // ".." of a folder written with a trailing separator is that folder
    // without it; of the root, the root.
    struct Up {
        fs::path from, to;
    };
    // Joining an empty name puts a separator at the end, and the parent of such a path is the same
    // folder without it. Taking the parent once therefore goes nowhere up. The root is its own
    // parent.
    for (const Up& u : {Up{music / "", music}, Up{"/", "/"}}) {
        app.editor.dir = u.from;
        app.editor.scan();
        click(row(kDirBox, 0));
        click(row(kDirBox, 0), 0.1);
        EXPECT_EQ(app.editor.dir, u.to) << u.from;
    }
}

// File names may hold a line feed on POSIX systems, but a playlist line cannot. Such a file is
// listed by the scan and refused when added, with a line in the log.
TEST_F(PlaylistAppTest, FileNamesWithLineBreaksAreNotAdded) {
    const fs::path music = dir.path() / "muzik";
    dir.write(music / "iki\nsatir.mp3", "x");
    app.editor.dir = music;
    app.editor.scan();
    // Shows that the scan does list the file, so the empty list below comes from the refusal and
    // index 0 is valid.
    ASSERT_EQ(app.editor.files.size(), 1u);
    app.editor.file_sel = 0;
    testing::internal::CaptureStderr();
    click(button(PlAction::add));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(app.editor.list.empty());
    EXPECT_NE(log.find("cannot be listed"), std::string::npos) << log;
}

// The pointer's place picks the box. Two steps of -1 move 2 * 3 = 6 rows; ten more would reach 36
// and stop at the end of the 30 files, 10.4375.
TEST_F(PlaylistAppTest, WheelScrollsTheBoxUnderThePointer) {
    // Filled in directly, with no scan, since scrolling depends on the number of items and not on
    // files on disk.
    app.editor.files.assign(30, "x.mp3");
    app.editor.list.assign(40, "x.mp3");
    app.pointer = kPlOrigin + row(kFileBox, 1);
    app.playlist_wheel(-2);
    EXPECT_FLOAT_EQ(app.editor.file_scroll, 6);
    app.playlist_wheel(-10);
    EXPECT_FLOAT_EQ(app.editor.file_scroll, 30 - 313.0f / 16);
    app.pointer = kPlOrigin + row(kListBox, 1);
    app.playlist_wheel(-1);
    EXPECT_FLOAT_EQ(app.editor.list_scroll, 3);
    // Turning the wheel over the other two boxes must leave the folder box where it was.
    EXPECT_FLOAT_EQ(app.editor.folder_scroll, 0);
    app.pointer = kPlOrigin + glm::vec2(2, 2);  // outside every box
    app.playlist_wheel(5);
    EXPECT_FLOAT_EQ(app.editor.list_scroll, 3);
    // A click lands on the row drawn under the pointer.
    click(row(kFileBox, 0));
    // The scroll is 10.4375 here, so the top row shows item 10, its whole part.
    EXPECT_EQ(app.editor.file_sel, static_cast<int>(app.editor.file_scroll));
}

TEST_F(PlaylistAppTest, DrawingPlacesRowsAndHighlightsWhereTheStateSays) {
    app.editor.folders = {"..", "alt"};
    app.editor.files.assign(25, "x.mp3");
    app.editor.file_scroll = 2.5f;
    // A scroll of 2.5 draws item 2 at the top, which puts item 4 at 4 - 2 = 2 rows down: y = 357 +
    // 2 + 2 * 16 = 391.
    app.editor.file_sel = 4;  // the third row shown
    app.editor.list = {"a"};
    app.pointer = kPlOrigin + button(PlAction::save);
    app.playlist_draw();
    const auto& quads = fake->quads;
    // Compares rectangles exactly. The expected values are whole pixels, which a float holds
    // without rounding.
    const auto has = [&](glm::vec4 r) {
        return std::any_of(quads.begin(), quads.end(), [&](const FakeRenderer::Quad& q) { return q.rect == r; });
    };
    EXPECT_TRUE(has({141, 63, 742, 622}));  // the window
    EXPECT_TRUE(has({142, 64, 740, 20}));   // its title bar
    EXPECT_TRUE(has({144, 85, 736, 597}));  // its body
    EXPECT_TRUE(has({152, 93, 289, 19}));   // the folder line
    // The selected file's row: box at (152, 357), third row shown.
    EXPECT_TRUE(has({152 + 2, 357 + 2 + 32, 289 - 4, 16}));
    // Highlight quads (width, height in z, w): only that one, no folder or
    // list row being selected.
    const auto highlights = std::count_if(quads.begin(), quads.end(), [](const FakeRenderer::Quad& q) {
        return q.rect.w == 16 && (q.rect.z == 289 - 4 || q.rect.z == 377 - 4);
    });
    EXPECT_EQ(highlights, 1);
    // Eight buttons: frame and face each.
    for (const PlButton& b : kBtns) {
        EXPECT_TRUE(has({144 + b.rect.x, 85 + b.rect.y, b.rect.w, b.rect.h})) << b.label;
        // The face lies one pixel inside the frame on each side, hence the offset by 1 and the
        // size smaller by 2.
        EXPECT_TRUE(has({145 + b.rect.x, 86 + b.rect.y, b.rect.w - 2, b.rect.h - 2})) << b.label;
    }
}

// The editor driven by a script as the Playlist screen is: `pldir` to a
// game-relative folder of music, clicks (the menus route them to
// playlist_click), save, and the playlist's length. The same edits saved a
// second time give the same bytes.
TEST_F(PlaylistAppTest, ScriptedEditingSavesTheSameFileTwice) {
    // A third file, so that the script can both add and reorder. The capital P sorts Parca1.mp3
    // before it.
    dir.write("game/Playlist/ara.mp3", "mp3");
    // Writes a click as a script line in window coordinates, cut to whole pixels. It hides the
    // fixture's click, which acts on `app` and not on the scripted application.
    const auto click = [](glm::vec2 p) {
        const glm::vec2 c = kPlOrigin + p;
        return "click " + std::to_string(static_cast<int>(c.x)) + " " + std::to_string(static_cast<int>(c.y)) + "\n";
    };
    // The files listed: Parca1.mp3, ara.mp3, parca2.mp3 (byte order).
    const std::string script = "pldir yok\npldir PLAYLIST\n" + click(button(PlAction::clear)) +
                               click(row(kFileBox, 2)) + click(button(PlAction::add)) +         // parca2
                               click(row(kFileBox, 0)) + click(row(kFileBox, 0)) +              // Parca1
                               click(row(kFileBox, 1)) + click(button(PlAction::add)) +         // ara
                               click(button(PlAction::up)) + click(button(PlAction::save)) +    // ara up
                               "expect playlist=3\nquit\n";
    const fs::path folder = game() / "Playlist";
    // The adds give parca2, Parca1, ara; moving the selected ara up gives parca2, ara, Parca1.
    // "pldir yok" names no folder and must not end the script.
    const std::string bytes = (folder / "parca2.mp3").string() + "\r\n" + (folder / "ara.mp3").string() + "\r\n" +
                              (folder / "Parca1.mp3").string() + "\r\n";
    // The first round starts from the game's two entries. The second finds the three that the
    // first one saved, since both use the same save folder.
    for (const std::size_t before : {2u, 3u}) {
        App run{Options{}};
        equip(run);
        run.playlist_load();
        EXPECT_EQ(run.playlist.size(), before);
        // With a folder already set, opening keeps it, so the run does not depend on the HOME of
        // the machine.
        run.editor.dir = dir.path();
        run.playlist_open();
        run.script.add_command("click", [&run](const ScriptStep& step, ScriptRunner&) {
            run.pointer = {std::stof(ScriptRunner::arg(step, 0)), std::stof(ScriptRunner::arg(step, 1))};
            run.playlist_click(run.pointer, false);
            // The script waits 0.1 s after a click. Two clicks on the same row thus fall within
            // the 0.4 s of a double click, which is how Parca1 gets added.
            return StepResult{0.1, false};
        });
        run.script.steps = parse_script(script);
        testing::internal::CaptureStderr();
        // Stands in for the main loop at 60 frames a second. The limit of 30 simulated seconds
        // ends the test if the script never quits.
        while (!run.quit && run.clock < 30) {
            // The clock moves before the script runs, so the click command sees the time of the
            // current frame when double clicks are measured.
            run.clock += 1.0 / 60.0;
            run.run_script(1.0 / 60.0);
        }
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(run.exit_code, 0) << log;
        EXPECT_EQ(run.editor.dir, folder);
        EXPECT_EQ(run.message_text, "Müzik listesi kaydedildi.");
        EXPECT_EQ(read_text(saved_file()), bytes);
    }
}

}  // namespace
}  // namespace kvr
