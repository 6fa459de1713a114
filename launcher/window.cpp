/*
 * Builds the launcher window and runs two chains of events behind it, one around a child process
 * and one around network requests. Runs of the game program start in run(), which records their
 * purpose in `mode` and locks the controls, and end in finished(), which unlocks them and reacts
 * to that purpose; a successful import leads straight to a check. An update passes from
 * checkUpdates through releaseReceived and checksumReceived to downloadUpdate and
 * downloadFinished. The chains meet where a download or restart would disturb a running child, so
 * both look at the process state first.
 */
#include "launcher/window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

#include "launcher/game_command.h"
#include "launcher/release.h"
#include "launcher/update_file.h"
#include "render/fsr_names.h"

namespace kvr {

namespace {

// What the current child was started for. finished() picks its reaction by it, appendOutput()
// decides whether to keep the text, and Idle lets run() start the next one.
enum RunMode { Idle = 0, Check = 1, Import = 2, Play = 3 };

const QString kTitle = QStringLiteral("Velmora Kavrel \u2014 Launcher");

// The first string of a pair is the label; the second is the value that goes into the settings and
// onto the command line. Labels can be reworded freely, but changing a value loses what users have
// stored.
QComboBox* combo(const QList<std::pair<QString, QString>>& items) {
    auto* box = new QComboBox;
    for (const auto& [text, data] : items) box->addItem(QIcon(), text, data);
    return box;
}

// A stored value that is not in the list selects the first entry. For the window size that is
// 800x600, not the 1024x768 used when nothing is stored, so the order of the entries matters.
void select(QComboBox* box, const QString& value) {
    const int index = box->findData(value);
    box->setCurrentIndex(index < 0 ? 0 : index);
}

QString itemData(const QComboBox* box) { return box->currentData().toString(); }

// A rich-text status: `plain` shown as plain text, then an optional link to
// a built-in address.
QString statusWithLink(const QString& plain, const QUrl& link = QUrl()) {
    // Release tags, file names and error texts come from outside; escaped, they cannot act as
    // markup in the rich-text label.
    QString html = plain.toHtmlEscaped();
    if (!link.isEmpty()) {
        const QString address = link.toString().toHtmlEscaped();
        html += QStringLiteral("<a href=\"%1\">%1</a>").arg(address);
    }
    return html;
}

// The widgets belong to Qt's parent tree once they are in a layout, so the plain pointers are not
// deleted here. The child, the network manager and the partial file are members, and their order
// of declaration decides the order in which they go.
class Launcher : public QWidget {
public:
    explicit Launcher(std::chrono::milliseconds updateTimeout);
    ~Launcher() override;

private:
    void load();
    void saveSettings();
    void applyEnablingRule();
    void setGameDir(const QString& folder);
    void importFrom(const QString& source);
    void play();
    void run(RunMode newMode, const QString& status, const QStringList& arguments);
    void finished(int exitCode, QProcess::ExitStatus exitStatus);
    void appendOutput(QProcess::ProcessChannel channel);
    GameOptions options() const;

    QWidget* updatesTab();
    void checkUpdates(bool automatic);
    void releaseReceived(QNetworkReply* reply, bool automatic);
    void checksumReceived(QNetworkReply* reply, bool automatic);
    void downloadUpdate();
    void downloadFinished(QNetworkReply* reply);
    QNetworkReply* get(const QUrl& url, qint64 maxBytes);
    QString replyError(QNetworkReply* reply) const;
    bool updateReady() const;
    void setUpdateStatus(const QString& html);

    // Empty when the game program was not found; setGameDir then starts no check and Play stays
    // disabled.
    QString program;
    QLineEdit* gameDirEdit = nullptr;
    QString shownGameDir;  // the folder setGameDir showed last
    QLabel* statusLabel = nullptr;
    QComboBox* displayBox = nullptr;
    QComboBox* sizeBox = nullptr;
    QComboBox* rendererBox = nullptr;
    QComboBox* fsrBox = nullptr;
    QCheckBox* rayTracingBox = nullptr;
    QCheckBox* frameGenerationBox = nullptr;
    QCheckBox* enhancedBox = nullptr;
    QCheckBox* muteBox = nullptr;
    QPushButton* playButton = nullptr;
    QPushButton* updateButton = nullptr;
    QPlainTextEdit* logView = nullptr;
    QProcess process;
    RunMode mode = Idle;
    // The outcome of the last folder check. setGameDir clears it before it asks for a new check,
    // and play() refuses to start without it.
    bool gameDirOk = false;
    QString runOutput;  // what an import run reported, to learn its target
    QNetworkAccessManager network;
    QCheckBox* autoUpdateBox = nullptr;
    QLabel* updateStatusLabel = nullptr;
    QProgressBar* progressBar = nullptr;
    // This address, the name and the hash below describe one found update. checkUpdates clears
    // them together, and updateReady() needs the address and the hash.
    QUrl appImageUrl;
    QString appImageName;
    QString expectedSha256;
    bool releaseFromTest = false;  // the release address came from KVR_UPDATE_URL
    bool checking = false;         // an update check is waiting for an answer
    // Also serves as the busy mark: while it is set, no other check or download starts.
    std::unique_ptr<PartialImage> download;  // the one running download
    std::chrono::milliseconds updateTimeout;  // an update request without a byte for this long fails
};

Launcher::Launcher(std::chrono::milliseconds timeout) : updateTimeout(timeout) {
    setWindowTitle(kTitle);

    // A program beside the launcher is preferred to one on PATH, so that the two come from the
    // same installation where possible.
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/velmora-kavrel");
    program = QFileInfo(beside).isExecutable() ? beside : QStandardPaths::findExecutable(QStringLiteral("velmora-kavrel"));

    gameDirEdit = new QLineEdit;
    gameDirEdit->setPlaceholderText(QStringLiteral("Folder containing Kavrel.exe"));
    auto* browseButton = new QPushButton(QStringLiteral("Browse\u2026"));
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(gameDirEdit, 1);
    folderRow->addWidget(browseButton);

    auto* importFolderButton = new QPushButton(QStringLiteral("Import setup folder\u2026"));
    auto* importRarButton = new QPushButton(QStringLiteral("Import setup .rar\u2026"));
    auto* importRow = new QHBoxLayout;
    importRow->addWidget(importFolderButton);
    importRow->addWidget(importRarButton);
    importRow->addStretch();

    statusLabel = new QLabel;
    statusLabel->setWordWrap(true);
    // Paths and messages are shown literally, even if they look like markup.
    statusLabel->setTextFormat(Qt::PlainText);

    auto* gameGroup = new QGroupBox(QStringLiteral("Game files (your own copy)"));
    auto* gameLayout = new QVBoxLayout(gameGroup);
    gameLayout->addLayout(folderRow);
    gameLayout->addLayout(importRow);
    gameLayout->addWidget(statusLabel);

    displayBox = combo({{QStringLiteral("Windowed"), QStringLiteral("window")},
                        {QStringLiteral("Fullscreen"), QStringLiteral("fullscreen")}});
    sizeBox = combo({{QStringLiteral("800 \u00d7 600 (original)"), QStringLiteral("800x600")},
                     {QStringLiteral("1024 \u00d7 768"), QStringLiteral("1024x768")},
                     {QStringLiteral("1280 \u00d7 960"), QStringLiteral("1280x960")},
                     {QStringLiteral("1600 \u00d7 1200"), QStringLiteral("1600x1200")},
                     {QStringLiteral("1920 \u00d7 1080"), QStringLiteral("1920x1080")},
                     {QStringLiteral("2560 \u00d7 1440"), QStringLiteral("2560x1440")}});
    rendererBox = combo({{QStringLiteral("Automatic (Vulkan, else OpenGL)"), QStringLiteral("auto")},
                         {QStringLiteral("Vulkan"), QStringLiteral("vulkan")},
                         {QStringLiteral("OpenGL 3.3"), QStringLiteral("gl")}});
    fsrBox = combo({{QStringLiteral("Off"), QStringLiteral("off")},
                    {QStringLiteral("Native AA"), QStringLiteral("native")},
                    {QStringLiteral("Quality"), QStringLiteral("quality")},
                    {QStringLiteral("Balanced"), QStringLiteral("balanced")},
                    {QStringLiteral("Performance"), QStringLiteral("performance")},
                    {QStringLiteral("Ultra performance"), QStringLiteral("ultra")}});
    rayTracingBox = new QCheckBox(QStringLiteral("Ray-traced shadows and water reflections (Vulkan)"));
    frameGenerationBox = new QCheckBox(QStringLiteral("FSR frame generation (Vulkan)"));
    enhancedBox =
        new QCheckBox(QStringLiteral("Enhanced graphics: volumetric clouds, parallax relief (not in the original)"));
    muteBox = new QCheckBox(QStringLiteral("Mute audio"));

    auto* displayGroup = new QGroupBox(QStringLiteral("Display and graphics"));
    auto* form = new QFormLayout(displayGroup);
    form->addRow(QStringLiteral("Display"), displayBox);
    form->addRow(QStringLiteral("Window size"), sizeBox);
    form->addRow(QStringLiteral("Renderer"), rendererBox);
    form->addRow(QStringLiteral("AMD FSR 3.1 upscaling"), fsrBox);
    form->addRow(rayTracingBox);
    form->addRow(frameGenerationBox);
    // The upscaler and its frame generation are the program's own stand-ins
    // for the AMD kit, which is not included: said under their options.
    auto* fsrKitLabel =
        new QLabel(QStringLiteral("%1; %2").arg(QLatin1String(kFsrKitName), QLatin1String(kFsrFrameGenerationName)));
    fsrKitLabel->setObjectName(QStringLiteral("fsrKitLabel"));
    form->addRow(fsrKitLabel);
    form->addRow(enhancedBox);
    form->addRow(muteBox);

    playButton = new QPushButton(QStringLiteral("Play"));
    playButton->setDefault(true);
    playButton->setMinimumHeight(40);

    logView = new QPlainTextEdit;
    logView->setReadOnly(true);
    // Once there are 500 lines the oldest are dropped, so a long session does not let the log grow
    // without end.
    logView->setMaximumBlockCount(500);
    logView->setMaximumHeight(120);

    auto* playPage = new QWidget;
    auto* playLayout = new QVBoxLayout(playPage);
    playLayout->addWidget(gameGroup);
    playLayout->addWidget(displayGroup);
    playLayout->addWidget(playButton);
    auto* tabs = new QTabWidget;
    tabs->addTab(playPage, QStringLiteral("Play"));
    // updatesTab() creates the update button, its status label, the progress bar and the
    // automatic-update box. It has to run before the names below are set and before load(), since
    // those pointers are null until then.
    tabs->addTab(updatesTab(), QStringLiteral("Updates"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(logView);
    resize(620, 560);

    // Names for finding the widgets from outside (tests, accessibility tools).
    gameDirEdit->setObjectName(QStringLiteral("gameDirEdit"));
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    displayBox->setObjectName(QStringLiteral("displayBox"));
    sizeBox->setObjectName(QStringLiteral("sizeBox"));
    rendererBox->setObjectName(QStringLiteral("rendererBox"));
    fsrBox->setObjectName(QStringLiteral("fsrBox"));
    rayTracingBox->setObjectName(QStringLiteral("rayTracingBox"));
    frameGenerationBox->setObjectName(QStringLiteral("frameGenerationBox"));
    enhancedBox->setObjectName(QStringLiteral("enhancedBox"));
    muteBox->setObjectName(QStringLiteral("muteBox"));
    playButton->setObjectName(QStringLiteral("playButton"));
    updateButton->setObjectName(QStringLiteral("updateButton"));
    logView->setObjectName(QStringLiteral("logView"));
    autoUpdateBox->setObjectName(QStringLiteral("autoUpdateBox"));
    updateStatusLabel->setObjectName(QStringLiteral("updateStatusLabel"));
    progressBar->setObjectName(QStringLiteral("progressBar"));

    load();

    connect(browseButton, &QPushButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Installed game folder"),
                                                                 gameDirEdit->text(), QFileDialog::ShowDirsOnly);
        // An empty path means that the dialog was cancelled; the present folder then stays.
        if (!folder.isEmpty()) setGameDir(folder);
    });
    connect(importFolderButton, &QPushButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(
            this, QStringLiteral("Setup CD folder (with Kurulum1/Kurulum2)"), QString(), QFileDialog::ShowDirsOnly);
        if (!folder.isEmpty()) importFrom(folder);
    });
    connect(importRarButton, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Setup archive"), QString(),
                                                          QStringLiteral("RAR archive (*.rar)"));
        if (!file.isEmpty()) importFrom(file);
    });
    // Enter checks the folder even when unchanged; leaving the field checks
    // it only when its text differs from the folder last shown.
    connect(gameDirEdit, &QLineEdit::returnPressed, this, [this] { setGameDir(gameDirEdit->text()); });
    // Enter raises returnPressed and then editingFinished. By the second signal setGameDir has
    // already updated shownGameDir, so the texts are equal and the folder is not checked twice.
    connect(gameDirEdit, &QLineEdit::editingFinished, this, [this] {
        if (gameDirEdit->text() != shownGameDir) setGameDir(gameDirEdit->text());
    });
    connect(rendererBox, &QComboBox::currentIndexChanged, this, [this] { applyEnablingRule(); });
    connect(playButton, &QPushButton::clicked, this, [this] { play(); });
    connect(&process, &QProcess::readyReadStandardError, this,
            [this] { appendOutput(QProcess::StandardError); });
    connect(&process, &QProcess::readyReadStandardOutput, this,
            [this] { appendOutput(QProcess::StandardOutput); });
    connect(&process, &QProcess::finished, this,
            [this](int exitCode, QProcess::ExitStatus exitStatus) { finished(exitCode, exitStatus); });
    connect(&process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // A child that could not start sends no finished signal, so the controls would stay locked
        // without this call. Other errors are left out because a crash does send that signal, and
        // finished() would run twice.
        if (error == QProcess::FailedToStart) finished(-1, QProcess::CrashExit);
    });

    // Comes after load() so that this message replaces the one load() has put into the label.
    if (program.isEmpty()) {
        statusLabel->setText(QStringLiteral("velmora-kavrel was not found next to the launcher or on PATH."));
        playButton->setEnabled(false);
    }
    if (autoUpdateBox->isChecked()) checkUpdates(true);
}

Launcher::~Launcher() {
    // Closing while a check or a download runs. No signal may reach the
    // half-destroyed window, so the reactions go first. Then every pending
    // request is aborted and its reply deleted, which stops the work of the
    // network manager's thread (connection, host lookup, transfer) while the
    // manager and the partial file it writes into still exist. Then the
    // partial file is removed. The network manager goes with the members,
    // idle; the process object last of them, killing a running child and
    // waiting for it.
    process.disconnect(this);
    // findChildren returns a list of its own, so deleting replies inside the loop does not disturb
    // it.
    for (QNetworkReply* reply : network.findChildren<QNetworkReply*>()) {
        reply->disconnect(this);
        // abort() makes the reply emit finished; without the disconnect before it, handlers such
        // as downloadFinished would run on a window that is being destroyed.
        reply->abort();
        delete reply;
    }
    download.reset();
}

void Launcher::load() {
    QSettings settings;
    QString folder = settings.value(QStringLiteral("gameDir")).toString();
    // A folder stored by the launcher takes precedence; the file in the profile folder is read
    // only when there is none.
    if (folder.isEmpty()) {
        QFile remembered(profileDir() + QStringLiteral("/gamedir.txt"));
        // The size limit bounds what is read if the file turns out to have no line end.
        if (remembered.open(QIODevice::ReadOnly)) folder = rememberedFolder(remembered.readLine(64 * 1024));
    }
    // The defaults given here repeat those of GameOptions; a change to one belongs in the other as
    // well.
    select(displayBox, settings.value(QStringLiteral("display"), QStringLiteral("window")).toString());
    select(sizeBox, settings.value(QStringLiteral("size"), QStringLiteral("1024x768")).toString());
    select(rendererBox, settings.value(QStringLiteral("renderer"), QStringLiteral("auto")).toString());
    rayTracingBox->setChecked(settings.value(QStringLiteral("rayTracing"), true).toBool());
    select(fsrBox, settings.value(QStringLiteral("fsr"), QStringLiteral("off")).toString());
    frameGenerationBox->setChecked(settings.value(QStringLiteral("frameGeneration"), false).toBool());
    enhancedBox->setChecked(settings.value(QStringLiteral("enhanced"), true).toBool());
    muteBox->setChecked(settings.value(QStringLiteral("mute"), false).toBool());
    // The renderer box is not connected yet while load() runs, so selecting an entry has not
    // updated the dependent boxes.
    applyEnablingRule();
    if (!folder.isEmpty())
        setGameDir(folder);
    else
        statusLabel->setText(QStringLiteral("Choose the installed game folder, or import the original setup CD or its .rar."));
}

// Called when Play is pressed with a valid folder and after a successful check, so a folder that
// fails its check is not stored. Choices changed without either of these are lost on closing. The
// automatic-update box is stored separately, at each toggle.
void Launcher::saveSettings() {
    QSettings settings;
    settings.setValue(QStringLiteral("gameDir"), gameDirEdit->text());
    settings.setValue(QStringLiteral("display"), itemData(displayBox));
    settings.setValue(QStringLiteral("size"), itemData(sizeBox));
    settings.setValue(QStringLiteral("renderer"), itemData(rendererBox));
    settings.setValue(QStringLiteral("rayTracing"), rayTracingBox->isChecked());
    settings.setValue(QStringLiteral("fsr"), itemData(fsrBox));
    settings.setValue(QStringLiteral("frameGeneration"), frameGenerationBox->isChecked());
    settings.setValue(QStringLiteral("enhanced"), enhancedBox->isChecked());
    settings.setValue(QStringLiteral("mute"), muteBox->isChecked());
}

void Launcher::applyEnablingRule() {
    // "auto" counts as Vulkan here, as it does in playArguments. The boxes are greyed out but keep
    // their state, so switching to OpenGL and back restores the earlier choices.
    const bool vulkan = itemData(rendererBox) != QLatin1String("gl");
    rayTracingBox->setEnabled(vulkan);
    fsrBox->setEnabled(vulkan);
    frameGenerationBox->setEnabled(vulkan);
}

GameOptions Launcher::options() const {
    GameOptions o;
    o.gameDir = gameDirEdit->text();
    o.display = itemData(displayBox);
    o.size = itemData(sizeBox);
    o.renderer = itemData(rendererBox);
    // Read even when the box is greyed out; playArguments leaves the Vulkan choices out for "gl".
    o.rayTracing = rayTracingBox->isChecked();
    o.fsr = itemData(fsrBox);
    o.frameGeneration = frameGenerationBox->isChecked();
    o.enhanced = enhancedBox->isChecked();
    o.mute = muteBox->isChecked();
    return o;
}

void Launcher::run(RunMode newMode, const QString& status, const QStringList& arguments) {
    // One child at a time. `mode` leaves Idle before the controls are
    // disabled: disabling the focused folder field ends its editing, and the
    // request that raises comes back here before the child has started.
    if (mode != Idle || process.state() != QProcess::NotRunning) return;
    mode = newMode;
    // Otherwise the target named by an earlier import could be taken for this run's.
    runOutput.clear();
    playButton->setEnabled(false);
    // This catches the browse, import and update-check buttons without naming them. Play and the
    // update button are handled apart because finished() gives them back under conditions of their
    // own.
    for (QPushButton* button : findChildren<QPushButton*>())
        if (button != playButton && button != updateButton) button->setEnabled(false);
    updateButton->setEnabled(false);
    gameDirEdit->setEnabled(false);
    statusLabel->setText(status);
    // The joined line is for reading only: a path with spaces is not quoted in it, while the
    // process gets the arguments as separate items.
    logView->appendPlainText(QStringLiteral("$ velmora-kavrel ") + arguments.join(QLatin1Char(' ')));
    process.start(program, arguments, QIODevice::ReadWrite);
}

void Launcher::setGameDir(const QString& folder) {
    gameDirEdit->setText(folder);
    // Set before run(), because disabling the field there raises editingFinished; with equal texts
    // that handler asks for nothing.
    shownGameDir = folder;
    // Stays false when run() turns the request down because a child is still active, so an
    // unchecked folder cannot be played.
    gameDirOk = false;
    // With no folder or no program there is nothing to check; the flag has already been cleared by
    // then.
    if (folder.isEmpty() || program.isEmpty()) return;
    run(Check, QStringLiteral("Checking game folder\u2026"), checkArguments(folder));
}

void Launcher::importFrom(const QString& source) {
    // The folder in this text is an announcement. The one actually used is taken from the
    // program's output when the run ends.
    run(Import, QStringLiteral("Importing the game into ") + profileDir() + QStringLiteral("/game (one time)\u2026"),
        importArguments(source));
}

void Launcher::play() {
    if (!gameDirOk) {
        QMessageBox::warning(this, kTitle, QStringLiteral("Choose a valid game folder first."), QMessageBox::Ok);
        return;
    }
    // Saved before the start, so the choices are kept even if the game then fails.
    saveSettings();
    run(Play, QStringLiteral("Running\u2026"), playArguments(options()));
    // run() may have refused, or a start that failed at once may already have set `mode` back to
    // Idle. Hiding the window then would leave the user without one, since it is the end of a Play
    // run that shows it again.
    if (mode == Play) hide();
}

void Launcher::finished(int exitCode, QProcess::ExitStatus exitStatus) {
    const RunMode ended = mode;
    // Reset before the switch because the import case starts a check through setGameDir, and run()
    // accepts that only in Idle. For the same reason the controls are unlocked first: the new run
    // locks them again.
    mode = Idle;
    playButton->setEnabled(!program.isEmpty());
    for (QPushButton* button : findChildren<QPushButton*>())
        if (button != playButton && button != updateButton) button->setEnabled(true);
    // An update may have been found while the child ran, when checksumReceived had to leave the
    // button disabled.
    updateButton->setEnabled(updateReady());
    gameDirEdit->setEnabled(true);
    // Both are needed, as the exit code means nothing after a crash.
    const bool success = exitCode == 0 && exitStatus == QProcess::NormalExit;
    switch (ended) {
        case Import: {
            // The game program says where it put the game; the launcher does not guess.
            const QString target = importedFolder(runOutput);
            // An exit code of 0 without a line naming the target also counts as a failure, because
            // there is no folder to go on with. Otherwise the new folder is checked like one
            // chosen by hand, and that check stores it.
            if (success && !target.isEmpty())
                setGameDir(target);
            else
                statusLabel->setText(QStringLiteral("Import failed (see the log below)."));
            break;
        }
        case Check:
            gameDirOk = success;
            statusLabel->setText(success
                                     ? QStringLiteral("Game folder OK.")
                                     : QStringLiteral("This folder is not a usable game installation (see the log below)."));
            if (success) saveSettings();
            break;
        // The window comes back whatever the result. gameDirOk is not touched, so the game can be
        // started again without another check.
        case Play:
            show();
            raise();
            statusLabel->setText(success ? QStringLiteral("Game folder OK.")
                                         : QStringLiteral("The game exited with an error (code %1); see the log below.")
                                               .arg(exitCode));
            break;
        case Idle:
            break;
    }
}

void Launcher::appendOutput(QProcess::ProcessChannel channel) {
    // readAll() reads just the selected channel, so it must be set to the one whose signal
    // arrived.
    process.setReadChannel(channel);
    const QString text = QString::fromUtf8(process.readAll());
    // Kept untrimmed, since importedFolder needs the line breaks, and from both channels, so it
    // does not matter on which one the target is reported.
    if (mode == Import) runOutput += text;
    // appendPlainText begins a new paragraph itself; the text's own final line end would add an
    // empty one.
    logView->appendPlainText(text.trimmed());
}

QWidget* Launcher::updatesTab() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Installed version: ") + QLatin1String(kInstalledVersion)));
    autoUpdateBox = new QCheckBox(QStringLiteral("Update automatically when the launcher starts"));
    // Set before the toggled signal is connected, so that showing the stored choice does not write
    // it back.
    autoUpdateBox->setChecked(QSettings().value(QStringLiteral("autoUpdate"), true).toBool());
    layout->addWidget(autoUpdateBox);
    updateStatusLabel = new QLabel;
    // Needed for the clickable link. Whatever goes into this label is therefore HTML and has to
    // come through statusWithLink.
    updateStatusLabel->setTextFormat(Qt::RichText);
    updateStatusLabel->setWordWrap(true);
    updateStatusLabel->setOpenExternalLinks(true);
    if (!appImagePath().isEmpty())
        setUpdateStatus(statusWithLink(QStringLiteral("Press \u201cCheck for updates\u201d.")));
    else
        setUpdateStatus(
            statusWithLink(QStringLiteral("Updates install only into the AppImage; other builds can check, then download from "),
                           releasePageUrl()) +
            QStringLiteral("."));
    layout->addWidget(updateStatusLabel);
    progressBar = new QProgressBar;
    progressBar->hide();
    layout->addWidget(progressBar);
    auto* checkButton = new QPushButton(QStringLiteral("Check for updates"));
    updateButton = new QPushButton(QStringLiteral("Update and restart"));
    // Stays disabled until a newer release and its checksum have been received.
    updateButton->setEnabled(false);
    auto* row = new QHBoxLayout;
    row->addWidget(checkButton);
    row->addWidget(updateButton);
    row->addStretch();
    layout->addLayout(row);
    layout->addStretch();
    connect(autoUpdateBox, &QCheckBox::toggled, this,
            [](bool on) { QSettings().setValue(QStringLiteral("autoUpdate"), on); });
    connect(checkButton, &QPushButton::clicked, this, [this] { checkUpdates(false); });
    connect(updateButton, &QPushButton::clicked, this, [this] { downloadUpdate(); });
    return page;
}

void Launcher::setUpdateStatus(const QString& html) { updateStatusLabel->setText(html); }

bool Launcher::updateReady() const {
    // appImagePath() is asked anew on every call, so an image that has been moved or deleted since
    // the check makes the update unavailable.
    return !download && !checking && !appImageUrl.isEmpty() && expectedSha256.size() == 64 && !appImagePath().isEmpty();
}

// A GET that follows only redirects to accepted addresses, is aborted once it
// grows past `maxBytes`, and is given up by the toolkit when no byte arrives
// for `updateTimeout` (a server that accepts and never answers would
// otherwise hold the check, and every later one, for good).
QNetworkReply* Launcher::get(const QUrl& url, qint64 maxBytes) {
    QNetworkRequest request(url);
    // Under this policy a redirect waits until redirectAllowed is emitted, which gives the handler
    // below the chance to look at the target first.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setTransferTimeout(int(updateTimeout.count()));
    QNetworkReply* reply = network.get(request);
    // Copied so that the reply is judged by the rule in force when it was started, not by a later
    // value of the member.
    const bool fromTest = releaseFromTest;
    connect(reply, &QNetworkReply::redirected, this, [reply, fromTest](const QUrl& target) {
        if (isAllowedUpdateUrl(target, fromTest)) {
            emit reply->redirectAllowed();
        } else {
            // Marked before abort(), which raises finished: the handlers called from there read
            // the mark to tell the reasons for a cancel apart.
            reply->setProperty("redirectRefused", true);
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [reply, maxBytes](qint64 received, qint64 total) {
        // An announced size stops the transfer early: with a limit of 4096, a total of 5000 ends
        // it at the first progress report. An unknown total is -1 and passes, and then the bytes
        // received are what counts.
        if (received > maxBytes || total > maxBytes) {
            reply->setProperty("tooLarge", true);
            reply->abort();
        }
    });
    return reply;
}

// Why a request failed. The launcher cancels a request itself only for an
// oversized answer or a refused redirect, both marked; any other cancel is
// the toolkit's, at the transfer time-out.
QString Launcher::replyError(QNetworkReply* reply) const {
    // Asked first because such a reply also carries the cancel error and would otherwise be
    // described as a time-out.
    if (reply->property("tooLarge").toBool()) return QStringLiteral("the answer is too large");
    if (reply->error() == QNetworkReply::OperationCanceledError && !reply->property("redirectRefused").toBool())
        return QStringLiteral("no answer from %1 within %2 s")
            .arg(reply->url().toDisplayString(), QString::number(double(updateTimeout.count()) / 1000.0));
    return reply->errorString();
}

void Launcher::checkUpdates(bool automatic) {
    // One check at a time, and none while an update is being downloaded.
    if (checking || download) return;
    // Whatever an earlier check found is forgotten.
    appImageUrl.clear();
    appImageName.clear();
    expectedSha256.clear();
    updateButton->setEnabled(false);
    setUpdateStatus(statusWithLink(QStringLiteral("Checking for updates\u2026")));
    // The call also sets releaseFromTest, which the address test below and the later requests of
    // this check rely on.
    const QUrl url = releaseApiUrl(&releaseFromTest);
    if (!isAllowedUpdateUrl(url, releaseFromTest)) {
        setUpdateStatus(statusWithLink(QStringLiteral("Update check failed: the address ") + url.toString() +
                                       QStringLiteral(" is not an https address")));
        return;
    }
    // Set only after the address has passed; otherwise the return above would leave the mark set
    // and block every later check.
    checking = true;
    QNetworkReply* reply = get(url, kMaxReleaseJsonBytes);
    connect(reply, &QNetworkReply::finished, this, [this, reply, automatic] { releaseReceived(reply, automatic); });
}

void Launcher::releaseReceived(QNetworkReply* reply, bool automatic) {
    // The reply is still emitting the signal that led here, so it may not be deleted on the spot.
    reply->deleteLater();
    // Cleared before the returns below, so that each of them leaves a new check possible; it is
    // set again for the checksum request.
    checking = false;
    const bool failed = reply->error() != QNetworkReply::NoError || reply->property("tooLarge").toBool();
    const ReleaseInfo release = failed ? ReleaseInfo{} : parseRelease(reply->readAll());
    if (failed || !release.valid) {
        setUpdateStatus(statusWithLink(QStringLiteral("Update check failed: ") +
                                       (failed ? replyError(reply) : QStringLiteral("no release tag in the answer"))));
        return;
    }
    // An equal, older or unreadable tag ends here and is reported as up to date.
    if (!isNewerVersion(release.tag)) {
        setUpdateStatus(statusWithLink(QStringLiteral("Up to date (latest release %1).").arg(release.tag)));
        return;
    }
    // Without a checksum the image could not be verified, so the user gets the page link instead
    // of a download.
    if (release.appImageUrl.isEmpty() || release.checksumUrl.isEmpty()) {
        setUpdateStatus(statusWithLink(release.tag + QStringLiteral(" is available but has no AppImage with a .sha256: "),
                                       releasePageUrl()));
        return;
    }
    if (appImagePath().isEmpty()) {
        setUpdateStatus(statusWithLink(release.tag + QStringLiteral(" is available: "), releasePageUrl()));
        return;
    }
    // These addresses come out of the downloaded answer and are held to the same rule as the
    // release address itself.
    if (!isAllowedUpdateUrl(release.appImageUrl, releaseFromTest) ||
        !isAllowedUpdateUrl(release.checksumUrl, releaseFromTest)) {
        setUpdateStatus(statusWithLink(release.tag + QStringLiteral(" is available, but its download is not on an https "
                                                                    "address; download it from "),
                                       releasePageUrl()));
        return;
    }
    // Stored before the hash is known; updateReady() stays false meanwhile because it also asks
    // for 64 digits.
    appImageName = release.appImageName;
    appImageUrl = release.appImageUrl;
    setUpdateStatus(statusWithLink(QStringLiteral("%1 is available.").arg(release.tag)));
    checking = true;
    QNetworkReply* sums = get(release.checksumUrl, kMaxChecksumBytes);
    connect(sums, &QNetworkReply::finished, this, [this, sums, automatic] { checksumReceived(sums, automatic); });
}

void Launcher::checksumReceived(QNetworkReply* reply, bool automatic) {
    reply->deleteLater();
    checking = false;
    const bool failed = reply->error() != QNetworkReply::NoError || reply->property("tooLarge").toBool();
    expectedSha256 = failed ? QString() : parseSha256File(reply->readAll());
    // An empty hash also covers a failed request, and it keeps the button disabled although the
    // image address is already set.
    if (expectedSha256.isEmpty()) {
        setUpdateStatus(statusWithLink(QStringLiteral("Could not read the release checksum: ") +
                                       (failed ? replyError(reply) : QStringLiteral("not a SHA-256 hash"))));
        return;
    }
    // If the folder check from the start is still running, the button stays disabled and the
    // automatic download is skipped; finished() enables the button later, and the user starts the
    // update by hand.
    updateButton->setEnabled(process.state() == QProcess::NotRunning);
    if (automatic && process.state() == QProcess::NotRunning) downloadUpdate();
}

void Launcher::downloadUpdate() {
    updateButton->setEnabled(false);
    // One download at a time, never while a check or an import runs: the
    // restart would end that child half-way.
    if (download || checking || process.state() != QProcess::NotRunning || !updateReady()) return;
    const QString image = appImagePath();
    // Held locally until the file exists. On failure it is dropped here, and `download` stays
    // empty, so a later attempt is not blocked.
    auto partial = std::make_unique<PartialImage>(image);
    if (!partial->open()) {
        setUpdateStatus(statusWithLink(partial->errorText()));
        return;
    }
    download = std::move(partial);
    setUpdateStatus(statusWithLink(QStringLiteral("Downloading ") + appImageName + QStringLiteral("\u2026")));
    progressBar->setValue(0);
    progressBar->show();
    QNetworkReply* reply = get(appImageUrl, kMaxImageBytes);
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        // A maximum of 0 makes the bar show activity without a percentage, used when the size is
        // unknown. The steps are units of 1024 bytes: the largest accepted image, 536870912 bytes,
        // gives 524288.
        progressBar->setMaximum(total > 0 ? int(total / 1024) : 0);
        progressBar->setValue(int(received / 1024));
    });
    // The result of write() is not looked at here, because the object remembers a failure and
    // install() then refuses with the reason. `download` stays set until downloadFinished takes it
    // over.
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { download->write(reply->readAll()); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { downloadFinished(reply); });
}

void Launcher::downloadFinished(QNetworkReply* reply) {
    reply->deleteLater();
    // Taken out of the member first, so that updateReady() below no longer sees a running
    // download.
    std::unique_ptr<PartialImage> partial = std::move(download);
    progressBar->hide();
    const bool failed = reply->error() != QNetworkReply::NoError || reply->property("tooLarge").toBool();
    // Fetches bytes that no readyRead has delivered yet; without them the hash could not match.
    if (!failed) partial->write(reply->readAll());
    QString error;
    if (failed)
        error = QStringLiteral("Download failed: ") + replyError(reply);
    else if (!partial->install(expectedSha256))
        error = partial->errorText();
    partial.reset();  // removes the partial file unless it was installed
    if (!error.isEmpty()) {
        setUpdateStatus(statusWithLink(error));
        // The address and hash are still there, so the same update can be tried again without a
        // new check.
        updateButton->setEnabled(updateReady());
        return;
    }
    const QString image = appImagePath();
    logView->appendPlainText(QStringLiteral("Updated ") + image + QStringLiteral(" to ") + appImageName +
                             QStringLiteral("; restarting."));
    // A running child would be killed by quitting; then the user restarts later.
    if (process.state() == QProcess::NotRunning) {
        QProcess restart;
        restart.setProgram(image);
        // A copy for the new process; the launcher's own environment stays as it is. The variables
        // removed from it are set when an AppImage starts and may point into the mounted old
        // image, from which the new one would load its libraries and plugins.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"LD_LIBRARY_PATH", "QT_PLUGIN_PATH", "APPDIR", "APPIMAGE", "ARGV0", "OWD"})
            environment.remove(QString::fromLatin1(name));
        restart.setProcessEnvironment(environment);
        // The new process does not depend on this one, so the launcher may quit right after. If it
        // did not start, the window stays open and the last line asks for a restart by hand.
        if (restart.startDetached()) {
            QCoreApplication::quit();
            return;
        }
    }
    setUpdateStatus(statusWithLink(QStringLiteral("Updated; restart the launcher to use the new version.")));
}

}  // namespace

// The class is local to this code, so callers hold it as a QWidget, whose virtual destructor makes
// sure that the launcher's own clean-up runs.
std::unique_ptr<QWidget> makeLauncherWindow(std::chrono::milliseconds updateTimeout) {
    return std::make_unique<Launcher>(updateTimeout);
}

}  // namespace kvr
