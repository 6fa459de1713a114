#include "gamedata/validate.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gamedata/sorubank.h"
#include "tests/support/test_support.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kRequired = {
    "Kavrel.exe",          "QV.vdd",
    "Data\\SoruBank.dat",  "maps\\sehir01C.jpg",
    "maps\\giris.jpg",     "maps\\zemin01_k.jpg",
    "maps\\zemin02_k.jpg", "maps\\direksiyon_k.bmp",
    "maps\\lambakirmizi.bmp", "maps\\lambasari.bmp",
    "maps\\lambayesil.bmp", "maps\\Cerceve.jpg",
    "Bolumler\\Diger\\Talim.jpg", "Bolumler\\Diger\\Lamba.3DS",
    "Bolumler\\Diger\\GokYuzu\\Ust.jpg", "Arabalar\\ORVEN\\ORVEN.smd",
    "Arabalar\\motor.wav", "Arabalar\\korna.wav",
    "sesler\\trafik_ses2.mp3", "sesler\\crash1.wav",
};

std::vector<std::string> without(std::vector<std::string> names, const std::vector<std::string>& drop) {
    std::erase_if(names, [&](const std::string& n) { return std::find(drop.begin(), drop.end(), n) != drop.end(); });
    return names;
}

std::string question_bank(std::size_t records) { return std::string(records * kSoruBankRecordSize, '\0'); }

TEST(ValidateTest, EmptyFolderMissesEveryFileInTableOrder) {
    test::TempDir dir;
    const ValidationReport report = validate_game_dir(GameFs(dir.path()));
    EXPECT_EQ(report.missing, kRequired);
    EXPECT_TRUE(report.invalid.empty());
    EXPECT_EQ(report.version, "unknown");
    std::string text = "Game data version: unknown\n";
    for (const auto& name : kRequired) text += "MISSING  " + name + "\n";
    EXPECT_EQ(report.text(), text + "Game data is incomplete or damaged.\n");
}

TEST(ValidateTest, ReportTextListsMissingThenInvalidThenTheVerdict) {
    ValidationReport report{{"maps\\giris.jpg"}, {"Data\\SoruBank.dat: fewer than 150 questions"}, "v2"};
    EXPECT_EQ(report.text(),
              "Game data version: v2\n"
              "MISSING  maps\\giris.jpg\n"
              "INVALID  Data\\SoruBank.dat: fewer than 150 questions\n"
              "Game data is incomplete or damaged.\n");
    report.missing.clear();
    report.invalid.clear();
    EXPECT_EQ(report.text(), "Game data version: v2\nOK: all required files present and readable.\n");
}

TEST(ValidateTest, QuestionBankNeedsAtLeast150Questions) {
    struct Case {
        std::string bytes;
        std::vector<std::string> invalid;
    };
    const Case cases[] = {
        {question_bank(150), {}},
        {question_bank(151), {}},
        {question_bank(149), {"Data\\SoruBank.dat: fewer than 150 questions"}},
        {"", {"Data\\SoruBank.dat: SoruBank: size 0 is not a multiple of 1310"}},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        // Found whatever the letter case on disk; reported as the table writes it.
        dir.write("data/sorubank.DAT", c.bytes);
        const ValidationReport report = validate_game_dir(GameFs(dir.path()));
        EXPECT_EQ(report.invalid, c.invalid);
        EXPECT_EQ(report.missing, without(kRequired, {"Data\\SoruBank.dat"}));
    }
}

TEST(ValidateTest, FoldersAndFifosInPlaceOfFilesAreInvalidAndNeverOpened) {
    test::TempDir dir;
    fs::create_directories(dir.path() / "Data" / "SoruBank.dat");
    fs::create_directories(dir.path() / "maps" / "giris.jpg");
    ASSERT_EQ(::mkfifo((dir.path() / "QV.vdd").c_str(), 0600), 0);
    fs::create_directories(dir.path() / "sesler");
    ASSERT_EQ(::mkfifo((dir.path() / "sesler" / "crash1.wav").c_str(), 0600), 0);
    const ValidationReport report = validate_game_dir(GameFs(dir.path()));
    EXPECT_EQ(report.invalid, (std::vector<std::string>{
                                  "QV.vdd: not a regular file",
                                  "Data\\SoruBank.dat: not a regular file",
                                  "maps\\giris.jpg: not a regular file",
                                  "sesler\\crash1.wav: not a regular file",
                              }));
    EXPECT_EQ(report.missing,
              without(kRequired, {"QV.vdd", "Data\\SoruBank.dat", "maps\\giris.jpg", "sesler\\crash1.wav"}));
}

TEST(ValidateTest, LinksToFilesCount) {
    test::TempDir dir;
    const fs::path bank = dir.write("elsewhere/bank.dat", question_bank(150));
    fs::create_directories(dir.path() / "game" / "Data");
    fs::create_symlink(bank, dir.path() / "game" / "Data" / "SoruBank.dat");
    const ValidationReport report = validate_game_dir(GameFs(dir.path() / "game"));
    EXPECT_TRUE(report.invalid.empty());
    EXPECT_EQ(report.missing, without(kRequired, {"Data\\SoruBank.dat"}));
}

}  // namespace
}  // namespace kvr
