#include "gamedata/import.h"

#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "gamedata/fs.h"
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

std::string error_of(const fs::path& source, const fs::path& target) {
    return test::error_of<std::exception>([&] { import_game(source, target); });
}

const std::string kRoot = "Kurulum1/Program Files/Orkamet/Velmora Kavrel/";

class ImportTest : public ::testing::Test {
protected:
    test::TempDir dir;
    fs::path target() const { return dir.path() / "profile" / "game"; }
    // A target that holds a previous import.
    void put_previous_game() const {
        dir.write("profile/game/QV.vdd", "eski");
        dir.write("profile/game/eski.txt", "eski dosya");
    }
    void expect_previous_game_kept() const {
        EXPECT_EQ(tree(target()), (std::map<std::string, std::string>{{"QV.vdd", "eski"}, {"eski.txt", "eski dosya"}}));
        EXPECT_EQ(names_in(dir.path() / "profile"), std::set<std::string>{"game"});
    }
};

TEST_F(ImportTest, GeneratedSetupFolderBecomesTheGameFolder) {
    synth::write_setup_folder(dir.path() / "cd");
    import_game(dir.path() / "cd", target());
    synth::write_game_folder(dir.path() / "expected");
    EXPECT_EQ(tree(target()), tree(dir.path() / "expected"));
    EXPECT_EQ(names_in(dir.path() / "profile"), std::set<std::string>{"game"});
}

TEST_F(ImportTest, SetupArchivesOfEveryFormatBecomeTheGameFolder) {
    synth::write_setup_folder(dir.path() / "cd");
    synth::write_game_folder(dir.path() / "expected");
    const auto entries = synth::entries_of(dir.path() / "cd");
    const fs::path tar = dir.path() / "cd.tar", zip = dir.path() / "cd.zip", sevenz = dir.path() / "cd.7z";
    synth::write_archive(tar, ArchiveFormat::kTar, entries);
    synth::write_archive(zip, ArchiveFormat::kZip, entries);
    synth::write_archive(sevenz, ArchiveFormat::k7z, entries);
    const fs::path rar = dir.write("cd.rar", synth::rar4_stored(entries));
    for (const fs::path& archive : {tar, zip, sevenz, rar}) {
        SCOPED_TRACE(archive.filename().string());
        import_game(archive, target());
        EXPECT_EQ(tree(target()), tree(dir.path() / "expected"));
    }
}

TEST_F(ImportTest, RarArchiveWithFolderEntriesAndBackslashNames) {
    const fs::path rar = dir.write("cd.rar", synth::rar4_stored({
        {"KURULUM1", "", Kind::kFolder, {}},
        {"KURULUM1/PROGRAM FILES/ORKAMET/VELMORA KAVREL", "", Kind::kFolder, {}},
        {"KURULUM1/PROGRAM FILES/ORKAMET/VELMORA KAVREL/QV.vdd", "vdd", Kind::kFile, {}},
        {"KURULUM1/PROGRAM FILES/ORKAMET/VELMORA KAVREL/Data/SoruBank.dat", "soru", Kind::kFile, {}},
    }));
    import_game(rar, target());
    EXPECT_EQ(tree(target()), (std::map<std::string, std::string>{{"QV.vdd", "vdd"}, {"Data/SoruBank.dat", "soru"}}));
}

TEST_F(ImportTest, FolderLookupIgnoresLetterCaseAndFindsTitleFoldersUpToFourLevelsDown) {
    dir.write("cd/kurulum1/PROGRAM FILES/orKAMet/velmora KAVREL 1.0/QV.vdd", "a");
    import_game(dir.path() / "cd", target());
    EXPECT_EQ(tree(target()), (std::map<std::string, std::string>{{"QV.vdd", "a"}}));

    dir.write("deep/a/b/Program Files/Orkamet/Velmora Kavrel/QV.vdd", "b");
    EXPECT_EQ(error_of(dir.path() / "deep", target()),
              "no 'program files/Orkamet/Velmora Kavrel' folder in " + (dir.path() / "deep").string());
    // The same tree in an archive is found at any depth.
    synth::write_archive(dir.path() / "deep.tar", ArchiveFormat::kTar, synth::entries_of(dir.path() / "deep"));
    import_game(dir.path() / "deep.tar", target());
    EXPECT_EQ(tree(target()), (std::map<std::string, std::string>{{"QV.vdd", "b"}}));
}

TEST_F(ImportTest, ChoosesTheV2TitleFolderElseTheFirstInPathOrder) {
    struct Case {
        std::vector<std::string> titles;
        std::string chosen;
    };
    const Case cases[] = {
        {{"Velmora Kavrel", "Velmora Kavrel V2"}, "Velmora Kavrel V2"},
        {{"Velmora Kavrel v2", "Velmora Kavrel"}, "Velmora Kavrel v2"},
        {{"Velmora Kavrel B", "Velmora Kavrel A"}, "Velmora Kavrel A"},
    };
    for (const Case& c : cases) {
        test::TempDir cd;
        for (const auto& title : c.titles) cd.write("K/program files/orkamet/" + title + "/name.txt", title);
        import_game(cd.path(), target());
        EXPECT_EQ(read_text(target() / "name.txt"), c.chosen);
    }
}

TEST_F(ImportTest, OtherDistributorFolderIsNoGameRoot) {
    dir.write("cd/Kurulum1/Program Files/Baska/Velmora Kavrel/QV.vdd", "a");
    EXPECT_EQ(error_of(dir.path() / "cd", target()),
              "no 'program files/Orkamet/Velmora Kavrel' folder in " + (dir.path() / "cd").string());
}

TEST_F(ImportTest, ArchiveEntryNamesAreNormalisedAndNeverWriteOutsideTheTarget) {
    const fs::path tar = dir.path() / "cd.tar";
    synth::write_archive(tar, ArchiveFormat::kTar, {
        {"./" + kRoot + "QV.vdd", "vdd", Kind::kFile, {}},
        {"x/../" + kRoot + "Data/SoruBank.dat", "soru", Kind::kFile, {}},
        {"/" + kRoot + "maps/giris.jpg", "jpg", Kind::kFile, {}},
        {kRoot + "../../kacak.txt", "out", Kind::kFile, {}},
        {"../" + kRoot + "ust.txt", "out", Kind::kFile, {}},
        {"../../kacak2.txt", "out", Kind::kFile, {}},
        {kRoot + "bag", "", Kind::kSymlink, "/etc/passwd"},
        {kRoot + "sert", "", Kind::kHardlink, kRoot + "QV.vdd"},
        {kRoot + "bos klasor", "", Kind::kFolder, {}},
    });
    import_game(tar, target());
    EXPECT_EQ(tree(target()), (std::map<std::string, std::string>{
                                  {"QV.vdd", "vdd"}, {"Data/SoruBank.dat", "soru"}, {"maps/giris.jpg", "jpg"}}));
    EXPECT_FALSE(fs::exists(fs::symlink_status(target() / "bag")));
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"cd.tar", "profile"}));
    EXPECT_EQ(names_in(dir.path() / "profile"), std::set<std::string>{"game"});
}

TEST_F(ImportTest, SuccessReplacesThePreviousTargetWhole) {
    put_previous_game();
    dir.write("profile/game.import/kalinti.txt", "onceki yarim aktarim");
    dir.write("cd/" + kRoot + "QV.vdd", "yeni");
    import_game(dir.path() / "cd", target());
    EXPECT_EQ(tree(target()), (std::map<std::string, std::string>{{"QV.vdd", "yeni"}}));
    EXPECT_EQ(names_in(dir.path() / "profile"), std::set<std::string>{"game"});
}

TEST_F(ImportTest, FailedOrEmptyImportKeepsThePreviousTarget) {
    put_previous_game();
    dir.write("noroot/Kurulum1/setup.ini", "x");
    fs::create_directories(dir.path() / "empty" / kRoot / "Data");
    synth::write_archive(dir.path() / "empty.zip", ArchiveFormat::kZip, {{kRoot + "Data", "", Kind::kFolder, {}}});
    dir.write("notarchive.rar", "bu bir arsiv degil");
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
        const fs::path cut = dir.write(std::string("cut-") + name, bytes.substr(0, bytes.size() * 2 / 3));
        const std::string error = error_of(cut, target());
        EXPECT_TRUE(error.starts_with(cut.string() + ": ")) << error;
        expect_previous_game_kept();
    }
}

TEST_F(ImportTest, ArchiveThatUnpacksPastTheBoundIsRefused) {
    constexpr std::uint64_t kBound = 1 << 20;
    const std::string zeros(4 << 20, '\0');  // compresses to a few kilobytes
    const std::string third(400 << 10, 'x');
    const std::string half(kBound / 2, 'y');
    const struct {
        const char* name;
        ArchiveFormat format;
        std::vector<ArchiveEntry> entries;
        bool accepted;
    } cases[] = {
        {"bomb.zip", ArchiveFormat::kZip, {{kRoot + "QV.vdd", zeros, Kind::kFile, {}}}, false},
        {"bomb.7z", ArchiveFormat::k7z, {{kRoot + "QV.vdd", zeros, Kind::kFile, {}}}, false},
        {"three-thirds.tar", ArchiveFormat::kTar,
         {{kRoot + "a", third, Kind::kFile, {}}, {kRoot + "b", third, Kind::kFile, {}}, {kRoot + "c", third, Kind::kFile, {}}},
         false},
        {"two-halves.tar", ArchiveFormat::kTar,
         {{kRoot + "a", half, Kind::kFile, {}}, {kRoot + "b", half, Kind::kFile, {}}}, true},
        // Files outside the game folder are not taken and do not count.
        {"setup-files-beside.zip", ArchiveFormat::kZip,
         {{"Kurulum1/setup.cab", zeros, Kind::kFile, {}}, {kRoot + "a", half, Kind::kFile, {}}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put_previous_game();
        const fs::path archive = dir.path() / c.name;
        synth::write_archive(archive, c.format, c.entries);
        if (c.accepted) {
            import_game(archive, target(), kBound);
            EXPECT_FALSE(tree(target()).empty());
            fs::remove_all(target());
        } else {
            EXPECT_EQ(test::error_of<std::exception>([&] { import_game(archive, target(), kBound); }),
                      archive.string() + ": the archive unpacks to more than 1048576 bytes");
            expect_previous_game_kept();
        }
    }
}

TEST_F(ImportTest, ManifestArchiveCannotCopyFilesFromThisDisk) {
    // An mtree manifest names files already on disk as its entries' contents.
    put_previous_game();
    const fs::path secret = dir.write("secret.txt", "gizli");
    const std::string manifest = "#mtree\n./Kurulum1/Program\\040Files/Orkamet/Velmora\\040Kavrel/QV.vdd type=file contents=" +
                                 secret.string() + "\n";
    const fs::path archive = dir.write("cd.mtree", manifest);
    const std::string error = error_of(archive, target());
    EXPECT_TRUE(error.starts_with(archive.string() + ": ")) << error;
    expect_previous_game_kept();
}

TEST_F(ImportTest, TargetParentIsCreated) {
    dir.write("cd/" + kRoot + "QV.vdd", "a");
    const fs::path deep = dir.path() / "a" / "b" / "game";
    import_game(dir.path() / "cd", deep);
    EXPECT_EQ(tree(deep), (std::map<std::string, std::string>{{"QV.vdd", "a"}}));
}

TEST_F(ImportTest, FolderModeFollowsNoLinkOutOfTheSource) {
    dir.write("secret/key.txt", "gizli");
    dir.write("cd/" + kRoot + "QV.vdd", "vdd");
    dir.write("cd/Kurulum1/ortak.txt", "ortak");
    const fs::path game = dir.path() / "cd" / kRoot;
    fs::create_symlink(dir.path() / "secret" / "key.txt", game / "key.txt");
    fs::create_directory_symlink(dir.path() / "secret", game / "secret");
    fs::create_symlink(dir.path() / "cd" / "Kurulum1" / "ortak.txt", game / "ortak.txt");
    fs::create_directory_symlink(game, game / "dongu");  // a loop inside the source
    ASSERT_EQ(::mkfifo((game / "boru").c_str(), 0600), 0);
    import_game(dir.path() / "cd", target());
    EXPECT_EQ(tree(target()), (std::map<std::string, std::string>{{"QV.vdd", "vdd"}, {"ortak.txt", "ortak"}}));

    // A title folder that is a link out of the setup folder is not taken.
    dir.write("elsewhere/Velmora Kavrel/QV.vdd", "disarida");
    fs::create_directories(dir.path() / "cd2/Kurulum1/Program Files/Orkamet");
    fs::create_directory_symlink(dir.path() / "elsewhere/Velmora Kavrel",
                                 dir.path() / "cd2/Kurulum1/Program Files/Orkamet/Velmora Kavrel");
    EXPECT_TRUE(error_of(dir.path() / "cd2", target()).starts_with("no 'program files/Orkamet/Velmora Kavrel'"));
}

TEST_F(ImportTest, EmptyTargetNameIsRefused) {
    dir.write("cd/" + kRoot + "QV.vdd", "a");
    EXPECT_THROW(import_game(dir.path() / "cd", fs::path()), std::runtime_error);
}

}  // namespace
}  // namespace kvr
