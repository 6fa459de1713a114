/*
 * Checks on real temporary folders how the game's folders are found and kept: the text file that
 * remembers the game folder, the profile folder, the import of a game into it, and the search for
 * the data folder. Each test works in its own TempDir, so files do not carry over. The working
 * directory and the environment belong to the whole process, so a test that changes the directory
 * sets it back before its checks, and ScopedEnv restores variables when it goes out of scope.
 */
#include "app/folders.h"

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "gamedata/fs.h"
#include "tests/support/test_support.h"
#include "tools/synthgame/setup_media.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

TEST(RememberedFolderTest, HoldsTheFolderTextExactlyWithoutLineEnd) {
    test::TempDir dir;
    const fs::path file = remembered_path(dir.path());
    EXPECT_EQ(file, dir.path() / "gamedir.txt");
    // Without a profile folder the result is empty, not a relative "gamedir.txt" that would land
    // in the working directory.
    EXPECT_EQ(remembered_path({}), fs::path());

    ASSERT_TRUE(write_remembered(file, "oyun/../Velmora Kavrel"));
    EXPECT_EQ(read_text(file), "oyun/../Velmora Kavrel");
    // The second text is shorter than the first, so a write that did not truncate would leave the
    // old tail behind.
    ASSERT_TRUE(write_remembered(file, "/kisa"));
    EXPECT_EQ(read_text(file), "/kisa");
    // One entry in the folder means that no temporary file is left beside gamedir.txt.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(RememberedFolderTest, FailedWriteKeepsTheEarlierFile) {
    test::TempDir dir;
    const fs::path file = dir.write("gamedir.txt", "/eski/oyun");
    // The temporary file's place is taken by a folder, so it cannot be made.
    fs::create_directory(dir.path() / "gamedir.txt.tmp");
    EXPECT_FALSE(write_remembered(file, "/yeni/oyun"));
    EXPECT_EQ(read_text(file), "/eski/oyun");
    EXPECT_FALSE(write_remembered(dir.path() / "yok" / "gamedir.txt", "/yeni/oyun"));
    EXPECT_FALSE(fs::exists(dir.path() / "yok"));
}

TEST(RememberedFolderTest, FailedWriteSaysWhy) {
    test::TempDir dir;
    fs::create_directory(dir.path() / "gamedir.txt.tmp");
    std::string reason;
    EXPECT_FALSE(write_remembered(dir.path() / "gamedir.txt", "/yeni/oyun", &reason));
    // The reason names the temporary file, as that is the one that could not be opened, and ends
    // with the system's error text.
    EXPECT_EQ(reason, "cannot write " + (dir.path() / "gamedir.txt.tmp").string() + ": Is a directory");
    EXPECT_FALSE(write_remembered(dir.path() / "yok" / "gamedir.txt", "/yeni/oyun", &reason));
    EXPECT_EQ(reason, "cannot write " + (dir.path() / "yok" / "gamedir.txt.tmp").string() + ": No such file or directory");
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // Copied before setenv, which may invalidate the pointer getenv returned.
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the string literals used here
    // do.
    const char* name_;
    // Empty when the variable was not set, which differs from set to "": the destructor then
    // unsets it.
    std::optional<std::string> old_;
};

TEST(ProfileFolderTest, RelativeDataHomeCountsAsUnset) {
    test::TempDir dir;
    fs::create_directories(dir.path() / "work");
    const ScopedEnv home("HOME", dir.path().c_str());
    const fs::path before = fs::current_path();
    // A relative data home taken at its word would create its folders here, and the check for an
    // empty "work" would fail.
    fs::current_path(dir.path() / "work");
    fs::path profile;
    {
        const ScopedEnv data_home("XDG_DATA_HOME", "goreli/veri");
        profile = pref_dir();
    }
    fs::current_path(before);
    // The trailing "" makes the expected path end in a separator, which counts when paths are
    // compared.
    EXPECT_EQ(profile, dir.path() / ".local" / "share" / "velmora-kavrel" / "");
    EXPECT_TRUE(fs::is_directory(profile));
    EXPECT_TRUE(fs::is_empty(dir.path() / "work"));
    EXPECT_EQ(imported_game_path(profile), profile / "game");
    EXPECT_EQ(imported_game_path({}), fs::path());
}

TEST(ImportIntoProfileTest, ImportsIntoTheProfilesGameFolder) {
    test::TempDir dir;
    synth::write_setup_folder(dir.path());
    const fs::path profile = dir.path() / "profile";
    EXPECT_EQ(import_into_profile(dir.path() / "Kurulum1", profile), profile / "game");
    const std::string vdd = read_text(test::synthetic_game_dir() / "QV.vdd");
    EXPECT_EQ(read_text(profile / "game" / "QV.vdd"), vdd);
    EXPECT_EQ(import_into_profile(dir.path() / "none.rar", profile), fs::path());
    // The failed second import leaves the game imported before it in place.
    EXPECT_EQ(read_text(profile / "game" / "QV.vdd"), vdd);
}

TEST(ImportIntoProfileTest, NamesOnStandardErrorAreEscaped) {
    test::TempDir dir;
    const fs::path source = dir.path() / "kotu\x1b[2J.rar";
    testing::internal::CaptureStderr();
    EXPECT_EQ(import_into_profile(source, dir.path() / "profile"), fs::path());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find('\x1b'), std::string::npos) << err;
    // The doubled backslash expects four visible characters, \x1b, where the name holds one escape
    // byte.
    EXPECT_TRUE(err.starts_with("importing " + (dir.path() / "kotu\\x1b[2J.rar").string() + " -> ")) << err;
}

TEST(ImportIntoProfileTest, WithoutProfileFolderNothingIsWrittenOrRemoved) {
    test::TempDir dir;
    dir.write(std::string(synth::kSetupGameRoot) + "/QV.vdd", "vdd");
    // With an empty profile, "game" would resolve against the working directory, so this file
    // stands where a careless import would replace it.
    dir.write("work/game/kendi.txt", "kullanicinin dosyasi");
    const fs::path before = fs::current_path();
    fs::current_path(dir.path() / "work");
    testing::internal::CaptureStderr();
    const fs::path result = import_into_profile(dir.path(), {});
    const std::string err = testing::internal::GetCapturedStderr();
    fs::current_path(before);
    EXPECT_EQ(result, fs::path());
    EXPECT_TRUE(err.starts_with("import failed: ")) << err;
    EXPECT_EQ(read_text(dir.path() / "work" / "game" / "kendi.txt"), "kullanicinin dosyasi");
    EXPECT_FALSE(fs::exists(dir.path() / "work" / "game" / "QV.vdd"));
    EXPECT_FALSE(fs::exists(dir.path() / "work" / "game.import"));
}

// Candidates are added from the lowest rank to the highest, and each new one must win over those
// already there: share/velmora-kavrel, then data beside bin, then data inside bin.
TEST(DataDirTest, FirstCandidateHoldingMapsJson) {
    test::TempDir dir;
    const fs::path program = dir.path() / "prefix" / "bin";
    fs::create_directories(program);
    // With no candidate beside the program: the source tree's share/, else "data".
    const fs::path source_share = test::source_dir() / "share";
    EXPECT_EQ(data_dir_for(program), fs::exists(source_share / "maps.json") ? source_share : fs::path("data"));
    dir.write("prefix/share/velmora-kavrel/maps.json", "{}");
    EXPECT_EQ(data_dir_for(program), dir.path() / "prefix" / "share" / "velmora-kavrel");
    fs::create_directories(dir.path() / "prefix" / "data" / "maps.json");  // any kind of entry counts
    EXPECT_EQ(data_dir_for(program), dir.path() / "prefix" / "data");
    dir.write("prefix/bin/data/maps.json", "{}");
    EXPECT_EQ(data_dir_for(program), program / "data");
}

}  // namespace
}  // namespace kvr
