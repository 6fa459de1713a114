// The launcher's window: settings, the remembered folder, and the game
// program's check, import and play runs, against a fake game program.
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "tests/launcher/launcher_fixture.h"

namespace kvr::test {
namespace {

// Each test prepares settings, files or environment variables first, then opens the launcher
// window, which starts a folder check by itself when it knows a folder and finds the game program.
// The fake game program records its arguments in runs.log and takes its exit codes from the
// environment, so a test compares the recorded runs with the status line, the log text and the
// stored settings. Settings and environment outlast a single window, so the loops over cases clear
// what the previous turn left behind before they open or play again.
TEST_F(LauncherTest, RememberedFolderIsShownAndChecked) {
    struct Case {
        const char* name;
        const char* content;
        const char* folder;
    };
    // In the second case the outer blanks and the CR go, the blank inside the name stays and the
    // second line is ignored, which leaves "/games/k avrel".
    const Case cases[] = {
        {"no line end", "/games/kavrel", "/games/kavrel"},
        {"CR LF and blanks, first line only", "  /games/k avrel \r\n/other\n", "/games/k avrel"},
    };
    for (const Case& c : cases) {
        // The passed check of the first case stores "/games/kavrel". Without this removal the
        // second case would no longer depend on its gamedir.txt alone.
        QSettings().remove(QStringLiteral("gameDir"));
        dir.write("data/velmora-kavrel/gamedir.txt", c.content);
        std::filesystem::remove(dir.path() / "runs.log");
        open();
        EXPECT_EQ(child<QLineEdit>("gameDirEdit")->text(), c.folder) << c.name;
        // A recorded run ends each argument with "|", so "--game|/games/k avrel|--check|" proves
        // that the folder with a blank arrived as one argument. The log line below can't show
        // this, as it joins the arguments with plain blanks.
        EXPECT_EQ(runs(), QStringList{QStringLiteral("--game|%1|--check|").arg(c.folder)}) << c.name;
        EXPECT_EQ(status(), "Game folder OK.") << c.name;
        EXPECT_TRUE(log().contains(QStringLiteral("$ velmora-kavrel --game %1 --check").arg(c.folder))) << c.name;
        EXPECT_TRUE(log().contains("folder ok\nall files found")) << c.name;
        // A passed check stores the folder and the options.
        EXPECT_EQ(QSettings().value("gameDir").toString(), c.folder) << c.name;
        EXPECT_EQ(QSettings().value("size").toString(), "1024x768") << c.name;
        window.reset();
    }
}

TEST_F(LauncherTest, EmptySettingsShowDefaultsAndAskForAFolder) {
    open();
    EXPECT_EQ(status(), "Choose the installed game folder, or import the original setup CD or its .rar.");
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Velmora Kavrel \xE2\x80\x94 Launcher"));
    EXPECT_EQ(child<QComboBox>("displayBox")->currentData().toString(), "window");
    // The text shown and the value kept differ: the item reads with a multiplication sign, while
    // "1024x768" is what gets stored and passed to the game.
    EXPECT_EQ(child<QComboBox>("sizeBox")->currentText(), QString::fromUtf8("1024 \xC3\x97 768"));
    EXPECT_EQ(child<QComboBox>("rendererBox")->currentData().toString(), "auto");
    EXPECT_EQ(child<QComboBox>("fsrBox")->currentData().toString(), "off");
    EXPECT_TRUE(child<QCheckBox>("rayTracingBox")->isChecked());
    EXPECT_FALSE(child<QCheckBox>("frameGenerationBox")->isChecked());
    EXPECT_TRUE(child<QCheckBox>("enhancedBox")->isChecked());
    EXPECT_FALSE(child<QCheckBox>("muteBox")->isChecked());
    // The upscaler's options say they are the built-in stand-ins.
    EXPECT_EQ(child<QLabel>("fsrKitLabel")->text(),
              "upscaler: built-in bilinear stand-in; frame generation: built-in blending stand-in");
    EXPECT_TRUE(runs().isEmpty());
}

TEST_F(LauncherTest, StoredValuesSelectTheirItemsAndOpenGlDisablesVulkanOptions) {
    QSettings settings;
    settings.setValue("size", "1366x768");
    settings.setValue("renderer", "gl");
    settings.setValue("rayTracing", false);
    settings.setValue("fsr", "balanced");
    settings.setValue("mute", true);
    open();
    // An absent size gives 1024x768, but a stored size that matches no item gives the first item,
    // not that default.
    EXPECT_EQ(child<QComboBox>("sizeBox")->currentData().toString(), "800x600");  // unknown: the first item
    auto* ray = child<QCheckBox>("rayTracingBox");
    auto* fsr = child<QComboBox>("fsrBox");
    auto* framegen = child<QCheckBox>("frameGenerationBox");
    EXPECT_FALSE(ray->isEnabled());
    EXPECT_FALSE(fsr->isEnabled());
    EXPECT_FALSE(framegen->isEnabled());
    // Disabling must not reset a control: the stored "off" for ray tracing and "balanced" stay
    // visible under OpenGL and are still there when Vulkan is chosen again.
    EXPECT_FALSE(ray->isChecked());
    EXPECT_EQ(fsr->currentData().toString(), "balanced");
    EXPECT_TRUE(child<QCheckBox>("muteBox")->isChecked());
    child<QComboBox>("rendererBox")->setCurrentIndex(1);  // Vulkan
    EXPECT_TRUE(ray->isEnabled());
    EXPECT_TRUE(fsr->isEnabled());
    EXPECT_TRUE(framegen->isEnabled());
}

TEST_F(LauncherTest, PlayPassesTheChosenOptionsAndReportsTheEnd) {
    QSettings().setValue("gameDir", "/g");
    open();
    ASSERT_EQ(status(), "Game folder OK.");
    // Size and renderer appear in each expected run; the other options add an argument only when
    // they differ from their default, so the first case ends after "--renderer|auto|".
    struct Case {
        const char* name;
        int renderer;
        bool fullscreen;
        const char* exitCode;
        QString run;
        QString status;
    };
    const Case cases[] = {
        {"defaults", 0, false, "0", "--game|/g|--size|1024x768|--renderer|auto|", "Game folder OK."},
        {"opengl fullscreen, vulkan options dropped", 2, true, "0",
         "--game|/g|--size|1024x768|--renderer|gl|--fullscreen|--no-enhanced|--mute|", "Game folder OK."},
        {"vulkan with every option", 1, false, "3",
         "--game|/g|--size|1024x768|--renderer|vulkan|--no-rt|--fsr|quality|--framegen|--no-enhanced|--mute|",
         "The game exited with an error (code 3); see the log below."},
    };
    for (const Case& c : cases) {
        // Drops the earlier runs, in the first turn the check made by open(), so that the
        // comparison below sees this play run alone.
        std::filesystem::remove(dir.path() / "runs.log");
        setEnv("FAKE_EXIT_PLAY", c.exitCode);
        child<QComboBox>("rendererBox")->setCurrentIndex(c.renderer);
        child<QComboBox>("displayBox")->setCurrentIndex(c.fullscreen ? 1 : 0);
        // One flag moves the five options off their defaults together. Cases two and three
        // therefore hold the same choices, and their runs differ in what the renderer lets
        // through: OpenGL passes only --no-enhanced and --mute, Vulkan also --no-rt, --fsr quality
        // and --framegen. Setting a disabled control from code still works, so the order after the
        // renderer doesn't matter.
        const bool extras = c.renderer != 0;
        child<QCheckBox>("rayTracingBox")->setChecked(!extras);
        child<QComboBox>("fsrBox")->setCurrentIndex(extras ? 2 : 0);
        child<QCheckBox>("frameGenerationBox")->setChecked(extras);
        child<QCheckBox>("enhancedBox")->setChecked(!extras);
        child<QCheckBox>("muteBox")->setChecked(extras);
        child<QPushButton>("playButton")->click();
        EXPECT_FALSE(window->isVisible()) << c.name;  // hidden while the game runs
        idle();
        EXPECT_TRUE(window->isVisible()) << c.name;
        EXPECT_EQ(runs(), QStringList{c.run}) << c.name;
        EXPECT_EQ(status(), c.status) << c.name;
    }
    // The options are stored before play.
    EXPECT_EQ(QSettings().value("renderer").toString(), "vulkan");
    EXPECT_EQ(QSettings().value("frameGeneration").toBool(), true);
}

TEST_F(LauncherTest, FailedCheckRefusesPlay) {
    setEnv("FAKE_EXIT_CHECK", "2");
    QSettings().setValue("gameDir", "/not/a/game");
    open();
    EXPECT_EQ(status(), "This folder is not a usable game installation (see the log below).");
    EXPECT_FALSE(QSettings().contains("size"));  // nothing saved after a failure
    QString shown;
    // The message box is modal, so click() doesn't return until the box is closed. The timer is
    // set up beforehand and fires inside the box's own event loop, where it copies the text and
    // accepts the box; set up after the click, it would come too late and the test would hang.
    QTimer::singleShot(0, [&shown] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->accept();
        }
    });
    std::filesystem::remove(dir.path() / "runs.log");
    child<QPushButton>("playButton")->click();
    EXPECT_EQ(shown, "Choose a valid game folder first.");
    EXPECT_TRUE(runs().isEmpty());
}

TEST_F(LauncherTest, ControlsAreDisabledWhileAChildRuns) {
    // The fake program waits while this file exists, which keeps the check running until the file
    // is removed below.
    const std::filesystem::path hold = dir.write("hold", "");
    setEnv("FAKE_HOLD", hold.string());
    QSettings().setValue("gameDir", "/g");
    window = makeLauncherWindow();
    // Waits for the recorded run, not for the end of the check, because the controls have to be
    // examined while the child is still held.
    ASSERT_TRUE(waitFor([this] { return !runs().isEmpty(); }));
    EXPECT_EQ(status(), QString::fromUtf8("Checking game folder\xE2\x80\xA6"));
    for (QPushButton* b : window->findChildren<QPushButton*>()) EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    EXPECT_FALSE(child<QLineEdit>("gameDirEdit")->isEnabled());
    EXPECT_TRUE(child<QComboBox>("sizeBox")->isEnabled());
    // A second run asked for meanwhile is dropped.
    child<QLineEdit>("gameDirEdit")->setText("/other");
    // setText() doesn't emit editingFinished, so the signal is raised by hand. "/other" is a
    // changed folder and would normally start a check; the count of 1 after the child has finished
    // shows that the request was dropped and not queued.
    QMetaObject::invokeMethod(child<QLineEdit>("gameDirEdit"), "editingFinished");
    std::filesystem::remove(hold);
    idle();
    EXPECT_EQ(runs().size(), 1);
    for (QPushButton* b : window->findChildren<QPushButton*>())
        EXPECT_EQ(b->isEnabled(), b->objectName() != "updateButton") << b->text().toStdString();
}

// Answers the next folder dialog with `folder`, as the user would.
void answerFolderDialog(const QString& folder) {
    // The dialog doesn't exist yet when this is called, so a timer looks for it every 10 ms. Call
    // this before the click that opens the dialog: if the dialog blocks the click, the timer still
    // runs in its event loop. The search covers QFileDialog widgets, so a dialog drawn by the
    // platform alone would not be found.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, folder] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (!dialog || !dialog->isVisible()) continue;
            dialog->setDirectory(folder);
            // accept() is protected in QFileDialog, hence the call by name. It is queued so that
            // the dialog closes after this handler has returned.
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            timer->deleteLater();
            return;
        }
    });
    timer->start(10);
}

TEST_F(LauncherTest, ImportChecksTheFolderTheGameProgramReports) {
    std::filesystem::create_directories(dir.path() / "setup cd");
    const QString source = QString::fromStdString((dir.path() / "setup cd").string());
    const QString target = QString::fromStdString((dir.path() / "data/velmora-kavrel/game").string());
    struct Case {
        const char* name;
        const char* exitCode;
        bool reports;
        QString status;
        int runs;
    };
    // Success needs both an exit code of 0 and a reported target: the second case has only the
    // target, the third only the exit code. The last number is how many runs are expected, 2 when
    // the import is followed by a check of the target.
    const Case cases[] = {
        {"success", "0", true, "Game folder OK.", 2},
        {"failure", "1", true, "Import failed (see the log below).", 1},
        {"no target reported", "0", false, "Import failed (see the log below).", 1},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(dir.path() / "runs.log");
        // The successful case stores its target as the folder. Left in place, it would make the
        // next open() check that folder and add a run to the list.
        QSettings().remove("gameDir");
        setEnv("FAKE_EXIT_IMPORT", c.exitCode);
        // The variable stays set from one case to the next, so the case without a report has to
        // remove it.
        if (c.reports) setEnv("FAKE_IMPORT_TARGET", target.toStdString()); else unsetEnv("FAKE_IMPORT_TARGET");
        open();
        answerFolderDialog(source);
        button(QString::fromUtf8("Import setup folder\xE2\x80\xA6"))->click();
        idle();
        const QStringList expected = QStringList{QStringLiteral("--import|%1|--check|").arg(source),
                                                 QStringLiteral("--game|%1|--check|").arg(target)}
                                         .mid(0, c.runs);
        EXPECT_EQ(runs(), expected) << c.name;
        EXPECT_EQ(status(), c.status) << c.name;
        if (c.runs == 2) {
            EXPECT_EQ(child<QLineEdit>("gameDirEdit")->text(), target);
            EXPECT_EQ(QSettings().value("gameDir").toString(), target);
            EXPECT_TRUE(log().contains(QStringLiteral("$ velmora-kavrel --import %1 --check\nimporting %1 -> %2\n"
                                                      "$ velmora-kavrel --game %2 --check")
                                           .arg(source, target)))
                << log().toStdString();
        }
        window.reset();
    }
}

TEST_F(LauncherTest, MissingGameProgramDisablesPlay) {
    // Removed before the window opens, so the program is already missing when the window looks for
    // it. The stored folder is still shown, but the status reports the missing program instead of
    // a check result.
    std::filesystem::remove(bin / "velmora-kavrel");
    QSettings().setValue("gameDir", "/g");
    open();
    EXPECT_EQ(child<QLineEdit>("gameDirEdit")->text(), "/g");
    EXPECT_EQ(status(), "velmora-kavrel was not found next to the launcher or on PATH.");
    EXPECT_FALSE(child<QPushButton>("playButton")->isEnabled());
    EXPECT_TRUE(button(QString::fromUtf8("Import setup folder\xE2\x80\xA6"))->isEnabled());
}

}  // namespace
}  // namespace kvr::test

namespace kvr::test {
namespace {

TEST_F(LauncherTest, ClosingDuringACheckEndsTheChild) {
    const std::filesystem::path hold = dir.write("hold", "");
    setEnv("FAKE_HOLD", hold.string());
    QSettings().setValue("gameDir", "/g");
    window = makeLauncherWindow();
    ASSERT_TRUE(waitFor([this] { return !runs().isEmpty(); }));
    // Closing kills the waiting child; nothing of the unfinished check is kept.
    window.reset();
    // The test set "gameDir" itself, so that key would prove nothing. "size" is written by a
    // passed check, and its absence shows that the interrupted one was not taken as passed.
    EXPECT_FALSE(QSettings().contains("size"));
}

// Gives `widget` the keyboard focus in its active window, as a click would.
void focus(QWidget* widget) {
    widget->window()->activateWindow();
    QApplication::setActiveWindow(widget->window());
    // With the mouse as the reason QLineEdit keeps its cursor and selects nothing; focus by Tab
    // would select the whole text, and the next typed key would replace it.
    widget->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(widget->hasFocus());
}

// QLineEdit inserts the event's text, not its key code, so a printable key needs `text` while
// Return works without it.
void pressKey(QWidget* widget, Qt::Key key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
}

TEST_F(LauncherTest, EnterInTheFolderFieldChecksItOnce) {
    open();
    auto* edit = child<QLineEdit>("gameDirEdit");
    edit->setText("/g");
    // The second time the folder is unchanged: Enter checks it again.
    for (int round = 1; round <= 2; ++round) {
        focus(edit);
        // Return makes QLineEdit emit both returnPressed and editingFinished. The two must lead to
        // one check, so the number of runs equals the round, starting from none because no folder
        // was stored.
        pressKey(edit, Qt::Key_Return);
        idle();
        EXPECT_EQ(runs().size(), round);
        EXPECT_EQ(log().count("$ velmora-kavrel --game /g --check"), round) << log().toStdString();
        EXPECT_EQ(status(), "Game folder OK.");
    }
}

TEST_F(LauncherTest, LeavingTheFolderFieldChecksOnlyAChangedFolder) {
    QSettings().setValue("gameDir", "/g");
    open();
    ASSERT_EQ(runs().size(), 1);
    auto* edit = child<QLineEdit>("gameDirEdit");
    auto* elsewhere = child<QComboBox>("sizeBox");
    focus(edit);
    focus(elsewhere);
    idle();
    EXPECT_EQ(runs().size(), 1);  // unchanged: no second check
    focus(edit);
    // The cursor stands at the end of "/g", so the typed letter makes it "/gx", and leaving the
    // field now starts the second check.
    pressKey(edit, Qt::Key_X, QStringLiteral("x"));
    focus(elsewhere);
    idle();
    EXPECT_EQ(runs(), QStringList({"--game|/g|--check|", "--game|/gx|--check|"}));
}

TEST_F(LauncherTest, GameThatCannotStartIsReportedAsCodeMinusOne) {
    QSettings().setValue("gameDir", "/g");
    open();
    ASSERT_EQ(status(), "Game folder OK.");
    // The program vanishes after the check: the start fails.
    std::filesystem::remove(bin / "velmora-kavrel");
    child<QPushButton>("playButton")->click();
    idle();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(status(), "The game exited with an error (code -1); see the log below.");
    // The command is logged even though the start fails, and with no program there is no output to
    // follow it, so the log ends there.
    EXPECT_TRUE(log().endsWith("$ velmora-kavrel --game /g --size 1024x768 --renderer auto")) << log().toStdString();
    // Unlike a program already missing when the window opens, a failed start leaves Play enabled
    // for another try.
    EXPECT_TRUE(child<QPushButton>("playButton")->isEnabled());
}

}  // namespace
}  // namespace kvr::test
