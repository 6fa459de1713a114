/*
 * Checks that import_game turns a setup folder or archive into a clean game folder, and that a
 * refused or killed import leaves the earlier game usable. Tests build their sources in a
 * temporary folder, import to profile/game inside it and compare whole trees as maps from relative
 * name to content, with the synthetic game as the baseline. Failure tests first place a previous
 * game, then check both its content and the names left in profile, where a staging folder
 * game.import or a set-aside game.old would show. The later tests add processes: one killed during
 * the swap, a rival holding the lock, two imports at once and a small disk mounted in a child.
 */
#include "gamedata/import.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include "gamedata/fs.h"
#include "gamedata/validate.h"
#include "tests/support/test_support.h"
#include "tools/synthgame/setup_media.h"
#include "tools/synthgame/synthgame.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;
using synth::ArchiveEntry;
using synth::ArchiveFormat;
using Kind = ArchiveEntry::Kind;

// Every regular file under a folder: relative name ('/' separated) -> content.
std::map<std::string, std::string> tree(const fs::path& dir) {
    // Only files are recorded, so two trees that differ just in empty folders compare equal. The
    // iterator does not descend into linked folders, but is_regular_file follows a link to a file,
    // which is then listed with the content of what it points to.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (e.is_regular_file()) files[e.path().lexically_relative(dir).generic_string()] = read_text(e.path());
    }
    return files;
}

// The names directly inside a folder.
std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// Gives the text of the exception that import_game throws, or "(no error)" when it returns
// normally. Tests that allow either outcome compare with that text.
std::string error_of(const fs::path& source, const fs::path& target) {
    return test::error_of<std::exception>([&] { import_game(source, target); });
}

// Ends with a slash so that file names can be appended directly. Both archive entry names and
// paths below a source folder are built from it.
const std::string kRoot = "Kurulum1/Program Files/Orkamet/Velmora Kavrel/";

using Files = std::map<std::string, std::string>;

// The synthetic game folder's files, read once.
const Files& game() {
    // The static map is filled on the first call and then shared, so callers get a reference that
    // stays valid for the whole run and must copy it before changing anything, as game_with does.
    static const Files files = tree(test::synthetic_game_dir());
    return files;
}

// The game's files with some added or replaced.
Files game_with(const Files& extra) {
    // The extra files go in first because insert skips keys that are already present. With extra
    // {"QV.vdd": "x"} the result keeps "x" and takes the rest from the game; starting from the
    // game would silently drop the replacement.
    Files files = extra;
    files.insert(game().begin(), game().end());
    return files;
}

// What tells two trees apart, by file name: "+name" only in `actual`,
// "-name" only in `expected`, "*name" different content; empty when equal.
std::string tree_diff(const Files& actual, const Files& expected) {
    // Comparing names rather than printing both maps keeps a failure readable, since the contents
    // may be large or binary. With actual {a:1, b:2} and expected {b:3, c:4} the result is " +a *b
    // -c".
    std::string diff;
    for (const auto& [name, content] : actual) {
        const auto it = expected.find(name);
        if (it == expected.end()) {
            diff += " +" + name;
        } else if (it->second != content) {
            diff += " *" + name;
        }
    }
    // A second pass is needed because the first walks only the names in actual and cannot notice
    // one that is absent from it.
    for (const auto& [name, content] : expected) {
        if (!actual.contains(name)) diff += " -" + name;
    }
    return diff;
}

// The game's files as archive entries under `prefix`, in path order.
std::vector<ArchiveEntry> game_entries(const std::string& prefix) {
    return synth::entries_of(test::synthetic_game_dir(), prefix);
}

// Takes the left list by value, so the caller's list stays as it was. The order is kept, left
// before right, and tests about duplicate names depend on that because the first entry of a name
// wins.
std::vector<ArchiveEntry> operator+(std::vector<ArchiveEntry> a, const std::vector<ArchiveEntry>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Copies the game into `dir` / `rel`, with extra files beside its own.
void put_game(const test::TempDir& dir, const std::string& rel, const Files& extra = {}) {
    // The folder has to exist before the copy so that the game's files land directly in it. The
    // copy has no overwrite option and throws if one of the files is already there, so the place
    // must not hold a game yet. Extra files are written last and may therefore replace copied
    // ones.
    fs::create_directories(dir.path() / rel);
    fs::copy(test::synthetic_game_dir(), dir.path() / rel, fs::copy_options::recursive);
    for (const auto& [name, content] : extra) dir.write(fs::path(rel) / name, content);
}

// Asks the validator instead of comparing trees, so additional files do no harm: a game with
// marker files beside its own still counts as usable.
bool is_usable(const fs::path& folder) {
    const ValidationReport report = validate_game_dir(GameFs(folder));
    return report.missing.empty() && report.invalid.empty();
}

// The test framework builds a new fixture for each test, so each starts with its own empty folder.
// Neither profile nor the target exists until a test or an import creates it.
class ImportTest : public ::testing::Test {
protected:
    test::TempDir dir;
    fs::path target() const { return dir.path() / "profile" / "game"; }
    // A target that holds a previous import.
    void put_previous_game() const {
        // Two tiny files that would not pass as a game. They show that a failed import keeps
        // whatever was there, not just a valid game, and eski.txt shows whether a successful
        // import replaced the folder or merged into it.
        dir.write("profile/game/QV.vdd", "eski");
        dir.write("profile/game/eski.txt", "eski dosya");
    }
    void expect_previous_game_kept() const {
        EXPECT_EQ(tree(target()), (std::map<std::string, std::string>{{"QV.vdd", "eski"}, {"eski.txt", "eski dosya"}}));
        expect_no_leftovers();
    }
    // A target that holds a previous, good import: the game and "eski.txt".
    void put_previous_good_game() const {
        // Clears the target first because put_game cannot copy over existing files. This lets a
        // test call it again after an import has filled the target.
        fs::remove_all(target());
        put_game(dir, "profile/game", {{"eski.txt", "eski"}});
    }
    void expect_previous_good_game_kept() const {
        EXPECT_EQ(tree_diff(tree(target()), game_with({{"eski.txt", "eski"}})), "");
        expect_no_leftovers();
    }
    // Beside the game only the imports' lock file stays.
    void expect_no_leftovers() const {
        // The comparison is exact, so it also fails if the game or the lock file is absent. Call
        // it only after an import has been attempted in this profile, since that is what creates
        // game.lock.
        EXPECT_EQ(names_in(dir.path() / "profile"), (std::set<std::string>{"game", "game.lock"}));
    }
};

TEST_F(ImportTest, GeneratedSetupFolderBecomesTheGameFolder) {
    synth::write_setup_folder(dir.path() / "cd");
    import_game(dir.path() / "cd", target());
    synth::write_game_folder(dir.path() / "expected");
    EXPECT_EQ(tree_diff(tree(target()), tree(dir.path() / "expected")), "");
    expect_no_leftovers();
}

TEST_F(ImportTest, SetupArchivesOfEveryFormatBecomeTheGameFolder) {
    synth::write_setup_folder(dir.path() / "cd");
    synth::write_game_folder(dir.path() / "expected");
    // The archives are made from the same setup folder, so the four formats must give identical
    // results. They go into one target in turn, which means the second to fourth imports also
    // replace an earlier game.
    const auto entries = synth::entries_of(dir.path() / "cd");
    const fs::path tar = dir.path() / "cd.tar", zip = dir.path() / "cd.zip", sevenz = dir.path() / "cd.7z";
    synth::write_archive(tar, ArchiveFormat::kTar, entries);
    synth::write_archive(zip, ArchiveFormat::kZip, entries);
    synth::write_archive(sevenz, ArchiveFormat::k7z, entries);
    const fs::path rar = dir.write("cd.rar", synth::rar4_stored(entries));
    for (const fs::path& archive : {tar, zip, sevenz, rar}) {
        SCOPED_TRACE(archive.filename().string());
        import_game(archive, target());
        EXPECT_EQ(tree_diff(tree(target()), tree(dir.path() / "expected")), "");
    }
}

TEST_F(ImportTest, RarArchiveWithFolderEntriesAndBackslashNames) {
    const std::string root = "KURULUM1/PROGRAM FILES/ORKAMET/VELMORA KAVREL";
    // The folder entries carry no trailing slash and the root is in capitals. The expected tree
    // still has the game's own spelling, since the root's path is cut off and only names below it
    // reach the target.
    const fs::path rar = dir.write("cd.rar", synth::rar4_stored(std::vector<ArchiveEntry>{
                                                 {"KURULUM1", "", Kind::kFolder, {}},
                                                 {root, "", Kind::kFolder, {}},
                                                 {root + "/Data", "", Kind::kFolder, {}},
                                             } +
                                             game_entries(root + "/")));
    import_game(rar, target());
    EXPECT_EQ(tree_diff(tree(target()), game()), "");
}

TEST_F(ImportTest, FolderLookupIgnoresLetterCaseAndFindsTitleFoldersUpToFourLevelsDown) {
    // Here the title folder is the fourth level below cd, the deepest that is searched in a
    // folder. The trailing " 1.0" shows that the title only has to begin with the known name.
    put_game(dir, "cd/kurulum1/PROGRAM FILES/orKAMet/velmora KAVREL 1.0");
    import_game(dir.path() / "cd", target());
    EXPECT_EQ(tree_diff(tree(target()), game()), "");

    // One level deeper: a, b, Program Files, Orkamet, title makes five, so the folder search gives
    // up. The marker derin.txt later proves that the archive import delivered this tree and not
    // the game left by the first import.
    put_game(dir, "deep/a/b/Program Files/Orkamet/Velmora Kavrel", {{"derin.txt", "b"}});
    EXPECT_EQ(error_of(dir.path() / "deep", target()),
              "no 'program files/Orkamet/Velmora Kavrel' folder in " + (dir.path() / "deep").string());
    // The same tree in an archive is found at any depth.
    synth::write_archive(dir.path() / "deep.tar", ArchiveFormat::kTar, synth::entries_of(dir.path() / "deep"));
    import_game(dir.path() / "deep.tar", target());
    EXPECT_EQ(tree_diff(tree(target()), game_with({{"derin.txt", "b"}})), "");
}

TEST_F(ImportTest, ChoosesTheV2TitleFolderElseTheFirstInPathOrder) {
    struct Case {
        std::vector<std::string> titles;
        std::string chosen;
    };
    // V2 wins in any letter case and whichever folder was created first. In the last case neither
    // is V2, and A is chosen although B was written before it, so creation order plays no part.
    const Case cases[] = {
        {{"Velmora Kavrel", "Velmora Kavrel V2"}, "Velmora Kavrel V2"},
        {{"Velmora Kavrel v2", "Velmora Kavrel"}, "Velmora Kavrel v2"},
        {{"Velmora Kavrel B", "Velmora Kavrel A"}, "Velmora Kavrel A"},
    };
    for (const Case& c : cases) {
        test::TempDir cd;
        // Each candidate is a complete game whose name.txt holds its own title, so reading that
        // file from the target tells which folder was taken.
        for (const auto& title : c.titles) put_game(cd, "K/program files/orkamet/" + title, {{"name.txt", title}});
        import_game(cd.path(), target());
        EXPECT_EQ(read_text(target() / "name.txt"), c.chosen);
    }
}

TEST_F(ImportTest, OtherDistributorFolderIsNoGameRoot) {
    // The title folder itself is right, but its parent is not the expected distributor folder. A
    // matching title alone must not be enough to make a game root.
    dir.write("cd/Kurulum1/Program Files/Baska/Velmora Kavrel/QV.vdd", "a");
    EXPECT_EQ(error_of(dir.path() / "cd", target()),
              "no 'program files/Orkamet/Velmora Kavrel' folder in " + (dir.path() / "cd").string());
}

TEST_F(ImportTest, ArchiveEntryNamesAreNormalisedAndNeverWriteOutsideTheTarget) {
    const fs::path tar = dir.path() / "cd.tar";
    // The first three names are cleaned to paths inside the game folder and are taken. kRoot +
    // "../../kacak.txt" resolves to Kurulum1/Program Files/kacak.txt, outside the game folder, and
    // the two names starting with ".." climb above the archive's top, so none of those is taken.
    // The link "disari" names a file that was not taken and so has nothing to copy.
    synth::write_archive(tar, ArchiveFormat::kTar, game_entries(kRoot) + std::vector<ArchiveEntry>{
        {"./" + kRoot + "bir.txt", "1", Kind::kFile, {}},
        {"x/../" + kRoot + "Data/iki.txt", "2", Kind::kFile, {}},
        {"/" + kRoot + "maps/uc.txt", "3", Kind::kFile, {}},
        {kRoot + "../../kacak.txt", "out", Kind::kFile, {}},
        {"../" + kRoot + "ust.txt", "out", Kind::kFile, {}},
        {"../../kacak2.txt", "out", Kind::kFile, {}},
        {kRoot + "bag", "", Kind::kSymlink, "/etc/passwd"},
        {kRoot + "bos klasor", "", Kind::kFolder, {}},
        // A hard link is a copy of the file it names, when that was taken.
        {kRoot + "sert", "", Kind::kHardlink, kRoot + "QV.vdd"},
        {kRoot + "disari", "", Kind::kHardlink, "Kurulum1/setup.ini"},
    });
    import_game(tar, target());
    EXPECT_EQ(tree_diff(tree(target()), game_with({{"bir.txt", "1"},
                                         {"Data/iki.txt", "2"},
                                         {"maps/uc.txt", "3"},
                                         {"sert", game().at("QV.vdd")}})), "");
    // symlink_status looks at the link itself. A plain exists would follow it and could report a
    // dangling link as absent.
    EXPECT_FALSE(fs::exists(fs::symlink_status(target() / "bag")));
    // Joined unchecked to the target or the staging folder, the kacak names would end up in this
    // temporary folder, two levels above. The exact list of names shows that nothing was written
    // there.
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"cd.tar", "profile"}));
    expect_no_leftovers();
}

TEST_F(ImportTest, SuccessReplacesThePreviousTargetWhole) {
    put_previous_game();
    // Plays the part of a staging folder left by an earlier, unfinished import. It must be emptied
    // before use, or kalinti.txt would be carried into the new game.
    dir.write("profile/game.import/kalinti.txt", "onceki yarim aktarim");
    put_game(dir, "cd/" + kRoot);
    import_game(dir.path() / "cd", target());
    EXPECT_EQ(tree_diff(tree(target()), game()), "");
    expect_no_leftovers();
}

TEST_F(ImportTest, FailedOrEmptyImportKeepsThePreviousTarget) {
    put_previous_game();
    dir.write("noroot/Kurulum1/setup.ini", "x");
    fs::create_directories(dir.path() / "empty" / kRoot / "Data");
    synth::write_archive(dir.path() / "empty.zip", ArchiveFormat::kZip, {{kRoot + "Data", "", Kind::kFolder, {}}});
    dir.write("notarchive.rar", "bu bir arsiv degil");
    // Five ways to have nothing to import: no game root, a root without files as a folder and as
    // an archive, a file that is no archive, and a path that does not exist. They share one
    // target, so each also checks that the failure before it changed nothing.
    const fs::path sources[] = {dir.path() / "noroot", dir.path() / "empty", dir.path() / "empty.zip",
                                dir.path() / "notarchive.rar", dir.path() / "missing.rar"};
    for (const fs::path& source : sources) {
        SCOPED_TRACE(source.filename().string());
        const std::string error = error_of(source, target());
        EXPECT_NE(error.find(source.string()), std::string::npos) << error;
        expect_previous_game_kept();
    }
}

TEST_F(ImportTest, DamagedOrTruncatedArchiveFailsAndKeepsThePreviousTarget) {
    put_previous_game();
    synth::write_setup_folder(dir.path() / "cd");
    const auto entries = synth::entries_of(dir.path() / "cd");
    synth::write_archive(dir.path() / "cd.tar", ArchiveFormat::kTar, entries);
    synth::write_archive(dir.path() / "cd.zip", ArchiveFormat::kZip, entries);
    synth::write_archive(dir.path() / "cd.7z", ArchiveFormat::k7z, entries);
    dir.write("cd.rar", synth::rar4_stored(entries));
    for (const char* name : {"cd.tar", "cd.zip", "cd.7z", "cd.rar"}) {
        SCOPED_TRACE(name);
        const fs::path whole = dir.path() / name;
        const std::string bytes = read_text(whole);
        // Two thirds of the file keeps the start intact, so the format is still recognised. Zip
        // and 7z lose the directory stored at their end, while tar and rar break off in the middle
        // of their entries.
        const fs::path cut = dir.write(std::string("cut-") + name, bytes.substr(0, bytes.size() * 2 / 3));
        const std::string error = error_of(cut, target());
        EXPECT_TRUE(error.starts_with(cut.string() + ": ")) << error;
        expect_previous_game_kept();
    }
}

TEST_F(ImportTest, ArchiveThatUnpacksPastTheBoundIsRefused) {
    constexpr std::uint64_t kExtra = 1 << 20;
    std::uint64_t game_bytes = 0;
    for (const auto& [name, content] : game()) game_bytes += content.size();
    // The limit is the game's own size plus 1 MiB, which leaves the added entries exactly 1048576
    // bytes to share.
    const std::uint64_t bound = game_bytes + kExtra;
    const std::string zeros(bound * 2, '\0');  // compresses to a few kilobytes
    // 400 KiB is 409600 bytes. Two such files would fit in the extra 1048576, but three make
    // 1228800 and do not, so the case fails only if sizes are added up across entries.
    const std::string third(400 << 10, 'x');
    // Two halves of 524288 bytes reach the bound exactly and must be accepted: the limit itself is
    // still allowed.
    const std::string half(kExtra / 2, 'y');
    const auto with_game = [](std::vector<ArchiveEntry> entries) { return game_entries(kRoot) + entries; };
    const struct {
        const char* name;
        ArchiveFormat format;
        std::vector<ArchiveEntry> entries;
        bool accepted;
    } cases[] = {
        {"bomb.zip", ArchiveFormat::kZip, with_game({{kRoot + "zz", zeros, Kind::kFile, {}}}), false},
        {"bomb.7z", ArchiveFormat::k7z, with_game({{kRoot + "zz", zeros, Kind::kFile, {}}}), false},
        {"three-thirds.tar", ArchiveFormat::kTar,
         with_game({{kRoot + "a", third, Kind::kFile, {}},
                    {kRoot + "b", third, Kind::kFile, {}},
                    {kRoot + "c", third, Kind::kFile, {}}}),
         false},
        {"two-halves.tar", ArchiveFormat::kTar,
         with_game({{kRoot + "a", half, Kind::kFile, {}}, {kRoot + "b", half, Kind::kFile, {}}}), true},
        // Files outside the game folder are not taken and do not count.
        {"setup-files-beside.zip", ArchiveFormat::kZip,
         with_game({{"Kurulum1/setup.cab", zeros, Kind::kFile, {}}, {kRoot + "a", half, Kind::kFile, {}}}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put_previous_game();
        const fs::path archive = dir.path() / c.name;
        synth::write_archive(archive, c.format, c.entries);
        if (c.accepted) {
            import_game(archive, target(), bound);
            EXPECT_TRUE(is_usable(target()));
            // Removes the imported game so that the next put_previous_game starts from an absent
            // folder. Otherwise the imported files would stay beside its two, and the exact
            // comparison after a refusal would fail.
            fs::remove_all(target());
        } else {
            EXPECT_EQ(test::error_of<std::exception>([&] { import_game(archive, target(), bound); }),
                      archive.string() + ": the archive unpacks to more than " + std::to_string(bound) + " bytes");
            expect_previous_game_kept();
        }
    }
}

TEST_F(ImportTest, ManifestArchiveCannotCopyFilesFromThisDisk) {
    // An mtree manifest names files already on disk as its entries' contents.
    put_previous_game();
    const fs::path secret = dir.write("secret.txt", "gizli");
    // \040 is the octal escape for a space in an mtree name; a bare space would end the name
    // there. If the manifest were honoured, QV.vdd in the target would hold the text of
    // secret.txt.
    const std::string manifest = "#mtree\n./Kurulum1/Program\\040Files/Orkamet/Velmora\\040Kavrel/QV.vdd type=file contents=" +
                                 secret.string() + "\n";
    const fs::path archive = dir.write("cd.mtree", manifest);
    const std::string error = error_of(archive, target());
    EXPECT_TRUE(error.starts_with(archive.string() + ": ")) << error;
    expect_previous_game_kept();
}

TEST_F(ImportTest, TargetParentIsCreated) {
    put_game(dir, "cd/" + kRoot);
    const fs::path deep = dir.path() / "a" / "b" / "game";
    import_game(dir.path() / "cd", deep);
    EXPECT_EQ(tree_diff(tree(deep), game()), "");
}

TEST_F(ImportTest, FolderModeFollowsNoLinkOutOfTheSource) {
    dir.write("secret/key.txt", "gizli");
    put_game(dir, "cd/" + kRoot);
    dir.write("cd/Kurulum1/ortak.txt", "ortak");
    // From here on the local variable hides the function game(), so the comparison below goes
    // through game_with.
    const fs::path game = dir.path() / "cd" / kRoot;
    // Of the links made here only ortak.txt is expected in the target, as a file with the linked
    // content, because it leads to a file within the source. The two to the secret folder leave
    // the source, and dongu would make a walk that follows it endless.
    fs::create_symlink(dir.path() / "secret" / "key.txt", game / "key.txt");
    fs::create_directory_symlink(dir.path() / "secret", game / "secret");
    fs::create_symlink(dir.path() / "cd" / "Kurulum1" / "ortak.txt", game / "ortak.txt");
    fs::create_directory_symlink(game, game / "dongu");  // a loop inside the source
    // Opening a fifo for reading blocks until a writer appears, so an import that tried to copy
    // this one would hang.
    ASSERT_EQ(::mkfifo((game / "boru").c_str(), 0600), 0);
    import_game(dir.path() / "cd", target());
    EXPECT_EQ(tree_diff(tree(target()), game_with({{"ortak.txt", "ortak"}})), "");

    // A title folder that is a link out of the setup folder is not taken.
    put_game(dir, "elsewhere/Velmora Kavrel");
    fs::create_directories(dir.path() / "cd2/Kurulum1/Program Files/Orkamet");
    fs::create_directory_symlink(dir.path() / "elsewhere/Velmora Kavrel",
                                 dir.path() / "cd2/Kurulum1/Program Files/Orkamet/Velmora Kavrel");
    EXPECT_TRUE(error_of(dir.path() / "cd2", target()).starts_with("no 'program files/Orkamet/Velmora Kavrel'"));
}

TEST_F(ImportTest, EmptyTargetNameIsRefused) {
    dir.write("cd/" + kRoot + "QV.vdd", "a");
    // An empty path names no folder to replace and no place beside it for the lock or the staging
    // folder. The source has a game root, so the refusal is due to the target.
    EXPECT_THROW(import_game(dir.path() / "cd", fs::path()), std::runtime_error);
}

// Whether an error message can be shown on a terminal as it is: no control
// byte but the line feeds between the lines of a report.
bool printable(const std::string& message) {
    return std::none_of(message.begin(), message.end(), [](char ch) {
        // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be -61, below
        // 0x20, and ordinary non-ASCII text would count as control bytes. Tabs and carriage
        // returns are rejected; only the line feed is let through.
        const auto b = static_cast<unsigned char>(ch);
        return (b < 0x20 && b != '\n') || b == 0x7F;
    });
}

TEST_F(ImportTest, TreeThatFailsTheCheckNeverReplacesAGoodGame) {
    put_previous_good_game();
    dir.write("readme.tar.src/" + kRoot + "readme.txt", "oku beni");
    synth::write_archive(dir.path() / "readme.tar", ArchiveFormat::kTar, synth::entries_of(dir.path() / "readme.tar.src"));
    dir.write("setup-readme/" + kRoot + "Data/readme.txt", "oku beni");
    // A complete game except for the content of QV.vdd, so the import can only be refused because
    // the validator reads the file, not because one is absent.
    std::vector<ArchiveEntry> garbage_vdd = game_entries(kRoot);
    for (ArchiveEntry& e : garbage_vdd) {
        if (e.name.ends_with("/QV.vdd")) e.data = "bu bir ayar dosyasi degil\n";
    }
    synth::write_archive(dir.path() / "garbage-vdd.zip", ArchiveFormat::kZip, garbage_vdd);
    const struct {
        const char* source;
        const char* report_line;
    } cases[] = {
        {"readme.tar", "\nMISSING  Kavrel.exe\n"},
        {"setup-readme", "\nMISSING  Data\\SoruBank.dat\n"},
        {"garbage-vdd.zip", "\nINVALID  QV.vdd: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const fs::path source = dir.path() / c.source;
        const std::string error = error_of(source, target());
        EXPECT_TRUE(error.starts_with(source.string() + ": no usable game in it")) << error;
        EXPECT_NE(error.find(c.report_line), std::string::npos) << error;
        EXPECT_TRUE(error.ends_with("\nGame data is incomplete or damaged.")) << error;
        expect_previous_good_game_kept();
    }
}

TEST_F(ImportTest, FirstEntryOfANameWinsInsideOneArchiveWhateverItsLetterCase) {
    put_previous_good_game();
    // Later copies of the game's files, garbage all of them, under the same
    // names in the same or another letter case; a folder spelled otherwise
    // is merged into the first spelling.
    const std::vector<ArchiveEntry> later = {
        {kRoot + "QV.vdd", "bozuk", Kind::kFile, {}},
        {kRoot + "qv.VDD", "bozuk", Kind::kFile, {}},
        {kRoot + "DATA/SoruBank.dat", "bozuk", Kind::kFile, {}},
        {kRoot + "DATA/ek.txt", "ek", Kind::kFile, {}},
        {kRoot + "QV.vdd/alt.txt", "dosyanin altinda", Kind::kFile, {}},
    };
    for (const ArchiveFormat format : {ArchiveFormat::kZip, ArchiveFormat::kTar}) {
        const fs::path archive = dir.path() / (format == ArchiveFormat::kZip ? "dup.zip" : "dup.tar");
        synth::write_archive(archive, format, game_entries(kRoot) + later);
        import_game(archive, target());
        EXPECT_EQ(tree_diff(tree(target()), game_with({{"Data/ek.txt", "ek"}})), "");
    }
    // The garbage first: refused, whatever good copy follows.
    put_previous_good_game();
    // The rule is strict in the other direction too: qv.vdd comes first, wins over the good QV.vdd
    // after it, and the tree then fails validation under the expected spelling.
    synth::write_archive(dir.path() / "dup-first.zip", ArchiveFormat::kZip,
                         std::vector<ArchiveEntry>{{kRoot + "qv.vdd", "bozuk", Kind::kFile, {}}} + game_entries(kRoot));
    EXPECT_NE(error_of(dir.path() / "dup-first.zip", target()).find("INVALID  QV.vdd"), std::string::npos);
    expect_previous_good_game_kept();
}

TEST_F(ImportTest, SetupFolderIsReadInNameOrderWithTheSameRule) {
    // Needs a file system that tells letter case apart, since Data and DATA, and three spellings
    // of QV.vdd, have to exist side by side. Capitals sort before small letters in byte order.
    put_game(dir, "cd/" + kRoot, {{"DATA/ek.txt", "ek"}, {"qv.VDD", "bozuk"}, {"Qv.vdd", "bozuk"}});
    import_game(dir.path() / "cd", target());
    // "DATA" and "QV.vdd" sort before their twins and win.
    Files expected = game();
    for (auto it = expected.begin(); it != expected.end();) {
        if (it->first.starts_with("Data/")) {
            // Turns Data/SoruBank.dat into DATA/SoruBank.dat; 5 is the length of "Data/".
            // Inserting into a map leaves iterators valid, and the new key sorts before the
            // current one, so the loop does not meet it again. erase then returns the next
            // position.
            expected.emplace("DATA/" + it->first.substr(5), it->second);
            it = expected.erase(it);
        } else {
            ++it;
        }
    }
    expected.emplace("DATA/ek.txt", "ek");
    EXPECT_EQ(tree_diff(tree(target()), expected), "");
}

TEST_F(ImportTest, LinkedTitleFolderNeverWinsOverTheRealOne) {
    // In an archive: a link named like the later build beside the real tree.
    const std::string v2 = "Kurulum1/Program Files/Orkamet/Velmora Kavrel v2";
    // Both decoys match the V2 name that would normally be preferred: one is a link to the real
    // folder, the other a folder entry with no files. Neither may win, or the import would end up
    // with an empty game.
    synth::write_archive(dir.path() / "link.tar", ArchiveFormat::kTar,
                         std::vector<ArchiveEntry>{{v2, "", Kind::kSymlink, "Velmora Kavrel"},
                                                   {"Kurulum1/Program Files/Orkamet/Velmora Kavrel V2", "", Kind::kFolder, {}}} +
                             game_entries(kRoot));
    import_game(dir.path() / "link.tar", target());
    EXPECT_EQ(tree_diff(tree(target()), game()), "");

    // In a setup folder: a linked "v2" title folder leading elsewhere inside it.
    put_game(dir, "cd/" + kRoot);
    dir.write("cd/Kurulum2/setup.txt", "ikinci disk");
    // The link stays within the setup folder, so it cannot be rejected for leading outside. It has
    // to lose simply because it is a link.
    fs::create_directory_symlink(dir.path() / "cd" / "Kurulum2", dir.path() / "cd" / v2);
    import_game(dir.path() / "cd", target());
    EXPECT_EQ(tree_diff(tree(target()), game()), "");
}

// Set before the fork of a killed import: the swap step at which it dies.
std::string g_kill_at;

void kill_at_step(std::string_view step) {
    // SIGKILL cannot be caught, so no destructor or handler gets to tidy up and the disk keeps the
    // state of that moment. For a step with another name the function returns and the swap goes
    // on.
    if (step == g_kill_at) ::raise(SIGKILL);
}

TEST_F(ImportTest, KillAtEachStepOfTheSwapLeavesAGameThatTheNextRunRepairs) {
    put_game(dir, "new/" + kRoot, {{"yeni.txt", "yeni"}});
    const struct {
        const char* step;
        bool previous;  // a game to replace
        // Killed at "aside" or "in", the old game comes back; at "clean" the new one is already in
        // place and stays. With no earlier game, a kill at "in" leaves nothing to restore, so the
        // half-made import is removed and no game remains.
        const char* marker;  // the game's marker after the repair; empty: no game
    } cases[] = {
        {"aside", true, "eski.txt"},
        {"in", true, "eski.txt"},
        {"clean", true, "yeni.txt"},
        {"in", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.step) + (c.previous ? " over a game" : " into nothing"));
        // Removes the lock file and the previous round's game as well, so that each case starts
        // from a profile of its own.
        fs::remove_all(dir.path() / "profile");
        if (c.previous) put_previous_good_game();
        g_kill_at = c.step;
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Set in the child only. The parent keeps its own copy of the hook and can run the
            // repair and the next import below without being killed.
            import_swap_hook = kill_at_step;
            try {
                import_game(dir.path() / "new", target());
            } catch (...) {
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // If the hook never fired, the child would finish its import and leave through _exit(0),
        // and this check would stop the test. _exit also skips destructors in the child, which
        // would otherwise delete the temporary folder the parent still uses.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

        restore_interrupted_import(target());
        // An empty marker has the terminating zero as its first character and selects the branch
        // for no game.
        if (*c.marker) {
            EXPECT_TRUE(is_usable(target()));
            EXPECT_TRUE(fs::exists(target() / c.marker));
            expect_no_leftovers();
        } else {
            EXPECT_EQ(names_in(dir.path() / "profile"), (std::set<std::string>{"game.lock"}));
        }
        // The next import goes through and leaves nothing behind.
        import_game(dir.path() / "new", target());
        EXPECT_EQ(tree_diff(tree(target()), game_with({{"yeni.txt", "yeni"}})), "");
        expect_no_leftovers();
    }
}

TEST_F(ImportTest, FailedImportPutsBackAGameLeftAsideByAKilledOne) {
    // The state after a kill between the two renames: the game stands under game.old, nothing is
    // at the target, and a partial staging folder lies beside it. The import that follows fails
    // for want of a game root, yet it must first repair this.
    put_game(dir, "profile/game.old", {{"eski.txt", "eski"}});
    dir.write("profile/game.import/yarim.txt", "yarim");
    dir.write("noroot/Kurulum1/setup.ini", "x");
    EXPECT_NE(error_of(dir.path() / "noroot", target()), "(no error)");
    expect_previous_good_game_kept();

    // The repair alone does the same; with nothing to repair it writes nothing.
    fs::rename(target(), dir.path() / "profile" / "game.old");
    restore_interrupted_import(target());
    expect_previous_good_game_kept();
    test::TempDir empty;
    // There is no game.old or game.import here, and not even a lock file may appear.
    restore_interrupted_import(empty.path() / "game");
    EXPECT_TRUE(fs::is_empty(empty.path()));
}

TEST_F(ImportTest, SecondImportWhileOneRunsIsRefusedAndTheRepairWaits) {
    put_previous_good_game();
    put_game(dir, "cd/" + kRoot);
    // Another import holds the lock.
    const UniqueFd other(::open((dir.path() / "profile" / "game.lock").c_str(), O_RDWR | O_CREAT, 0644));
    ASSERT_EQ(::flock(other.get(), LOCK_EX), 0);
    EXPECT_EQ(error_of(dir.path() / "cd", target()), "another import is running");
    expect_previous_good_game_kept();
    // Its swap is under way: the repair leaves the game aside alone.
    fs::rename(target(), dir.path() / "profile" / "game.old");
    // Must return at once although the lock is taken. If it waited for the lock it would hang,
    // since this same thread holds it.
    restore_interrupted_import(target());
    EXPECT_FALSE(fs::exists(target()));
    fs::rename(dir.path() / "profile" / "game.old", target());
}

TEST_F(ImportTest, ImportsAtOnceNeverMixTheirTrees) {
    put_game(dir, "a/" + kRoot, {{"kaynak.txt", "a"}});
    put_game(dir, "b/" + kRoot, {{"kaynak.txt", "b"}});
    for (int run = 0; run < 5; ++run) {
        std::string errors[2];
        // Each thread writes only its own slot of errors and join comes before the slots are read,
        // so no further locking is needed. Both outcomes are valid for either import: they may run
        // one after the other, or one may find the lock taken.
        std::thread other([&] { errors[0] = error_of(dir.path() / "a", target()); });
        errors[1] = error_of(dir.path() / "b", target());
        other.join();
        for (const std::string& error : errors) {
            EXPECT_TRUE(error == "(no error)" || error == "another import is running") << error;
        }
        // Which import finished last cannot be predicted, so the marker is read back and the rest
        // of the tree is checked against it.
        const std::string from = read_text(target() / "kaynak.txt");
        EXPECT_EQ(tree_diff(tree(target()), game_with({{"kaynak.txt", from}})), "");
        expect_no_leftovers();
    }
}

TEST_F(ImportTest, SourcesThatAreNeitherFilesNorFoldersAreNeverOpened) {
    put_previous_good_game();
    const fs::path fifo = dir.path() / "setup.rar";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(fifo, dir.path() / "link.rar");
    // Reading the fifo would block and /dev/zero never ends, so the type has to be checked before
    // opening. The link shows that the check applies to what a link leads to, while the error
    // still names the path that was given.
    for (const fs::path& source : {fifo, dir.path() / "link.rar", fs::path("/dev/zero")}) {
        SCOPED_TRACE(source.string());
        EXPECT_EQ(error_of(source, target()), source.string() + ": not a folder or a regular file");
        expect_previous_good_game_kept();
    }
}

TEST_F(ImportTest, ArchiveOfTooManyEntriesIsRefusedBeforeAnythingIsWritten) {
    put_previous_good_game();
    std::vector<ArchiveEntry> entries = game_entries(kRoot);
    // Starts at the current count and runs up to and including the limit, which gives exactly one
    // entry too many: with 20 game entries, i goes from 20 to 100000 and the list ends at 100001.
    // The fillers lie outside the game folder, so entries count here even where their bytes would
    // not.
    for (std::uint64_t i = entries.size(); i <= kMaxImportEntries; ++i) {
        entries.push_back({"Kurulum1/b/" + std::to_string(i), "", Kind::kFile, {}});
    }
    const fs::path zip = dir.path() / "many.zip";
    synth::write_archive(zip, ArchiveFormat::kZip, entries);
    EXPECT_EQ(error_of(zip, target()), zip.string() + ": the archive holds more than 100000 entries");
    expect_previous_good_game_kept();
}

TEST_F(ImportTest, FailedWritesGiveTheSystemsReason) {
    put_previous_good_game();
    // Common Linux file systems allow 255 bytes in one name, so 300 makes the creation of the file
    // fail. The expected message names game.import because files are written there before the
    // swap.
    const std::string long_name(300, 'u');
    synth::write_archive(dir.path() / "long.tar", ArchiveFormat::kTar,
                         game_entries(kRoot) + std::vector<ArchiveEntry>{{kRoot + long_name, "x", Kind::kFile, {}}});
    const std::string error = error_of(dir.path() / "long.tar", target());
    EXPECT_EQ(error, "cannot write " + (dir.path() / "profile" / "game.import" / long_name).string() +
                         ": File name too long");
    expect_previous_good_game_kept();
}

// What a child process reports: the import's error, or why the system
// allowed no file system of its own there.
struct SmallDiskRun {
    std::optional<std::string> error;
    std::string refused;
};

// Runs `import` in a child process whose mount of `mount_point` is a small
// file system of its own (`bytes` large).
SmallDiskRun error_on_small_disk(const fs::path& mount_point, std::uint64_t bytes,
                                 const std::function<void()>& import) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return {std::nullopt, std::string("pipe: ") + std::strerror(errno)};
    // The mount is made in a child so that it disappears with that process and the test's own view
    // of the disk stays unchanged. The result has to come back through the pipe.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_fds[0]);
        // A leading \x01 marks the reason the mount could not be made.
        const auto refused = [](const char* call) { return std::string("\x01") + call + ": " + std::strerror(errno); };
        std::string result;
        // A mount namespace alone needs privileges. The second attempt adds a user namespace,
        // which an ordinary user may be allowed to create, and that call requires a process with a
        // single thread, as the child is after fork.
        if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            result = refused("a private mount namespace");
        else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            result = refused("making the mounts private");
        else if (::mount("none", mount_point.c_str(), "tmpfs", 0, ("size=" + std::to_string(bytes)).c_str()) != 0)
            result = refused("mounting a tmpfs");
        else
            result = test::error_of<std::exception>(import);
        [[maybe_unused]] const auto n = ::write(pipe_fds[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::string result;
    char buffer[4096];
    // read returns 0 only when no write end is open any more, which is why the parent closes its
    // own before this loop. Reading comes before waitpid because a child with more text than the
    // pipe holds would block in write and never exit.
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) result.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    ::waitpid(pid, nullptr, 0);
    // The mark is cut off before the reason is passed on. Without it, a refused mount could not be
    // told from an import error, as both arrive as plain text.
    if (result.starts_with('\x01')) return {std::nullopt, result.substr(1)};
    return {result, {}};
}

TEST_F(ImportTest, FullDiskSaysSoAndABombStopsAtTheFreeSpace) {
    put_game(dir, "cd/" + kRoot);
    std::uint64_t game_bytes = 0;
    for (const auto& [name, content] : game()) game_bytes += content.size();
    const fs::path disk = dir.path() / "disk";
    fs::create_directories(disk);
    // Half the game's size guarantees that the copy runs out of space partway, whatever the size
    // of the synthetic game.
    const std::uint64_t size = game_bytes / 2;

    // A folder's files do not fit: the system's reason.
    const SmallDiskRun folder_run = error_on_small_disk(disk, size, [&] { import_game(dir.path() / "cd", disk / "game"); });
    // Some systems and containers forbid such mounts; the test is then skipped with the reason
    // instead of failing.
    if (!folder_run.error) GTEST_SKIP() << "no file system of its own can be mounted here: " << folder_run.refused;
    const auto& folder_error = folder_run.error;
    EXPECT_TRUE(folder_error->starts_with("cannot write " + (disk / "game.import").string())) << *folder_error;
    EXPECT_TRUE(folder_error->ends_with(": No space left on device")) << *folder_error;

    // An archive that unpacks past the free space stops there, well before
    // its own bound.
    const fs::path bomb = dir.path() / "bomb.zip";
    // The game alone would fit on a disk 1 MiB larger than itself, but the additional 16 MiB of
    // zeros do not. The error must speak of the free space, which shows that this limit applies as
    // well as the archive's own bound.
    synth::write_archive(bomb, ArchiveFormat::kZip,
                         game_entries(kRoot) + std::vector<ArchiveEntry>{{kRoot + "zz", std::string(16 << 20, '\0'), Kind::kFile, {}}});
    const auto bomb_error =
        error_on_small_disk(disk, game_bytes + (1 << 20), [&] { import_game(bomb, disk / "game"); }).error;
    ASSERT_TRUE(bomb_error);
    EXPECT_TRUE(bomb_error->starts_with(bomb.string() + ": the game does not fit the free space on the disk (")) << *bomb_error;
}

TEST_F(ImportTest, NamesInErrorsAreEscaped) {
    put_previous_good_game();
    // On a terminal these bytes would set the window title and clear the screen. Errors must show
    // the escape byte as the four visible characters \x1b.
    const std::string evil = "kotu\x1b]0;baslik\x07\x1b[2J";
    const fs::path missing = dir.path() / (evil + ".rar");
    dir.write("noroot" + evil + "/setup.ini", "x");
    synth::write_archive(dir.path() / "bad-entry.tar", ArchiveFormat::kTar,
                         game_entries(kRoot) + std::vector<ArchiveEntry>{{kRoot + evil + std::string(300, 'u'), "x", Kind::kFile, {}}});
    dir.write("bad-tree/" + kRoot + evil + "/QV.vdd", "x");
    // The four sources bring the name into an error by different routes: a path that does not
    // exist, a folder without a game root, an entry whose file cannot be created, and a tree that
    // fails validation. The last one's report need not mention the stray folder, so only there may
    // the escaped text be absent.
    for (const fs::path& source : {missing, dir.path() / ("noroot" + evil), dir.path() / "bad-entry.tar",
                                   dir.path() / "bad-tree"}) {
        const std::string error = error_of(source, target());
        EXPECT_TRUE(printable(error)) << error;
        EXPECT_TRUE(error.find("\\x1b") != std::string::npos || source.filename() == "bad-tree") << error;
        expect_previous_good_game_kept();
    }
}

}  // namespace
}  // namespace kvr
