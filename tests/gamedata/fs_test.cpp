/*
 * Checks how names are looked up under a game folder and how whole files are read, using real
 * files in temporary directories. Lookup tests write files first and then ask for them under
 * altered spellings; the expected paths carry the spelling on disk, so a result that merely echoes
 * the request fails. The reading tests compare exact bytes and the start or whole of the error
 * text.
 */
#include "gamedata/fs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "tests/support/test_support.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

struct GameFolder {
    // Must stay above game: members are initialised in declaration order, and game is built from
    // dir.path().
    TempDir dir;
    GameFs game{dir.path()};
    // The files appear after game is constructed, so a GameFs that listed the folder only in its
    // constructor would fail these tests.
    GameFolder() {
        dir.write("QV.vdd", "root");
        dir.write("Data/SoruBank.dat", "bank");
        dir.write("Arabalar/ORVEN/ORVEN.smd", "smd");
    }
};

TEST(GameFsFind, ResolvesNamesWhateverTheSeparatorsAndCase) {
    GameFolder g;
    const fs::path bank = g.dir.path() / "Data" / "SoruBank.dat";
    const struct {
        const char* name;
        fs::path expected;
    } cases[] = {
        {"Data\\SoruBank.dat", bank},
        {"Data/SoruBank.dat", bank},
        {"data\\sorubank.DAT", bank},
        {"DATA/SORUBANK.DAT", bank},
        {"./Data//SoruBank.dat", bank},
        {"Data/./SoruBank.dat", bank},
        {"/Data/SoruBank.dat", bank},
        {"\\Data\\SoruBank.dat", bank},
        {"arabalar\\orven\\orven.SMD", g.dir.path() / "Arabalar" / "ORVEN" / "ORVEN.smd"},
        {"Data/", g.dir.path() / "Data"},
        {"Data", g.dir.path() / "Data"},
    };
    for (const auto& c : cases) {
        const auto found = g.game.find(c.name);
        ASSERT_TRUE(found.has_value()) << c.name;
        // Path equality goes element by element, so "Data/" must come back without its trailing
        // separator to equal "Data".
        EXPECT_EQ(*found, c.expected) << c.name;
    }
}

TEST(GameFsFind, EmptyAndDotOnlyNamesGiveTheRootEvenWhenMissing) {
    // The root doesn't exist, so a name with no components left after splitting must give it
    // without a check on disk.
    GameFs game("/nonexistent/kvr/root");
    for (const char* name : {"", "/", "\\", "./.", "//\\.\\"}) {
        const auto found = game.find(name);
        ASSERT_TRUE(found.has_value()) << name;
        EXPECT_EQ(*found, fs::path("/nonexistent/kvr/root")) << name;
    }
}

TEST(GameFsFind, MissingComponentsGiveNothing) {
    GameFolder g;
    // Covers a missing first or last component, and files used as if they were folders.
    for (const char* name : {"Nope/x", "Data/Nope", "QV.vdd/x", "Data\\SoruBank.dat\\more", "Veri\\SoruBank.dat"}) {
        EXPECT_FALSE(g.game.find(name).has_value()) << name;
    }
}

TEST(GameFsFind, ExactMatchWinsOverCaseFoldedOne) {
    TempDir dir;
    // Needs a case-sensitive file system; elsewhere the second write would land on the first file.
    dir.write("a.txt", "lower");
    dir.write("A.TXT", "upper");
    GameFs game(dir.path());
    EXPECT_EQ(*game.find("A.TXT"), dir.path() / "A.TXT");
    EXPECT_EQ(*game.find("a.txt"), dir.path() / "a.txt");
    // Neither matches exactly: whichever the listing yields first.
    const auto either = game.find("A.txt");
    ASSERT_TRUE(either.has_value());
    EXPECT_TRUE(*either == dir.path() / "a.txt" || *either == dir.path() / "A.TXT");
}

TEST(GameFsFind, NonAsciiLettersMustMatchByteForByte) {
    TempDir dir;
    // The literal is split because a \x escape swallows every hex digit after it, including the
    // "e".
    dir.write("\xC5\x9F" "ehir.jpg", "x");  // "şehir.jpg"
    GameFs game(dir.path());
    EXPECT_TRUE(game.find("\xC5\x9F" "EHIR.JPG").has_value());
    EXPECT_FALSE(game.find("\xC5\x9E" "ehir.jpg").has_value());  // "Şehir.jpg"
}

TEST(GameFsFind, DotDotStaysInsideTheGameFolder) {
    GameFolder g;
    const auto up = g.game.find("Data/../QV.vdd");
    ASSERT_TRUE(up.has_value());
    // Canonical forms are compared because the result may still contain "..".
    EXPECT_EQ(fs::canonical(*up), fs::canonical(g.dir.path() / "QV.vdd"));
    EXPECT_EQ(read_text(*up), "root");
    EXPECT_TRUE(g.game.find("Arabalar/ORVEN/../../Data/SoruBank.dat").has_value());
    // Climbing above the root is refused, even where the target exists.
    const std::string outside = "../" + g.dir.path().filename().string() + "/QV.vdd";
    // In "Data/../../etc/passwd" the depth goes 1, 0, then below the root.
    for (const std::string& name : {std::string(".."), outside, std::string("Data/../../etc/passwd"),
                                   std::string("..\\..\\..\\etc\\passwd")}) {
        EXPECT_FALSE(g.game.find(name).has_value()) << name;
    }
}

TEST(GameFsNeed, ReturnsThePathOrThrowsTheExactMessage) {
    GameFolder g;
    EXPECT_EQ(g.game.need("qv.VDD"), g.dir.path() / "QV.vdd");
    try {
        g.game.need("Data\\Yok.dat");
        FAIL() << "need did not throw";
    } catch (const std::runtime_error& e) {
        // The message repeats the name as requested, backslash included.
        EXPECT_EQ(std::string(e.what()), "game file not found: Data\\Yok.dat (under " + g.dir.path().string() + ")");
    }
}

TEST(ReadFile, ReadsWholeFilesAndEmptyOnes) {
    TempDir dir;
    // The explicit length keeps the bytes after the embedded NUL; "\r\n" must survive
    // untranslated.
    const std::string binary("a\0b\r\n\xFF", 6);
    const auto p = dir.write("bin", binary);
    EXPECT_EQ(read_text(p), binary);
    EXPECT_EQ(read_file(p), test::bytes_of(binary));
    EXPECT_TRUE(read_file(dir.write("empty", "")).empty());
}

TEST(ReadFile, RefusesMissingFilesAndNonRegularFiles) {
    TempDir dir;
    const fs::path missing = dir.path() / "missing.dat";
    try {
        read_file(missing);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "cannot open " + missing.string());
    }
    const fs::path fifo = dir.path() / "fifo";
    // Opening a FIFO that has no writer can block, so the refusal must come without waiting.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // /dev/zero never reaches an end, so reading it whole would not finish.
    for (const fs::path& p : {dir.path(), fifo, fs::path("/dev/zero")}) {
        try {
            read_text(p);
            FAIL() << p;
        } catch (const std::runtime_error& e) {
            // Only the start is compared, leaving room for a reason after the path.
            EXPECT_EQ(std::string(e.what()).rfind("cannot open " + p.string(), 0), 0u) << e.what();
        }
    }
}

}  // namespace
}  // namespace kvr
