// The game program's command lines as the launcher builds them, and the
// per-user profile folder the launcher shares with the game program.
#pragma once

#include <QString>
#include <QStringList>

namespace kvr {

// The display and graphics choices of the launcher's window, each as the
// value the game program's options read.
struct GameOptions {
    QString gameDir;
    QString display = QStringLiteral("window");   // "window" or "fullscreen"
    QString size = QStringLiteral("1024x768");
    QString renderer = QStringLiteral("auto");    // "auto", "vulkan" or "gl"
    bool rayTracing = true;
    QString fsr = QStringLiteral("off");
    bool frameGeneration = false;
    bool enhanced = true;
    bool mute = false;
};

// Arguments that start the game with the chosen options. The Vulkan-only
// choices are passed only when the renderer is not OpenGL.
QStringList playArguments(const GameOptions& options);

// Arguments that check a game folder.
QStringList checkArguments(const QString& gameDir);

// Arguments that import setup media (a folder or a .rar) and check the result.
QStringList importArguments(const QString& source);

// The profile folder: $XDG_DATA_HOME/velmora-kavrel, or
// <home>/.local/share/velmora-kavrel when the variable is unset, empty or
// not an absolute path (a relative one would depend on the working folder).
QString profileDir(const QByteArray& xdgDataHome, const QString& home);
QString profileDir();

// The folder an import run reports it imported into: the target of the last
// "importing <source> -> <target>" line of its output; empty when none.
QString importedFolder(const QString& output);

// The first line of a gamedir.txt, without its line end and surrounding white
// space.
QString rememberedFolder(const QByteArray& content);

}  // namespace kvr
