// The sixteen vehicle types (kvr::kVehicleTypes) and what QV.vdd says about
// them: sizes and wheel places for the physics (car_params), paint colours
// (car_colors), and the clothing colours of the pedestrians (people_colors).
// The vehicle kind of the simulation is the row index + 1; every per-type
// list here is indexed by kind - 1.
#pragma once

#include <array>
#include <random>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "gamedata/vdd.h"
#include "sim/vehicle.h"

namespace kvr {

struct VehicleType {
    std::string_view folder;  // folder under "Arabalar" and key part in QV.vdd
    std::string_view name;    // Turkish display name, UTF-8
};

inline constexpr std::array<VehicleType, 16> kVehicleTypes{{
    {"Demko", "Gezgin"},
    {"SALKO", "Bilgin"},
    {"ORVEN", "Afacan"},
    {"SEDAN", "Dost"},
    {"01_minnos", "Minnoş"},
    {"02_zuvek", "Haylaz"},
    {"03_kaptan", "Kaptan"},
    {"04_katil", "Katil"},
    {"05_kyv", "Düzenli Amca"},
    {"06_neseli", "Neşeli"},
    {"07_yorgun", "Yorgun"},
    {"12_ambulans", "Ambulans"},
    {"Polis", "Polis"},
    {"OkulTasiti", "Okul Taşıtı"},
    {"13_albay", "Albay"},
    {"CiftTeker", "Çift Teker"},
}};

// The QV.vdd number at "Arabalar-<folder>-<key>" of `type` as a float, or
// `fallback` when it is missing, no number, not finite or beyond the float
// range; with `positive` also when it is not above 0.
float vehicle_number(const VddNode& config, const VehicleType& type, std::string_view key, float fallback,
                     bool positive = false);

// Sizes and wheel places of the sixteen types; only kind 16 takes its length,
// width and height from QV.vdd, and only kind 15 drives its front wheels.
std::vector<CarParams> car_params(const VddNode& config);

// One paint colour per type, chosen uniformly from the type's "Renkler" list
// with one draw from `rng` per type that has a list; white otherwise.
std::vector<glm::vec3> car_colors(const VddNode& config, std::mt19937& rng);

// The clothing colours of the pedestrian groups 1, 2 and 3, in file order.
std::array<std::vector<glm::vec3>, 3> people_colors(const VddNode& config);

}  // namespace kvr
