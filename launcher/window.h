// The launcher's window: game folder, display and graphics options, the game
// program's runs and the self-update.
#pragma once

#include <memory>

class QWidget;

namespace kvr {

// Builds the window (without parent) with its settings loaded; it starts the
// check of the remembered folder and, when enabled, the update check.
std::unique_ptr<QWidget> makeLauncherWindow();

}  // namespace kvr
