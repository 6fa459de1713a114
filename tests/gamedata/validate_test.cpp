/*
 * Checks the report made of a game folder: which required files are missing, which are present but
 * unusable and why, the data version, and the text printed from these. The plain tests build
 * almost empty folders, so nearly the whole table is expected as missing beside the one file under
 * test. The fixture tests start from a complete generated folder and spoil parts of it, so the
 * report must name exactly what was spoiled. Where a reader's own message is expected, the test
 * gets it by running that reader on the same bytes. The last test covers the separate question of
 * whether a path is a usable folder.
 */
#include "gamedata/validate.h"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gamedata/dfm.h"
#include "gamedata/pe.h"
#include "gamedata/smd.h"
#include "gamedata/sorubank.h"
#include "gamedata/tds.h"
#include "gamedata/vdd.h"
#include "tests/support/test_support.h"
#include "tools/synthgame/dfm_writer.h"
#include "tools/synthgame/forms.h"
#include "tools/synthgame/pe_writer.h"
#include "tools/synthgame/synthgame.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

// Order and spelling both matter here: the tests compare this list with report.missing element by
// element, so a change to the checked files needs the same change at the same position here.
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

// Takes the names by value, so the shared table stays whole, and keeps the order of what remains,
// which the comparison with report.missing needs. Names are matched exactly: a drop entry in
// another letter case removes nothing.
std::vector<std::string> without(std::vector<std::string> names, const std::vector<std::string>& drop) {
    std::erase_if(names, [&](const std::string& n) { return std::find(drop.begin(), drop.end(), n) != drop.end(); });
    return names;
}

// The records are all zero bytes, which is enough here because the tests using it depend on the
// number of records and not on what the questions say. For 150 records of 1310 bytes this gives
// 196500 bytes.
std::string question_bank(std::size_t records) { return std::string(records * kSoruBankRecordSize, '\0'); }

TEST(ValidateTest, EmptyFolderMissesEveryFileInTableOrder) {
    test::TempDir dir;
    // With no file present there is nothing to call invalid, and no executable to take a version
    // from, so the version is "unknown".
    const ValidationReport report = validate_game_dir(GameFs(dir.path()));
    EXPECT_EQ(report.missing, kRequired);
    EXPECT_TRUE(report.invalid.empty());
    EXPECT_EQ(report.version, "unknown");
    std::string text = "Game data version: unknown\n";
    for (const auto& name : kRequired) text += "MISSING  " + name + "\n";
    EXPECT_EQ(report.text(), text + "Game data is incomplete or damaged.\n");
}

TEST(ValidateTest, ReportTextListsMissingThenInvalidThenTheVerdict) {
    // The initializers follow the member order: missing, invalid, version. The text is made from
    // these fields alone, so no folder is needed.
    ValidationReport report{{"maps\\giris.jpg"}, {"Data\\SoruBank.dat: fewer than 150 questions"}, "v2"};
    EXPECT_EQ(report.text(),
              "Game data version: v2\n"
              "MISSING  maps\\giris.jpg\n"
              "INVALID  Data\\SoruBank.dat: fewer than 150 questions\n"
              "Game data is incomplete or damaged.\n");
    // The verdict is worked out on each call: once both lists are empty, the same report turns to
    // OK and keeps its version line.
    report.missing.clear();
    report.invalid.clear();
    EXPECT_EQ(report.text(), "Game data version: v2\nOK: all required files present and readable.\n");
}

TEST(ValidateTest, QuestionBankNeedsAtLeast150Questions) {
    struct Case {
        std::string bytes;
        std::vector<std::string> invalid;
    };
    // 150 is the lowest count that passes. 149 records are 195190 bytes, a whole number of
    // records, so only the count is complained about. An empty file gets the size message instead,
    // although it also holds fewer than 150 questions.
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
        // The bank is never in the missing list, even when its content is bad: a file is reported
        // either as missing or as invalid, not as both.
        EXPECT_EQ(report.missing, without(kRequired, {"Data\\SoruBank.dat"}));
    }
}

TEST(ValidateTest, FoldersAndFifosInPlaceOfFilesAreInvalidAndNeverOpened) {
    test::TempDir dir;
    fs::create_directories(dir.path() / "Data" / "SoruBank.dat");
    fs::create_directories(dir.path() / "maps" / "giris.jpg");
    // Opening a FIFO for reading blocks until a writer comes, and none ever does here. A check
    // that opened it would hang the test, so the type has to be found out without opening.
    ASSERT_EQ(::mkfifo((dir.path() / "QV.vdd").c_str(), 0600), 0);
    fs::create_directories(dir.path() / "sesler");
    ASSERT_EQ(::mkfifo((dir.path() / "sesler" / "crash1.wav").c_str(), 0600), 0);
    const ValidationReport report = validate_game_dir(GameFs(dir.path()));
    // The entries come in table order, not in the order the items were made above. The picture and
    // the sound show that the type check is not limited to the files whose content is parsed.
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
    // The link's target lies outside the folder being checked, so the check has to follow the link
    // and judge the file behind it. The 150 records let the bank pass, leaving it neither invalid
    // nor missing.
    fs::create_symlink(bank, dir.path() / "game" / "Data" / "SoruBank.dat");
    const ValidationReport report = validate_game_dir(GameFs(dir.path() / "game"));
    EXPECT_TRUE(report.invalid.empty());
    EXPECT_EQ(report.missing, without(kRequired, {"Data\\SoruBank.dat"}));
}

// A copy of the generated game folder whose files a test may break.
class GeneratedFolderTest : public ::testing::Test {
protected:
    // Each test gets its own fixture object and so its own copy; damage done in one test can't
    // reach the next.
    test::TempDir dir;
    void SetUp() override {
        // Copied rather than used in place, because the generated folder is shared with other
        // tests and must stay unchanged.
        fs::copy(test::synthetic_game_dir(), dir.path(), fs::copy_options::recursive);
    }
    // Turns a name written as in the table, with backslashes, into the path on disk, so tests can
    // edit or remove the real file without knowing its spelling there.
    fs::path file(std::string_view rel) const { return GameFs(dir.path()).need(rel); }
    // Builds a new GameFs for each call, so no object made before an edit is used to judge the
    // folder after it.
    ValidationReport validate() const { return validate_game_dir(GameFs(dir.path())); }
};

// The message a reader gives for some bytes.
template <typename Reader>
std::string reader_error(Reader reader) {
    // Only exceptions derived from std::exception are turned into text. When nothing is thrown,
    // the test is marked as failed but runs on with an empty message, since the fatal assertions
    // can't be used in a function that returns a value.
    try {
        reader();
    } catch (const std::exception& e) {
        return e.what();
    }
    ADD_FAILURE() << "the reader accepted the bytes";
    return {};
}

// A PE32 image holding the given RCDATA resources.
std::vector<std::uint8_t> executable(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& resources) {
    synth::PeLayout layout;
    // Resource data entries in a PE file hold addresses relative to the image, not to the section.
    // The address given here must therefore equal both the layout's resource_rva and the section's
    // va, or the entries would point elsewhere.
    auto rsrc = synth::resource_section(synth::rcdata_tree(resources), 0x1000);
    layout.resource_rva = 0x1000;
    // Read before rsrc is moved into the section below; afterwards its size could no longer be
    // relied on.
    layout.resource_size = static_cast<std::uint32_t>(rsrc.size());
    layout.sections.push_back({.name = ".rsrc", .va = 0x1000, .vsize = 0, .raw = std::move(rsrc)});
    return synth::write_pe32(layout);
}

TEST_F(GeneratedFolderTest, GeneratedFolderIsCompleteAndOfTheLaterBuild) {
    // The baseline for the fixture's other tests: they expect only their own damage in the report,
    // so when this test fails, look here first.
    const ValidationReport report = validate();
    EXPECT_TRUE(report.missing.empty()) << report.text();
    EXPECT_TRUE(report.invalid.empty()) << report.text();
    EXPECT_EQ(report.version, "v2");
    EXPECT_EQ(report.text(), "Game data version: v2\nOK: all required files present and readable.\n");
}

TEST_F(GeneratedFolderTest, EachBrokenKeyFileGivesItsInvalidEntry) {
    const std::string bad_vdd = "Oyun\n  bu satir bozuk = = =\n\tolmaz\n";
    const std::string bad_smd = "version 1\nnodes\nbozuk\n";
    const std::string bad_3ds = "MM\x06";
    const std::string bad_exe = "MZ yalnizca";
    const auto bytes = [](const std::string& s) { return test::bytes_of(s); };
    const std::string bank = read_text(file("Data\\SoruBank.dat"));
    // The cases below cut the bank to 149 records, which is only a shortening if it holds at least
    // 150.
    ASSERT_GE(bank.size(), 150 * kSoruBankRecordSize);
    struct Case {
        std::string rel;
        std::string content;
        std::string entry;
    };
    // The expected entries are the table's name, a colon and the reader's own message. This pins
    // that the message is passed on unchanged, while its wording may change freely. Cutting one
    // byte off the bank leaves a broken last record, so the reader complains before the questions
    // are counted.
    const Case cases[] = {
        {"QV.vdd", bad_vdd, "QV.vdd: " + reader_error([&] { parse_vdd(bad_vdd); })},
        {"Data\\SoruBank.dat", bank.substr(0, 149 * kSoruBankRecordSize),
         "Data\\SoruBank.dat: fewer than 150 questions"},
        {"Data\\SoruBank.dat", bank.substr(0, bank.size() - 1),
         "Data\\SoruBank.dat: " + reader_error([&] { parse_sorubank(bytes(bank.substr(0, bank.size() - 1))); })},
        {"Arabalar\\ORVEN\\ORVEN.smd", bad_smd,
         "Arabalar\\ORVEN\\ORVEN.smd: " + reader_error([&] { parse_smd(bad_smd); })},
        {"Bolumler\\Diger\\Lamba.3DS", bad_3ds,
         "Bolumler\\Diger\\Lamba.3DS: " + reader_error([&] { load_3ds(bytes(bad_3ds)); })},
        {"Kavrel.exe", bad_exe, "Kavrel.exe: " + reader_error([&] { pe_rcdata(bytes(bad_exe)); })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const fs::path path = file(c.rel);
        const std::string original = read_text(path);
        // Writes to the path found on disk, so the existing file is replaced. Writing under the
        // table's spelling could leave a second file whose name differs only in case.
        dir.write(path.lexically_relative(dir.path()), c.content);
        const ValidationReport report = validate();
        EXPECT_TRUE(report.missing.empty());
        EXPECT_EQ(report.invalid, std::vector<std::string>{c.entry});
        // The version comes from the executable alone, so damage to the other files leaves it at
        // "v2".
        EXPECT_EQ(report.version, c.rel == "Kavrel.exe" ? "unknown" : "v2");
        EXPECT_EQ(report.text(), "Game data version: " + report.version + "\nINVALID  " + c.entry +
                                     "\nGame data is incomplete or damaged.\n");
        // All cases share one folder, so the file is put back; otherwise the next report would
        // hold this entry as well.
        dir.write(path.lexically_relative(dir.path()), original);
    }
}

TEST_F(GeneratedFolderTest, DataVersionFromTheGameFormsViewer) {
    // Builds a form with the viewer nested inside it, hence two begins and two ends. A null value
    // leaves the property out altogether.
    const auto form_with = [](const char* value) {
        synth::DfmWriter w;
        w.begin("TFORMOYUN", "FORMOYUN").begin("TGLFullScreenViewer", "GLFullScreenViewer");
        if (value) w.ident("Buffer.AntiAliasing", value);
        return w.end().end().bytes();
    };
    synth::DfmWriter no_viewer;
    no_viewer.begin("TFORMOYUN", "FORMOYUN").begin("TPanel", "Panel1").end().end();
    struct Case {
        std::vector<std::pair<std::string, std::vector<std::uint8_t>>> resources;
        std::string version;
        std::vector<std::string> invalid;
    };
    const std::vector<std::uint8_t> giris = synth::giris_form();
    // Only the exact value "aa2xHQ" gives "v2"; another value, other letter case, no property or
    // no viewer at all gives "v1". Both forms must be there under their upper-case names, or the
    // program isn't recognised and the version stays "unknown". A game form cut off after its
    // four-byte signature is reported with the form reader's message instead.
    const Case cases[] = {
        {{{"TGIRISFORM", giris}, {"TFORMOYUN", form_with("aa2xHQ")}}, "v2", {}},
        {{{"TGIRISFORM", giris}, {"TFORMOYUN", form_with("aa4x")}}, "v1", {}},
        {{{"TGIRISFORM", giris}, {"TFORMOYUN", form_with("AA2XHQ")}}, "v1", {}},
        {{{"TGIRISFORM", giris}, {"TFORMOYUN", form_with(nullptr)}}, "v1", {}},
        {{{"TGIRISFORM", giris}, {"TFORMOYUN", no_viewer.bytes()}}, "v1", {}},
        {{{"TGIRISFORM", giris}}, "unknown", {"Kavrel.exe: not the Velmora Kavrel executable"}},
        {{{"TFORMOYUN", form_with("aa2xHQ")}}, "unknown", {"Kavrel.exe: not the Velmora Kavrel executable"}},
        {{{"TGIRISFORM", giris}, {"TFormOyun", form_with("aa2xHQ")}}, "unknown",
         {"Kavrel.exe: not the Velmora Kavrel executable"}},
        {{{"TGIRISFORM", giris}, {"TFORMOYUN", test::bytes_of("TPF0")}}, "unknown",
         {"Kavrel.exe: " + reader_error([] { parse_dfm(test::bytes_of("TPF0")); })}},
    };
    for (const Case& c : cases) {
        dir.write(file("Kavrel.exe").lexically_relative(dir.path()), executable(c.resources));
        const ValidationReport report = validate();
        EXPECT_EQ(report.version, c.version);
        EXPECT_EQ(report.invalid, c.invalid);
    }
}

TEST_F(GeneratedFolderTest, MissingKeyFileIsListedOnceAsMissing) {
    fs::remove(file("QV.vdd"));
    fs::remove(file("Kavrel.exe"));
    const ValidationReport report = validate();
    // The order is the table's: the executable comes first although it was removed last.
    EXPECT_EQ(report.missing, (std::vector<std::string>{"Kavrel.exe", "QV.vdd"}));
    EXPECT_TRUE(report.invalid.empty());
    EXPECT_EQ(report.version, "unknown");
}

TEST_F(GeneratedFolderTest, NamesDifferingOnlyInCaseGiveOneVerdictWhateverTheListingOrder) {
    // The good file and a broken twin under two spellings, neither of them
    // the one the check asks for ("QV.vdd"): the name that sorts first byte
    // by byte ("QV.VDD") is read, whichever of the two holds which bytes.
    const std::string good = read_text(file("QV.vdd"));
    // Goes away so that only the two other spellings remain. The twins need a file system that
    // tells letter case apart; elsewhere both writes would land in one file.
    fs::remove(file("QV.vdd"));
    // The broken case has to run first, because it expects the warning and the warning comes only
    // once per process.
    for (const bool broken_first : {true, false}) {
        SCOPED_TRACE(broken_first ? "broken file sorts first" : "good file sorts first");
        dir.write("QV.VDD", broken_first ? "bozuk" : good);
        dir.write("qv.vdd", broken_first ? good : "bozuk");
        // Captures both passes together, so that a repeated warning from the second one would show
        // up too.
        testing::internal::CaptureStderr();
        const ValidationReport first = validate();
        const ValidationReport second = validate();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(first.invalid.size(), broken_first ? 1u : 0u) << first.text();
        EXPECT_EQ(second.invalid, first.invalid);
        // Said once per process: the second pass warned about it already.
        if (broken_first) {
            EXPECT_NE(err.find("warn  " + dir.path().string() + ": several names differ only in letter case from "
                               "'qv.vdd'; using QV.VDD"),
                      std::string::npos)
                << err;
            // The first and the last occurrence being at the same place means the warning was
            // printed exactly once.
            EXPECT_EQ(err.find("several names"), err.rfind("several names")) << err;
        } else {
            EXPECT_EQ(err.find("several names"), std::string::npos) << err;
        }
    }
}

TEST(GameDirProblemTest, SaysWhatThePathIsBeforeAnyFileIsLookedFor) {
    test::TempDir dir;
    const fs::path file = dir.write("dosya.txt", "x");
    const fs::path fifo = dir.path() / "boru";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(dir.path() / "oyun");
    // An empty optional means the folder can be used. A path that runs through a regular file
    // counts as "no such folder", while an existing FIFO or device is "not a folder". In the last
    // case the escape byte is spelled out as \x1b in the message, so a terminal showing it doesn't
    // act on it.
    const struct {
        fs::path path;
        std::optional<std::string> problem;
    } cases[] = {
        {dir.path() / "oyun", std::nullopt},
        {dir.path() / "yok", (dir.path() / "yok").string() + ": no such folder"},
        {file / "alt", (file / "alt").string() + ": no such folder"},
        {file, file.string() + ": not a folder"},
        {fifo, fifo.string() + ": not a folder"},
        {"/dev/null", "/dev/null: not a folder"},
        {dir.path() / "yok\x1b[2J", (dir.path() / "yok\\x1b[2J").string() + ": no such folder"},
    };
    for (const auto& c : cases) EXPECT_EQ(game_dir_problem(c.path), c.problem) << c.path;

    // Permissions do not hold for root.
    if (::geteuid() != 0) {
        fs::create_directory(dir.path() / "kapali");
        fs::permissions(dir.path() / "kapali", fs::perms::none);
        EXPECT_EQ(game_dir_problem(dir.path() / "kapali"),
                  (dir.path() / "kapali").string() + ": cannot read (Permission denied)");
        // Opened up again so that a recursive removal of the temporary folder can list it.
        fs::permissions(dir.path() / "kapali", fs::perms::owner_all);
    }
}

}  // namespace
}  // namespace kvr
