// The model groups of the synthetic game folder (each writes its models'
// files) and the small helpers they share.
#pragma once

#include <string>
#include <string_view>

#include "tools/synthgame/canvas.h"
#include "tools/synthgame/shapes.h"
#include "tools/synthgame/synthgame.h"

namespace kvr::synth {

// Vehicle bodies and lamps, the wheels and the school bus's stop sign.
void write_vehicle_models(FolderWriter& out);
// The cockpit driver with its animations, the pedestrians and their walks.
void write_figure_models(FolderWriter& out);

// A 3DS material with a plain colour and no texture.
TdsMaterial colour_material(std::string name, glm::vec3 diffuse, bool two_sided = false);

// A small texture picture: a colour with a faint pattern of a second one.
Canvas model_texture(Rgba base, Rgba pattern, int cell);

// An SMD model of one bone ("govde") standing still.
std::string still_smd(const Shapes& shapes);

}  // namespace kvr::synth
