// The game program's command lines, the profile folder and the folders the
// launcher reads back from the game program.
#include "launcher/game_command.h"

#include <gtest/gtest.h>

namespace kvr {
namespace {

TEST(PlayArguments, EachChoiceMapsToItsOptions) {
    struct Case {
        const char* name;
        // Each case changes fresh default options, so its expected list shows the effect of that
        // change alone. A plain function pointer is enough because the lambdas capture nothing.
        void (*change)(GameOptions&);
        QStringList expected;
    };
    // What the defaults produce: the folder, size and renderer are passed even when unchanged.
    // Choices that are on by default add an option only when switched off.
    const QStringList base{"--game", "/g", "--size", "1024x768", "--renderer", "auto"};
    const Case cases[] = {
        {"defaults", [](GameOptions&) {}, base},
        {"fullscreen", [](GameOptions& o) { o.display = "fullscreen"; }, base + QStringList{"--fullscreen"}},
        {"size", [](GameOptions& o) { o.size = "800x600"; },
         {"--game", "/g", "--size", "800x600", "--renderer", "auto"}},
        {"vulkan passed by name", [](GameOptions& o) { o.renderer = "vulkan"; },
         {"--game", "/g", "--size", "1024x768", "--renderer", "vulkan"}},
        {"ray tracing off", [](GameOptions& o) { o.rayTracing = false; }, base + QStringList{"--no-rt"}},
        {"fsr", [](GameOptions& o) { o.fsr = "quality"; }, base + QStringList{"--fsr", "quality"}},
        {"frame generation", [](GameOptions& o) { o.frameGeneration = true; }, base + QStringList{"--framegen"}},
        {"enhanced off", [](GameOptions& o) { o.enhanced = false; }, base + QStringList{"--no-enhanced"}},
        {"mute", [](GameOptions& o) { o.mute = true; }, base + QStringList{"--mute"}},
        {"all vulkan options in order",
         [](GameOptions& o) {
             // The order of these assignments doesn't matter; the order of the options is fixed by
             // playArguments, and the list below pins it.
             o.display = "fullscreen";
             o.rayTracing = false;
             o.fsr = "ultra";
             o.frameGeneration = true;
             o.enhanced = false;
             o.mute = true;
         },
         base + QStringList{"--fullscreen", "--no-rt", "--fsr", "ultra", "--framegen", "--no-enhanced", "--mute"}},
        {"opengl drops the vulkan-only choices",
         [](GameOptions& o) {
             // With "gl", ray tracing, upscaling and frame generation add nothing although all
             // three are changed, while fullscreen, enhanced and mute still count.
             o.renderer = "gl";
             o.display = "fullscreen";
             o.rayTracing = false;
             o.fsr = "performance";
             o.frameGeneration = true;
             o.enhanced = false;
             o.mute = true;
         },
         {"--game", "/g", "--size", "1024x768", "--renderer", "gl", "--fullscreen", "--no-enhanced", "--mute"}},
    };
    for (const Case& c : cases) {
        GameOptions options;
        options.gameDir = "/g";
        c.change(options);
        EXPECT_EQ(playArguments(options), c.expected) << c.name;
    }
}

TEST(GameCommand, CheckAndImportKeepPathsAsOneArgument) {
    EXPECT_EQ(checkArguments("/home/u/Game Folder"), (QStringList{"--game", "/home/u/Game Folder", "--check"}));
    // A path is one list element, so spaces, semicolons and other shell characters in it are plain
    // text and need no quoting. An import also asks for the check in the same run.
    EXPECT_EQ(importArguments("/media/cd; rm -rf ~"), (QStringList{"--import", "/media/cd; rm -rf ~", "--check"}));
}

TEST(ProfileDir, UsesOnlyAnAbsoluteDataHome) {
    struct Case {
        QByteArray xdg;
        QString expected;
    };
    // A relative data home is treated like an empty one, and the folder below the home directory
    // is used; otherwise the profile would depend on the directory the program was started from.
    const Case cases[] = {
        {"/d", "/d/velmora-kavrel"},
        {"", "/home/u/.local/share/velmora-kavrel"},
        {"relative/data", "/home/u/.local/share/velmora-kavrel"},
    };
    for (const Case& c : cases) EXPECT_EQ(profileDir(c.xdg, "/home/u"), c.expected) << c.xdg.constData();
}

TEST(RememberedFolder, TakesTheTrimmedFirstLine) {
    struct Case {
        QByteArray content;
        QString expected;
    };
    // Only the ends of the line are trimmed, so the space inside "k avrel" stays. Later lines are
    // ignored, the bytes are read as UTF-8, and empty content gives an empty folder.
    const Case cases[] = {
        {"/games/kavrel", "/games/kavrel"},
        {"/games/kavrel\r\n/other\n", "/games/kavrel"},
        {"  /games/k avrel \n", "/games/k avrel"},
        {"/oyunlar/Trafik E\xC4\x9Fitimi\n", QString::fromUtf8("/oyunlar/Trafik E\xC4\x9Fitimi")},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(rememberedFolder(c.content), c.expected) << c.content.constData();
}

TEST(ImportedFolder, IsTheTargetTheGameProgramReports) {
    struct Case {
        QString output;
        QString expected;
    };
    // The target is what follows the last arrow, because the source path may contain one itself:
    // "/a -> b -> /p/game" gives "/p/game". Other lines around the report are skipped, and output
    // without such a report gives an empty string.
    const Case cases[] = {
        {"importing /media/cd -> /p/velmora-kavrel/game\n", "/p/velmora-kavrel/game"},
        {"noise\nimporting /a -> b -> /p/game\r\nmore\n", "/p/game"},
        {"import failed: no profile folder\n", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(importedFolder(c.output), c.expected) << c.output.toStdString();
}

}  // namespace
}  // namespace kvr
