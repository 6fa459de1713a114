// kvr-synthgame [--verbose] FOLDER: writes the synthetic game folder into
// FOLDER and says what it wrote: a summary line, or with --verbose every
// file first.
#include <cstdio>
#include <exception>
#include <string_view>
#include <vector>

#include "tools/synthgame/command_line.h"

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const auto command = kvr::synth::parse_synth_command(args);
    if (!command) {
        std::fputs(kvr::synth::kSynthUsage.data(), stderr);
        return 2;
    }
    try {
        const auto written = kvr::synth::write_game_folder(command->folder);
        std::fputs(kvr::synth::written_report(written, command->folder, command->verbose).c_str(), stdout);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kvr-synthgame: %s\n", e.what());
        return 1;
    }
}
