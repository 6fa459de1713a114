/*
 * Turns the arguments into a folder and a flag, and the list of written files into the closing
 * report. Neither function prints or touches the disk.
 */
#include "tools/synthgame/command_line.h"

#include <cstdint>

#include <fmt/format.h>

namespace kvr::synth {

std::optional<SynthCommand> parse_synth_command(std::span<const std::string_view> args) {
    SynthCommand command;
    bool have_folder = false;
    for (const std::string_view a : args) {
        if (a == "--verbose") {
            command.verbose = true;
        } else if (a.empty() || a.front() == '-' || have_folder) {
            return std::nullopt;
        } else {
            command.folder = std::filesystem::path(a);
            have_folder = true;
        }
    }
    if (!have_folder) return std::nullopt;
    return command;
}

std::string written_report(const std::vector<FolderWriter::Entry>& written, const std::filesystem::path& folder,
                           bool verbose) {
    std::string out;
    std::uint64_t total = 0;
    for (const FolderWriter::Entry& e : written) {
        if (verbose) out += fmt::format("{:>10}  {}\n", e.size, e.name);
        // Summed for each entry, so the total does not depend on verbose.
        total += e.size;
    }
    out += fmt::format("synthetic game folder v{}: {} files, {} bytes in {}\n", kSynthVersion, written.size(), total,
                       folder.string());
    return out;
}

}  // namespace kvr::synth
