// The launcher's window: game folder, display and graphics options, the game
// program's runs and the self-update.
#pragma once

#include <chrono>
#include <memory>

class QWidget;

namespace kvr {

// An update request (check, checksum or download) is given up when no byte
// of it arrives for this long.
inline constexpr std::chrono::milliseconds kUpdateTimeout{30000};

// Builds the window (without parent) with its settings loaded; it starts the
// check of the remembered folder and, when enabled, the update check.
// `updateTimeout` replaces kUpdateTimeout (tests).
std::unique_ptr<QWidget> makeLauncherWindow(std::chrono::milliseconds updateTimeout = kUpdateTimeout);

}  // namespace kvr
