/*
 * Turns values from the parsed configuration tree into physics parameters and colours. Lookups by
 * vehicle type build their path with type_key; numbers are range-checked before they become
 * floats, and colour texts go through parse_rgb. Bad input raises no error: a default or white
 * takes its place. The per-type results follow the row order of kVehicleTypes, so callers can
 * index them by row.
 */
#include "scene/vehicle_types.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "sim/random.h"

namespace kvr {
namespace {

// Finite and representable as a float: "inf", "nan" and overflowing texts
// from QV.vdd never reach the physics or the drawing.
bool fits_float(double v) {
    // The range is tested before any cast because narrowing a double beyond the float range is
    // undefined behaviour.
    return std::isfinite(v) && std::fabs(v) <= static_cast<double>(std::numeric_limits<float>::max());
}

// One colour field: leading white space skipped, the longest number prefix
// with '.' as the decimal point (',' ends it), trailing text ignored.
std::optional<float> parse_component(std::string_view field) {
    std::size_t i = 0;
    while (i < field.size() && std::isspace(static_cast<unsigned char>(field[i])))
        ++i;
    // from_chars accepts a leading '-' but not a '+', so the plus is stepped over here.
    if (i < field.size() && field[i] == '+')
        ++i;
    double v = 0;
    const auto [ptr, ec] = std::from_chars(field.data() + i, field.data() + field.size(), v);
    if (ec != std::errc() || !fits_float(v))
        return std::nullopt;
    return static_cast<float>(v);
}

// Three numbers separated by ';'; missing or bad fields are 1. A dark colour
// (brightest component below 0.5) is brightened by 1 / 0.45.
glm::vec3 parse_rgb(std::string_view text) {
    glm::vec3 c(1.0f);
    for (int k = 0; k < 3; ++k) {
        const std::size_t end = text.find(';');
        if (auto v = parse_component(text.substr(0, end)))
            c[k] = *v;
        // Without this break, end + 1 would wrap to 0 and the last field would be read again for
        // the remaining components.
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    const float m = std::max({c.r, c.g, c.b});
    // Scaling all three keeps the hue: 0.2;0.1;0 becomes about 0.44;0.22;0. Black stays black, and
    // a peak of 0.49 ends near 1.09, as nothing is clamped.
    if (m > 0.0f && m < 0.5f)
        c *= 2.2222223f;
    return c;
}

std::string type_key(const VehicleType& type, std::string_view key) {
    std::string path = "Arabalar-";
    path += type.folder;
    path += '-';
    path += key;
    return path;
}

}  // namespace

float vehicle_number(const VddNode& config, const VehicleType& type, std::string_view key, float fallback,
                     bool positive) {
    const auto v = config.number(type_key(type, key));
    // The sign is tested after narrowing: 1e-60 is positive as a double but 0 as a float, so it
    // falls back.
    if (!v || !fits_float(*v) || (positive && !(static_cast<float>(*v) > 0.0f)))
        return fallback;
    return static_cast<float>(*v);
}

std::vector<CarParams> car_params(const VddNode& config) {
    CarParams defaults;
    defaults.length = 2.8f;
    defaults.width = 0.95f;
    defaults.height = 0.7f;
    defaults.wheel_radius = 0.25f;
    defaults.front_x = 0.1f;
    defaults.front_y = -0.05f;
    defaults.front_z = -0.4f;
    defaults.rear_x = 0.1f;
    defaults.rear_y = -0.05f;
    defaults.rear_z = 0.5f;
    std::vector<CarParams> out(kVehicleTypes.size(), defaults);
    for (std::size_t i = 0; i < kVehicleTypes.size(); ++i) {
        const VehicleType& t = kVehicleTypes[i];
        // p already holds the defaults, so each field serves as its own fallback below.
        CarParams& p = out[i];
        // A wheel or body without extent would break the physics body.
        p.wheel_radius = vehicle_number(config, t, "Radius", p.wheel_radius, true);
        p.front_x = vehicle_number(config, t, "WheelPosA_X", p.front_x);
        p.front_y = vehicle_number(config, t, "WheelPosA_Y", p.front_y);
        p.front_z = vehicle_number(config, t, "WheelPosA_Z", p.front_z);
        p.rear_x = vehicle_number(config, t, "WheelPosC_X", p.rear_x);
        p.rear_y = vehicle_number(config, t, "WheelPosC_Y", p.rear_y);
        p.rear_z = vehicle_number(config, t, "WheelPosC_Z", p.rear_z);
        // Rows are tied to position: 15 is CiftTeker and 14 below is 13_albay, so reordering
        // kVehicleTypes means changing both numbers.
        if (i == 15) {
            p.length = vehicle_number(config, t, "Boy", p.length, true);
            p.width = vehicle_number(config, t, "En", p.width, true);
            p.height = vehicle_number(config, t, "Yukseklik", p.height, true);
        }
        p.front_drive = i == 14;
    }
    return out;
}

std::vector<glm::vec3> car_colors(const VddNode& config, std::mt19937& rng) {
    std::vector<glm::vec3> out(kVehicleTypes.size(), glm::vec3(1.0f));
    for (std::size_t i = 0; i < kVehicleTypes.size(); ++i) {
        const VddNode* list = config.at(type_key(kVehicleTypes[i], "Renkler"));
        // An empty list would make the upper bound of the draw -1. Skipped types use no draw, so
        // the configuration affects what rng yields afterwards.
        if (!list || list->children.empty())
            continue;
        const auto c = uniform_int(rng, 0, static_cast<std::int32_t>(list->children.size()) - 1);
        out[i] = parse_rgb(list->children[static_cast<std::size_t>(c)].value);
    }
    return out;
}

std::array<std::vector<glm::vec3>, 3> people_colors(const VddNode& config) {
    std::array<std::vector<glm::vec3>, 3> out;
    for (int g = 1; g <= 3; ++g) {
        const VddNode* list = config.at("Insanlar-" + std::to_string(g) + "-Renkler");
        if (!list)
            continue;
        // Groups count from 1 in the key but from 0 in the array. A missing list leaves its group
        // empty, while an unreadable colour still adds a white entry.
        for (const VddNode& child : list->children)
            out[static_cast<std::size_t>(g - 1)].push_back(parse_rgb(child.value));
    }
    return out;
}

}  // namespace kvr
