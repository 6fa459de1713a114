// kvr-synthgame FOLDER: writes the synthetic game folder into FOLDER and
// lists what it wrote.
#include <cstdio>
#include <exception>

#include "tools/synthgame/synthgame.h"

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: kvr-synthgame FOLDER\n"
                             "Writes a synthetic game folder (made by this project, no original content).\n");
        return 2;
    }
    try {
        const auto written = kvr::synth::write_game_folder(argv[1]);
        std::uint64_t total = 0;
        for (const auto& e : written) {
            std::printf("%10llu  %s\n", static_cast<unsigned long long>(e.size), e.name.c_str());
            total += e.size;
        }
        std::printf("synthetic game folder v%d: %zu files, %llu bytes in %s\n", kvr::synth::kSynthVersion,
                    written.size(), static_cast<unsigned long long>(total), argv[1]);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kvr-synthgame: %s\n", e.what());
        return 1;
    }
}
