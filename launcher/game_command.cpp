/*
 * Converts between the launcher's choices and the game program's text interface: argument lists in
 * one direction, folders picked out of its output or its remembered file in the other. The
 * functions keep no state, and the two-argument profileDir gets its environment values passed in,
 * so it can be run with made-up ones.
 */
#include "launcher/game_command.h"

#include <QDir>

namespace kvr {

// With the default options and the folder /g the list is --game /g --size 1024x768 --renderer
// auto; the other switches appear when a choice departs from its default.
QStringList playArguments(const GameOptions& options) {
    QStringList args{QStringLiteral("--game"), options.gameDir, QStringLiteral("--size"), options.size,
                     QStringLiteral("--renderer"), options.renderer};
    if (options.display == QLatin1String("fullscreen")) args << QStringLiteral("--fullscreen");
    // "auto" passes this test too, because it may end up with Vulkan.
    if (options.renderer != QLatin1String("gl")) {
        if (!options.rayTracing) args << QStringLiteral("--no-rt");
        if (options.fsr != QLatin1String("off")) args << QStringLiteral("--fsr") << options.fsr;
        if (options.frameGeneration) args << QStringLiteral("--framegen");
    }
    if (!options.enhanced) args << QStringLiteral("--no-enhanced");
    if (options.mute) args << QStringLiteral("--mute");
    return args;
}

QStringList checkArguments(const QString& gameDir) {
    return {QStringLiteral("--game"), gameDir, QStringLiteral("--check")};
}

QStringList importArguments(const QString& source) {
    return {QStringLiteral("--import"), source, QStringLiteral("--check")};
}

QString profileDir(const QByteArray& xdgDataHome, const QString& home) {
    const QString data = QString::fromLocal8Bit(xdgDataHome);
    const QString base = (!data.isEmpty() && QDir::isAbsolutePath(data)) ? data : home + QStringLiteral("/.local/share");
    return base + QStringLiteral("/velmora-kavrel");
}

QString profileDir() {
    return profileDir(qgetenv("XDG_DATA_HOME"), QDir::homePath());
}

QString importedFolder(const QString& output) {
    static const QString kPrefix = QStringLiteral("importing ");
    static const QString kArrow = QStringLiteral(" -> ");
    QString folder;
    const QStringList lines = output.split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (!line.startsWith(kPrefix)) continue;
        // The last arrow counts, so a source path may hold one itself: "importing /a -> b -> /c"
        // gives "/c".
        const qsizetype arrow = line.lastIndexOf(kArrow);
        // Skips lines without an arrow (-1) and those whose arrow overlaps the prefix: in
        // "importing -> x" it starts at 9, inside the ten-character prefix.
        if (arrow < qsizetype(kPrefix.size())) continue;
        folder = line.mid(arrow + kArrow.size());
    }
    return folder;
}

QString rememberedFolder(const QByteArray& content) {
    const qsizetype end = content.indexOf('\n');
    return QString::fromUtf8(end < 0 ? content : content.left(end + 1)).trimmed();
}

}  // namespace kvr
