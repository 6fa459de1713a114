// The self-update against a local HTTP server: a verified image replaces the
// stand-in AppImage and is restarted; every failure leaves it untouched.
#include <QCryptographicHash>
#include <QLabel>
#include <QNetworkReply>
#include <QProgressBar>
#include <QPushButton>

#include "tests/launcher/launcher_fixture.h"
#include "tests/launcher/local_http_server.h"

namespace kvr::test {
namespace {

namespace fs = std::filesystem;

const QByteArray kOldImage = "#!/bin/sh\nexit 0\n";

QByteArray sha256Hex(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QByteArray readFile(const fs::path& path) {
    QFile file(QString::fromStdString(path.string()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

class SelfUpdateTest : public LauncherTest {
public:
    SelfUpdateTest() {
        image = dir.write("Velmora-x86_64.AppImage", kOldImage.toStdString());
        fs::permissions(image, fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec);
        restarted = dir.path() / "restarted";
        // The new image records that it was started and what it was given.
        newImage = "#!/bin/sh\necho \"APPIMAGE=${APPIMAGE-unset} APPDIR=${APPDIR-unset}\" > '" +
                   QByteArray::fromStdString(restarted.string()) + "'\n";
        setEnv("APPIMAGE", image.string());
        setEnv("APPDIR", "/tmp/appdir");
        setEnv("KVR_UPDATE_URL", server.url("/latest").toStdString());
        serveLocalRelease("v0.3.0");
        server.answer("/image", {200, newImage});
        server.answer("/image.sha256", {200, sha256Hex(newImage).toUpper() + "  Velmora-x86_64.AppImage\n"});
    }

    void serveRelease(const QString& tag, const QString& name, const QString& imageUrl, const QString& sumUrl) {
        const QString json = QStringLiteral(R"({"tag_name":"%1","assets":[{"name":"%2","browser_download_url":"%3"},
            {"name":"%2.sha256","browser_download_url":"%4"}]})")
                                 .arg(tag, name, imageUrl, sumUrl);
        server.answer("/latest", {200, json.toUtf8()});
    }

    // A release of `tag` whose files lie on the local server.
    void serveLocalRelease(const QString& tag) {
        serveRelease(tag, "Velmora-x86_64.AppImage", server.url("/image"), server.url("/image.sha256"));
    }

    QString updateStatus() const { return child<QLabel>("updateStatusLabel")->text(); }
    QPushButton* updateButton() const { return child<QPushButton>("updateButton"); }

    // Presses "Check for updates" and waits for its result: a status other
    // than "Checking…", and when it announces a release, the end of the
    // checksum's request too (the Update button enabled, or another status).
    void check() {
        button("Check for updates")->click();
        ASSERT_TRUE(waitFor([this] {
            const QString s = updateStatus();
            if (s.startsWith(QString::fromUtf8("Checking"))) return false;
            return !s.endsWith(" is available.") || updateButton()->isEnabled();
        })) << updateStatus().toStdString();
    }
    // Presses "Update and restart" and waits for the download's end.
    void update() {
        ASSERT_TRUE(updateButton()->isEnabled()) << updateStatus().toStdString();
        updateButton()->click();
        ASSERT_TRUE(waitFor([this] { return child<QProgressBar>("progressBar")->isHidden(); }));
    }
    void expectUntouched(const char* name) {
        EXPECT_EQ(readFile(image), kOldImage) << name;
        EXPECT_FALSE(fs::exists(image.string() + ".part") && !fs::is_symlink(image.string() + ".part")) << name;
        EXPECT_FALSE(fs::exists(restarted)) << name;
    }

    LocalHttpServer server;
    fs::path image;
    fs::path restarted;
    QByteArray newImage;
};

TEST_F(SelfUpdateTest, VerifiedImageReplacesTheAppImageAndRestarts) {
    open();
    check();
    EXPECT_EQ(updateStatus(), "v0.3.0 is available.");
    update();
    EXPECT_EQ(readFile(image), newImage);
    EXPECT_FALSE(fs::exists(image.string() + ".part"));
    EXPECT_NE(fs::status(image).permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_TRUE(log().contains(QStringLiteral("Updated %1 to Velmora-x86_64.AppImage; restarting.")
                                   .arg(QString::fromStdString(image.string()))));
    // The restarted image runs without the AppImage runtime's variables.
    ASSERT_TRUE(waitFor([this] { return readFile(restarted).endsWith('\n'); }));
    EXPECT_EQ(readFile(restarted), "APPIMAGE=unset APPDIR=unset\n");
}

TEST_F(SelfUpdateTest, NoSecondCheckOrDownloadWhileOneRuns) {
    open();
    check();
    updateButton()->click();
    button("Check for updates")->click();  // refused: the download runs
    updateButton()->click();
    ASSERT_TRUE(waitFor([this] { return child<QProgressBar>("progressBar")->isHidden(); }));
    EXPECT_EQ(server.requests("/latest"), 1);
    EXPECT_EQ(server.requests("/image"), 1);
    EXPECT_EQ(readFile(image), newImage);
}

TEST_F(SelfUpdateTest, CheckResultsWithoutADownload) {
    struct Case {
        const char* name;
        std::function<void(SelfUpdateTest&)> serve;
        QString statusStart;
    };
    const Case cases[] = {
        {"same version", [](SelfUpdateTest& t) { t.serveLocalRelease("v0.2.7"); }, "Up to date (latest release v0.2.7)."},
        {"older version", [](SelfUpdateTest& t) { t.serveLocalRelease("0.2.6"); }, "Up to date (latest release 0.2.6)."},
        {"release missing", [](SelfUpdateTest& t) { t.server.answer("/latest", {404, "gone"}); }, "Update check failed: "},
        {"not json", [](SelfUpdateTest& t) { t.server.answer("/latest", {200, "<html>"}); }, "Update check failed: "},
        {"oversized release description",
         [](SelfUpdateTest& t) {
             t.server.answer("/latest", {200, "{\"tag_name\":\"v9\",\"pad\":\"" + QByteArray(2 << 20, 'a') + "\"}"});
         },
         "Update check failed: the answer is too large"},
        {"checksum missing",
         [](SelfUpdateTest& t) {
             t.server.answer("/latest", {200, R"({"tag_name":"v0.3.0","assets":[{"name":"Velmora-x86_64.AppImage",
                 "browser_download_url":"http://127.0.0.1:1/i"}]})"});
         },
         "v0.3.0 is available but has no AppImage with a .sha256: <a href=\"https://"},
        {"short checksum", [](SelfUpdateTest& t) { t.server.answer("/image.sha256", {200, sha256Hex("x").left(63)}); },
         "Could not read the release checksum: not a SHA-256 hash"},
        {"checksum file missing", [](SelfUpdateTest& t) { t.server.answer("/image.sha256", {404, ""}); },
         "Could not read the release checksum: "},
        {"file:// asset", [](SelfUpdateTest& t) { t.serveRelease("v0.3.0", "Velmora-x86_64.AppImage", "file:///etc/passwd", t.server.url("/image.sha256")); },
         "v0.3.0 is available, but its download is not on an https address"},
        {"plain http asset elsewhere",
         [](SelfUpdateTest& t) { t.serveRelease("v0.3.0", "Velmora-x86_64.AppImage", "http://example.org/i", t.server.url("/image.sha256")); },
         "v0.3.0 is available, but its download is not on an https address"},
        // The image alone, so that the result is final and nothing more is fetched.
        {"markup in the tag",
         [](SelfUpdateTest& t) {
             t.server.answer("/latest", {200, QStringLiteral(R"({"tag_name":"v9<img src=x>","assets":[
                 {"name":"Velmora-x86_64.AppImage","browser_download_url":"%1"}]})")
                                                  .arg(t.server.url("/image"))
                                                  .toUtf8()});
         },
         "v9&lt;img src=x&gt; is available but has no AppImage with a .sha256: <a href=\"https://"},
    };
    for (const Case& c : cases) {
        c.serve(*this);
        open();
        check();
        EXPECT_TRUE(updateStatus().startsWith(c.statusStart)) << c.name << ": " << updateStatus().toStdString();
        EXPECT_FALSE(updateButton()->isEnabled()) << c.name;
        EXPECT_EQ(server.requests("/image"), 0) << c.name;
        expectUntouched(c.name);
        window.reset();
        serveLocalRelease("v0.3.0");
        server.answer("/image", {200, newImage});
        server.answer("/image.sha256", {200, sha256Hex(newImage)});
    }
}

TEST_F(SelfUpdateTest, FailedDownloadsLeaveTheAppImageUntouched) {
    struct Case {
        const char* name;
        std::function<void(SelfUpdateTest&)> serve;
        QString statusStart;
    };
    const Case cases[] = {
        {"wrong hash", [](SelfUpdateTest& t) { t.server.answer("/image.sha256", {200, sha256Hex("other image")}); },
         "Checksum mismatch; the download was discarded."},
        {"image missing", [](SelfUpdateTest& t) { t.server.answer("/image", {404, "gone"}); }, "Download failed: "},
        {"oversized image", [](SelfUpdateTest& t) { t.server.answer("/image", {200, "partial", {}, qint64(1) << 40}); },
         "Download failed: the answer is too large"},
        {"redirect to another address",
         [](SelfUpdateTest& t) { t.server.answer("/image", {302, "", "Location: http://example.org/image\r\n"}); },
         "Download failed: "},
        {"planted link at the partial path",
         [](SelfUpdateTest& t) {
             const fs::path victim = t.dir.write("victim", "precious");
             fs::create_symlink(victim, t.image.string() + ".part");
         },
         "Cannot write "},
    };
    for (const Case& c : cases) {
        open();
        c.serve(*this);
        check();
        update();
        EXPECT_TRUE(updateStatus().startsWith(c.statusStart)) << c.name << ": " << updateStatus().toStdString();
        expectUntouched(c.name);
        window.reset();
        server.answer("/image", {200, newImage});
        server.answer("/image.sha256", {200, sha256Hex(newImage)});
    }
    EXPECT_EQ(readFile(dir.path() / "victim"), "precious");
}

// Closing the window while a request is under way stops it: the connection
// is closed, the partial download removed, the AppImage left as it was, and
// no answer reaches the window afterwards (under the sanitizers, nothing
// crashes or leaks, the program's exit included).
TEST_F(SelfUpdateTest, ClosingWhileACheckOrADownloadRunsStopsIt) {
    struct Case {
        const char* name;
        QByteArray stalled;  // the path whose answer does not come
        bool lookUp;         // the release address needs a host lookup, closed at once
        bool download;       // close during the download
    };
    const Case cases[] = {
        {"check waiting for the release", "/latest", false, false},
        {"check waiting for the checksum", "/image.sha256", false, false},
        {"download half-way", "/image", false, true},
        {"release address being looked up", "/latest", true, false},
    };
    const fs::path partial = image.string() + ".part";
    for (const Case& c : cases) {
        serveLocalRelease("v0.3.0");
        server.answer("/image", {200, newImage});
        server.answer("/image.sha256", {200, sha256Hex(newImage)});
        server.answer(c.stalled, c.download ? LocalHttpServer::Answer::halfway(newImage) : LocalHttpServer::Answer::silent());
        setEnv("KVR_UPDATE_URL", server.url("/latest", c.lookUp ? "localhost" : "127.0.0.1").toStdString());
        const int requestsBefore = server.requests(c.stalled);
        const int closedBefore = server.closedByClient(c.stalled);
        open();
        button("Check for updates")->click();
        if (c.download) {
            ASSERT_TRUE(waitFor([this] { return updateButton()->isEnabled(); })) << updateStatus().toStdString();
            updateButton()->click();
            ASSERT_TRUE(waitFor([&] {
                return fs::exists(partial) && fs::file_size(partial) == std::uintmax_t(newImage.size() / 2);
            })) << c.name;
        } else if (c.lookUp) {
            // A few turns of the event loop: the request starts looking up
            // "localhost", and the window closes while that may still run.
            QElapsedTimer turns;
            turns.start();
            while (turns.elapsed() < 5) QApplication::processEvents(QEventLoop::AllEvents, 1);
        } else {
            ASSERT_TRUE(waitFor([&] { return server.requests(c.stalled) > requestsBefore; })) << c.name;
        }
        window.reset();
        // Every request of the stalled path that reached the server was given up.
        EXPECT_TRUE(waitFor([&] {
            return server.closedByClient(c.stalled) - closedBefore == server.requests(c.stalled) - requestsBefore;
        })) << c.name;
        expectUntouched(c.name);
    }
}

// A server that accepts a request and never answers: after the time-out the
// status says so, and the next request goes out.
TEST_F(SelfUpdateTest, UnansweredRequestsTimeOutAndTheNextOneRuns) {
    struct Case {
        const char* name;
        QByteArray stalled;
        bool download;  // the stalled request is the download's
        QString status;
    };
    const Case cases[] = {
        {"check", "/latest", false, "Update check failed: no answer from %1 within 1 s"},
        {"checksum", "/image.sha256", false, "Could not read the release checksum: no answer from %1 within 1 s"},
        {"download", "/image", true, "Download failed: no answer from %1 within 1 s"},
    };
    for (const Case& c : cases) {
        server.answer(c.stalled, LocalHttpServer::Answer::silent());
        open(std::chrono::seconds(1));
        for (int attempt = 1; attempt <= 2; ++attempt) {
            check();
            if (c.download) update();
            EXPECT_EQ(updateStatus(), c.status.arg(server.url(QString::fromLatin1(c.stalled)))) << c.name;
            EXPECT_EQ(server.requests(c.stalled), attempt) << c.name;
            expectUntouched(c.name);
        }
        window.reset();
        serveLocalRelease("v0.3.0");
        server.answer("/image", {200, newImage});
        server.answer("/image.sha256", {200, sha256Hex(newImage)});
    }
}

// Counts, by address path, the update replies that the launcher has handled:
// it deletes each reply once handled. (That the server has sent an answer
// does not tell when the launcher reads it.)
class HandledReplies : public QObject {
public:
    HandledReplies() { QApplication::instance()->installEventFilter(this); }
    int count(const QString& path) const { return counts_.value(path); }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::DeferredDelete)
            if (auto* reply = qobject_cast<QNetworkReply*>(object)) counts_[reply->url().path()] += 1;
        return false;
    }

private:
    QMap<QString, int> counts_;
};

TEST_F(SelfUpdateTest, AutomaticUpdateWaitsForTheStartupCheck) {
    QSettings().setValue("autoUpdate", true);
    QSettings().setValue("gameDir", "/g");
    const fs::path hold = dir.write("hold", "");
    setEnv("FAKE_HOLD", hold.string());
    const HandledReplies handled;
    window = makeLauncherWindow();
    // The checksum arrives while the start-up check still runs.
    ASSERT_TRUE(waitFor([&] { return handled.count("/image.sha256") > 0; }));
    EXPECT_EQ(updateStatus(), "v0.3.0 is available.");
    for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(server.requests("/image"), 0);  // no download while the check runs
    fs::remove(hold);
    idle();
    EXPECT_TRUE(updateButton()->isEnabled());
    EXPECT_EQ(server.requests("/image"), 0);
    expectUntouched("automatic");
}

TEST_F(SelfUpdateTest, NotAnAppImageOnlyLinksToTheReleasePage) {
    unsetEnv("APPIMAGE");
    open();
    EXPECT_TRUE(updateStatus().startsWith("Updates install only into the AppImage")) << updateStatus().toStdString();
    check();
    EXPECT_TRUE(updateStatus().startsWith("v0.3.0 is available: <a href=\"https://")) << updateStatus().toStdString();
    EXPECT_FALSE(updateButton()->isEnabled());
    EXPECT_EQ(server.requests("/image.sha256"), 0);
}

}  // namespace
}  // namespace kvr::test
