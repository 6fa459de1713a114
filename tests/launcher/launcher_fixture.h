// The launcher's window under test: a headless Qt application, settings and
// profile folder in a temporary folder, and a fake game program on PATH that
// records its arguments and exits with chosen codes.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSettings>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "launcher/window.h"
#include "tests/support/test_support.h"

namespace kvr::test {

// The one application object of the test program, made on first use.
inline QApplication& launcherApp() {
    static int argc = 1;
    static char name[] = "launcher_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* a = new QApplication(argc, argv);
        QApplication::setOrganizationName(QStringLiteral("velmora-kavrel"));
        QApplication::setApplicationName(QStringLiteral("launcher"));
        return a;
    }();
    return *app;
}

// Destroys the application object once the tests have run, before the
// program exits, as the launcher's own main does. The toolkit's
// application-wide parts (among them the pool that looks up host names) are
// then shut down in their own order; left to the exit, a host lookup still
// queued finds them half torn down and crashes.
class LauncherAppEnvironment : public ::testing::Environment {
public:
    void TearDown() override { delete QApplication::instance(); }
};
inline ::testing::Environment* const kLauncherAppEnvironment =
    ::testing::AddGlobalTestEnvironment(new LauncherAppEnvironment);

// Runs the event loop until `done` holds; false when it did not within a
// generous safety limit (only a hang ever reaches it).
inline bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 20000) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The fake game program: each run appends its arguments, joined with "|", as
// one line to $FAKE_LOG; it waits while $FAKE_HOLD names an existing file;
// an import reports "importing <source> -> $FAKE_IMPORT_TARGET" when that is
// set; each kind of run exits with its $FAKE_EXIT_* code (default 0).
inline constexpr char kFakeGameProgram[] = R"(#!/bin/sh
for a in "$@"; do printf '%s|' "$a" >> "$FAKE_LOG"; done
echo >> "$FAKE_LOG"
while [ -n "$FAKE_HOLD" ] && [ -e "$FAKE_HOLD" ]; do sleep 0.02; done
case "$1" in
--import)
    [ -n "$FAKE_IMPORT_TARGET" ] && echo "importing $2 -> $FAKE_IMPORT_TARGET" >&2
    exit "${FAKE_EXIT_IMPORT:-0}";;
esac
case " $* " in
*" --check "*) printf 'folder ok\nall files found\n'; exit "${FAKE_EXIT_CHECK:-0}";;
esac
exit "${FAKE_EXIT_PLAY:-0}"
)";

class LauncherTest : public ::testing::Test {
public:
    LauncherTest() {
        launcherApp();
        bin = dir.path() / "bin";
        std::filesystem::create_directories(bin);
        const std::filesystem::path fake = dir.write("bin/velmora-kavrel", kFakeGameProgram);
        std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
        setEnv("PATH", bin.string() + ":" + qgetenv("PATH").toStdString());
        setEnv("XDG_CONFIG_HOME", (dir.path() / "config").string());
        setEnv("XDG_DATA_HOME", (dir.path() / "data").string());
        setEnv("FAKE_LOG", (dir.path() / "runs.log").string());
        for (const char* name : {"FAKE_HOLD", "FAKE_IMPORT_TARGET", "FAKE_EXIT_IMPORT", "FAKE_EXIT_CHECK",
                                 "FAKE_EXIT_PLAY", "APPIMAGE", "KVR_UPDATE_URL"})
            unsetEnv(name);
        QSettings settings;
        settings.clear();
        // No test reaches the real release address.
        settings.setValue(QStringLiteral("autoUpdate"), false);
    }

    ~LauncherTest() override {
        window.reset();
        for (auto& [name, value] : saved) {
            if (value.second)
                qputenv(name.c_str(), value.first);
            else
                qunsetenv(name.c_str());
        }
    }

    void setEnv(const std::string& name, const std::string& value) {
        remember(name);
        qputenv(name.c_str(), QByteArray::fromStdString(value));
    }
    void unsetEnv(const std::string& name) {
        remember(name);
        qunsetenv(name.c_str());
    }

    // Makes the window and waits until the check it starts, if any, ended.
    void open(std::chrono::milliseconds updateTimeout = kUpdateTimeout) {
        window = makeLauncherWindow(updateTimeout);
        window->show();
        idle();
    }
    void idle() { ASSERT_TRUE(waitFor([this] { return playIdle(); })) << "the child run did not end"; }
    bool playIdle() const { return gameDirEditOf()->isEnabled(); }

    template <typename T>
    T* child(const char* name) const {
        T* w = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QWidget* gameDirEditOf() const { return window->findChild<QWidget*>(QStringLiteral("gameDirEdit")); }
    QAbstractButton* button(const QString& text) const {
        for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
            if (b->text() == text) return b;
        ADD_FAILURE() << "no button " << text.toStdString();
        return nullptr;
    }
    QString status() const { return child<QLabel>("statusLabel")->text(); }
    QString log() const { return child<QPlainTextEdit>("logView")->toPlainText(); }
    // The runs of the fake program, one "a|b|c|" line each.
    QStringList runs() const {
        QFile file(QString::fromStdString((dir.path() / "runs.log").string()));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    TempDir dir;
    std::filesystem::path bin;
    std::unique_ptr<QWidget> window;

private:
    void remember(const std::string& name) {
        if (!saved.count(name)) saved[name] = {qgetenv(name.c_str()), qEnvironmentVariableIsSet(name.c_str())};
    }
    std::map<std::string, std::pair<QByteArray, bool>> saved;
};

}  // namespace kvr::test
