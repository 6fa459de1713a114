// The two forms of the synthetic Kavrel.exe, as form streams: TGIRISFORM
// (the menus: speed buttons with glyphs, labels, memos and pictures placed
// so that the menus' fixed clicks land on their buttons) and TFORMOYUN (the
// in-game form of the later build).
#pragma once

#include <cstdint>
#include <vector>

namespace kvr::synth {

std::vector<std::uint8_t> giris_form();
std::vector<std::uint8_t> oyun_form();

}  // namespace kvr::synth
