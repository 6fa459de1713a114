// The checksum file, and the partial image that replaces the running one only
// after its checksum was verified from disk.
#include "launcher/update_file.h"

#include <QCryptographicHash>
#include <QFile>

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "tests/support/test_support.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

// Gives 64 lower-case digits, the form that parseSha256File is expected to return whatever the
// case of its input.
QString sha256Of(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A file that cannot be opened yields a marker text instead of empty bytes, so a comparison with
// expected content fails and shows why.
QByteArray readAll(const fs::path& path) {
    QFile file(QString::fromStdString(path.string()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

TEST(Sha256File, AcceptsExactlyOneHashInEitherCase) {
    const QString hash = sha256Of("image");
    const QByteArray upper = hash.toUpper().toLatin1();
    struct Case {
        QByteArray content;
        QString expected;
    };
    // The oversized row starts with a correct hash and a separator, so its length is the only
    // reason left to refuse it.
    const Case cases[] = {
        {upper, hash},
        {upper + "  x-x86_64.AppImage\n", hash},
        {hash.toLatin1() + "\n", hash},
        {" " + hash.toLatin1(), ""},                      // leading blank: empty first field
        {hash.left(63).toLatin1(), ""},                   // short
        {hash.toLatin1() + "0", ""},                      // long
        {hash.left(63).toLatin1() + "g", ""},             // not hexadecimal
        {"", ""},
        {hash.toLatin1() + "  " + QByteArray(kMaxChecksumBytes, 'x'), ""},  // oversized
    };
    // The content is cut to 80 characters to keep the oversized row from flooding a failure
    // message.
    for (const Case& c : cases) EXPECT_EQ(parseSha256File(c.content), c.expected) << c.content.left(80).constData();
}

class PartialImageTest : public ::testing::Test {
protected:
    // The initialisers build on one another: image needs dir, and both partial and imagePath need
    // image. Members are initialised in the order of their declaration, so that order must stay as
    // it is.
    PartialImageTest()
        : image(dir.write("Velmora-x86_64.AppImage", "old image")),
          partial(image.string() + ".part"),
          imagePath(QString::fromStdString(image.string())) {
        // The old image deliberately lacks the execute bit, so finding it after an install proves
        // that the install added it. The group's read bit is there to show that existing
        // permissions carry over.
        fs::permissions(image, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    }

    test::TempDir dir;
    fs::path image;
    fs::path partial;
    QString imagePath;
};

// The content comes in two writes, and the hash is that of "new image" as a whole, so the pieces
// must reach the file in order and complete before install checks it.
TEST_F(PartialImageTest, VerifiedImageReplacesTheRunningOne) {
    PartialImage update(imagePath);
    ASSERT_TRUE(update.open()) << update.errorText().toStdString();
    ASSERT_TRUE(update.write("new "));
    ASSERT_TRUE(update.write("image"));
    ASSERT_TRUE(update.install(sha256Of("new image"))) << update.errorText().toStdString();
    EXPECT_EQ(readAll(image), "new image");
    EXPECT_FALSE(fs::exists(partial));
    const fs::perms perms = fs::status(image).permissions();
    EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);
    EXPECT_NE(perms & fs::perms::group_read, fs::perms::none);  // kept from the old image
}

TEST_F(PartialImageTest, FailedInstallLeavesTheImageAndNoPartialFile) {
    struct Case {
        const char* name;
        QString expectedSha;
        const char* error;
    };
    // The short hash matches the content in its first 63 digits, so a comparison of prefixes would
    // be caught here.
    const Case cases[] = {
        {"wrong hash", sha256Of("other"), "Checksum mismatch; the download was discarded."},
        {"short hash", sha256Of("new image").left(63), "Checksum mismatch; the download was discarded."},
        {"no hash", "", "Checksum mismatch; the download was discarded."},
    };
    for (const Case& c : cases) {
        {
            PartialImage update(imagePath);
            ASSERT_TRUE(update.open()) << c.name;
            ASSERT_TRUE(update.write("new image"));
            EXPECT_FALSE(update.install(c.expectedSha)) << c.name;
            EXPECT_EQ(update.errorText().toStdString(), c.error) << c.name;
            // Checked while the object still lives: the failed install itself has to remove the
            // partial file, not the destructor.
            EXPECT_FALSE(fs::exists(partial)) << c.name;
        }
        EXPECT_EQ(readAll(image), "old image") << c.name;
    }
}

TEST_F(PartialImageTest, AbandonedDownloadIsRemoved) {
    {
        PartialImage update(imagePath);
        ASSERT_TRUE(update.open());
        ASSERT_TRUE(update.write("half"));
        // Shows that the file was really there, so its absence after the block is the destructor's
        // work.
        EXPECT_TRUE(fs::exists(partial));
    }
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_EQ(readAll(image), "old image");
}

TEST_F(PartialImageTest, StaleRegularPartialFileIsReplaced) {
    // The left-over text has 22 bytes and the new content 9. Writing over it without emptying it
    // first would leave 13 old bytes at the end, and the hash would not match.
    dir.write("Velmora-x86_64.AppImage.part", "left over from a crash");
    PartialImage update(imagePath);
    ASSERT_TRUE(update.open()) << update.errorText().toStdString();
    ASSERT_TRUE(update.write("new image"));
    ASSERT_TRUE(update.install(sha256Of("new image")));
    EXPECT_EQ(readAll(image), "new image");
}

// After a failed open, write and install must fail as well. The link has to outlive the object,
// because the destructor may remove only a partial file that the object itself created.
TEST_F(PartialImageTest, PlantedLinkIsNeverFollowed) {
    const fs::path victim = dir.write("victim", "precious");
    fs::create_symlink(victim, partial);
    {
        PartialImage update(imagePath);
        EXPECT_FALSE(update.open());
        EXPECT_TRUE(update.errorText().startsWith("Cannot write " + QString::fromStdString(partial.string()) + ": "))
            << update.errorText().toStdString();
        EXPECT_FALSE(update.write("evil"));
        EXPECT_FALSE(update.install(sha256Of("evil")));
    }
    EXPECT_EQ(readAll(victim), "precious");
    EXPECT_TRUE(fs::is_symlink(partial));
    EXPECT_EQ(readAll(image), "old image");
}

TEST_F(PartialImageTest, OversizedImageIsRefused) {
    // With a cap of 1024 bytes, the first 1000 fit; 25 more would make 1025, one byte too many.
    PartialImage update(imagePath, 1024);
    ASSERT_TRUE(update.open());
    ASSERT_TRUE(update.write(QByteArray(1000, 'a')));
    // A write that would pass the cap is refused before it touches the disk.
    EXPECT_FALSE(update.write(QByteArray(25, 'a')));
    // A refused write has to stick: install fails and the error still speaks of writing, not of a
    // checksum mismatch.
    EXPECT_FALSE(update.install(QString()));
    EXPECT_TRUE(update.errorText().startsWith("Writing the update failed: ")) << update.errorText().toStdString();
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_EQ(readAll(image), "old image");
}

// The link is refused although its target is the very file accepted in the first row, so the path
// itself is examined, not what it leads to. A bare file name is refused too.
TEST(AppImagePath, TrustsOnlyARegularFile) {
    test::TempDir dir;
    const fs::path file = dir.write("a.AppImage", "x");
    const fs::path link = dir.path() / "link.AppImage";
    fs::create_symlink(file, link);
    fs::create_directory(dir.path() / "folder");
    struct Case {
        std::string value;
        bool trusted;
    };
    const Case cases[] = {
        {file.string(), true}, {link.string(), false}, {(dir.path() / "folder").string(), false},
        {(dir.path() / "missing").string(), false}, {"a.AppImage", false}, {"", false},
    };
    const QByteArray saved = qgetenv("APPIMAGE");
    const bool wasSet = qEnvironmentVariableIsSet("APPIMAGE");
    for (const Case& c : cases) {
        // The variable changes with each row, so appImagePath must read it anew on each call; a
        // remembered first result would fail the second row.
        qputenv("APPIMAGE", QByteArray::fromStdString(c.value));
        EXPECT_EQ(appImagePath(), c.trusted ? QString::fromStdString(c.value) : QString()) << c.value;
    }
    // Puts the process environment back for the tests that run afterwards, with an unset variable
    // kept distinct from an empty one.
    if (wasSet) qputenv("APPIMAGE", saved); else qunsetenv("APPIMAGE");
}

}  // namespace
}  // namespace kvr
