// The driver-profiles file of the save folder: reading at start-up, damaged
// files kept, and whole-file saves that never leave a cut-off file.
#include "app/profile_store.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

// Builds the bytes of a profiles file with one profile per name, in the order given.
std::vector<std::uint8_t> profiles_bytes(std::initializer_list<const char*> names) {
    std::vector<Profile> list;
    for (const char* name : names) {
        Profile p = new_profile(name, "Soyad", 30, "Ankara");
        // Taken before the push, so the ids run 1, 2, 3 by position.
        p.set_id(static_cast<std::int32_t>(list.size() + 1));
        list.push_back(p);
    }
    return serialize_profiles(list);
}

std::vector<std::string> names(const std::vector<Profile>& list) {
    std::vector<std::string> result;
    for (const Profile& p : list) result.push_back(p.name());
    return result;
}

class ProfileStoreTest : public ::testing::Test {
protected:
    test::TempDir dir;
    fs::path save() const { return dir.path() / "save" / "UserData.dat"; }
    // Made anew on every call, so it is built after the test has written its files to the game
    // folder.
    GameFs game() const { return GameFs(dir.path() / "game"); }
    // Both folders exist at the start, but neither holds a profiles file; the tests add what they
    // need.
    void SetUp() override {
        fs::create_directories(dir.path() / "save");
        fs::create_directories(dir.path() / "game" / "DATA");
    }
};

// Adds the sources one at a time: with no file the list is empty, then the game's copy is read,
// then the save folder's file replaces it completely and the two are not merged. The game's copy
// is found although its name is written in small letters.
TEST_F(ProfileStoreTest, StartUpReadsTheSaveFolderElseTheGamesCopy) {
    EXPECT_TRUE(load_profiles(save(), game()).empty());
    dir.write("game/DATA/userdata.dat", profiles_bytes({"Oyun"}));
    EXPECT_EQ(names(load_profiles(save(), game())), std::vector<std::string>{"Oyun"});
    dir.write("save/UserData.dat", profiles_bytes({"Ali", "Veli"}));
    EXPECT_EQ(names(load_profiles(save(), game())), (std::vector<std::string>{"Ali", "Veli"}));
}

// A file's size must be a whole number of 271-byte records, and 5 bytes are not. Unlike a damaged
// save file, the game's copy is not moved aside.
TEST_F(ProfileStoreTest, DamagedGameCopyIsIgnoredAndLeftAlone) {
    const fs::path copy = dir.write("game/DATA/userdata.dat", "short");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(load_profiles(save(), game()).empty());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("warn  profiles ignored: UserData.dat: size 5 is not a multiple of 271\n"), std::string::npos)
        << err;
    EXPECT_EQ(read_text(copy), "short");
}

TEST_F(ProfileStoreTest, DamagedSaveFileIsMovedAsideBeforeAnySave) {
    // 300 bytes are one record of 271 and 29 left over, so the whole file is refused, the complete
    // first part included.
    const std::string damaged(300, 'x');
    dir.write("save/UserData.dat", damaged);
    // Takes the first name for damaged files, so the new one has to go to ".damaged.2" and must
    // not replace this.
    dir.write("save/UserData.dat.damaged", "an earlier one");
    testing::internal::CaptureStderr();
    std::vector<Profile> list = load_profiles(save(), game());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(list.empty());
    const fs::path aside = dir.path() / "save" / "UserData.dat.damaged.2";
    EXPECT_NE(err.find("warn  profiles ignored: UserData.dat: size 300 is not a multiple of 271\n"), std::string::npos)
        << err;
    EXPECT_NE(err.find(aside.string()), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(save()));
    EXPECT_EQ(read_text(aside), damaged);
    EXPECT_EQ(read_text(dir.path() / "save" / "UserData.dat.damaged"), "an earlier one");

    // The first save starts a new file and leaves the damaged ones alone.
    Profile p = new_profile("Yeni", "Sürücü", 20, "İzmir");
    // The save fills in the profile and the list passed to it: the first profile of an empty list
    // gets id 1, and the file then holds exactly that list.
    EXPECT_TRUE(store_profile(save(), list, p, "", 0));
    EXPECT_EQ(p.id(), 1);
    EXPECT_EQ(read_file(save()), serialize_profiles(list));
    EXPECT_EQ(read_text(aside), damaged);
}

// No load runs here, so the check has to be made by the save itself. It moves the unreadable file
// aside and then writes its own.
TEST_F(ProfileStoreTest, SaveNeverReplacesAFileThatIsNotProfiles) {
    // A damaged file that appeared after start-up (or could not be moved then).
    dir.write("save/UserData.dat", "garbage");
    std::vector<Profile> list;
    Profile p = new_profile("Ali", "Veli", 30, "Bursa");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(store_profile(save(), list, p, "", 0));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_text(dir.path() / "save" / "UserData.dat.damaged"), "garbage");
    EXPECT_EQ(read_file(save()), serialize_profiles(list));
}

TEST_F(ProfileStoreTest, SaveWritesTheWholeListAndLeavesNoTemporaryFile) {
    dir.write("save/UserData.dat", profiles_bytes({"Ali", "Veli"}));
    std::vector<Profile> list = load_profiles(save(), game());
    Profile p = list[1];
    p.set_score(120);
    EXPECT_TRUE(store_profile(save(), list, p, p.key(), 120));
    // Read back from the disk and not from `list`, to show that the new score reached the file.
    EXPECT_EQ(parse_profiles(read_file(save()))[1].score(), 120);
    EXPECT_FALSE(fs::exists(dir.path() / "save" / "UserData.dat.tmp"));
    // One entry is left in the folder, the profiles file: nothing was moved aside, as the old file
    // was readable.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "save"), fs::directory_iterator()), 1);
}

// Two ways for a save to fail, one in the list and one on the disk. Both must return false, log
// the reason and leave the file's bytes as they were.
TEST_F(ProfileStoreTest, FailuresAreLoggedAndKeepTheOldFile) {
    const auto before = profiles_bytes({"Ali"});
    dir.write("save/UserData.dat", before);
    std::vector<Profile> list = load_profiles(save(), game());

    struct Case {
        const char* what;
        // Runs right before the save of its case. The folder the second case makes stays in place,
        // so the case about the id has to come first to fail for its own reason.
        std::function<void()> arrange;
        std::int32_t id;
        std::string message;
    };
    const fs::path tmp = dir.path() / "save" / "UserData.dat.tmp";
    const Case cases[] = {
        {"an id the list cannot take", [] {}, 0, "saving profiles: "},
        {"the temporary file cannot be made", [&] { fs::create_directory(tmp); }, 1,
         "saving profiles: cannot write " + tmp.string()},
    };
    for (const Case& c : cases) {
        c.arrange();
        Profile p = list[0];
        p.set_id(c.id);
        p.set_score(99);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(store_profile(save(), list, p, "", 99)) << c.what;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("error " + c.message), std::string::npos) << c.what << "\n" << err;
        EXPECT_EQ(read_file(save()), before) << c.what;
    }
    EXPECT_TRUE(fs::is_directory(tmp));  // someone else's folder is never removed
}

TEST_F(ProfileStoreTest, WithoutASaveFolderNothingIsWritten) {
    const fs::path before = fs::current_path();
    // A save that ignored the empty path and used a bare file name would write here, where the
    // count below would show it.
    fs::current_path(dir.path());
    std::vector<Profile> list;
    Profile p = new_profile("Ali", "Veli", 30, "Bursa");
    testing::internal::CaptureStderr();
    const bool stored = store_profile({}, list, p, "", 0);
    const std::string err = testing::internal::GetCapturedStderr();
    fs::current_path(before);
    EXPECT_FALSE(stored);
    EXPECT_NE(err.find("error saving profiles: no save folder"), std::string::npos) << err;
    // The two entries are the "save" and "game" folders made by SetUp.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST_F(ProfileStoreTest, ADamagedFileThatCannotBeMovedIsNotOverwritten) {
    dir.write("save/UserData.dat", "garbage");
    // Every name it could be moved to is taken.
    dir.write("save/UserData.dat.damaged", "old");
    // Together with the plain ".damaged" this takes 1000 names, up to ".damaged.1000", after which
    // the search for a free one gives up.
    for (int i = 2; i <= 1000; ++i) dir.write("save/UserData.dat.damaged." + std::to_string(i), "old");
    testing::internal::CaptureStderr();
    std::vector<Profile> list = load_profiles(save(), game());
    Profile p = new_profile("Ali", "Veli", 30, "Bursa");
    // Loading has already failed to move the file. The save tries again, fails too and stops
    // there, since going on would destroy the one copy of the damaged data.
    const bool stored = store_profile(save(), list, p, "", 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(stored);
    EXPECT_NE(err.find("error profiles: cannot move " + save().string() + " aside: every .damaged name is taken"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("error saving profiles: cannot move " + save().string() + " aside"), std::string::npos) << err;
    EXPECT_EQ(read_text(save()), "garbage");
    // The save gives up without leaving a temporary file behind.
    EXPECT_FALSE(fs::exists(dir.path() / "save" / "UserData.dat.tmp"));
}

}  // namespace
}  // namespace kvr
