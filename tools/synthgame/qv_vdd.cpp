// QV.vdd of the synthetic game folder: every key the engine reads (vehicle
// dimensions, wheels, lamps and paint colours per vehicle type, pedestrian
// clothing colours, the points and time limit of each map, Logo) with
// plausible values, plus a few informative keys of our own.
#include <string>

#include <fmt/format.h>

#include "gamedata/text.h"
#include "tools/synthgame/config_files.h"

namespace kvr::synth {

namespace {

struct VehicleSpec {
    const char* name;  // Turkish display name
    double radius;     // wheel radius
    double length, width, height;
    double front_z, rear_z;  // wheel placement along the body
    const char* colours[4];  // paint colours "r;g;b", first ones used
};

// Index = kind - 1, in the order of kVehicleFolders.
constexpr VehicleSpec kVehicles[16] = {
    {"Gezgin", 0.26, 2.8, 0.95, 0.7, -0.40, 0.50, {"0.85;0.12;0.10", "0.10;0.25;0.70", "0.90;0.90;0.88", nullptr}},
    {"Bilgin", 0.25, 2.7, 0.92, 0.7, -0.38, 0.48, {"0.20;0.55;0.25", "0.95;0.80;0.15", nullptr, nullptr}},
    {"Afacan", 0.27, 2.9, 0.98, 0.72, -0.42, 0.52, {"0.95;0.45;0.05", nullptr, nullptr, nullptr}},
    {"Dost", 0.28, 3.1, 1.0, 0.74, -0.45, 0.55, {"0.15;0.15;0.18", "0.75;0.75;0.78", "0.45;0.05;0.08", "0.12;0.30;0.40"}},
    {"Minnoş", 0.22, 2.3, 0.85, 0.66, -0.32, 0.40, {"0.95;0.55;0.70", "0.30;0.80;0.85", nullptr, nullptr}},
    {"Haylaz", 0.25, 2.7, 0.93, 0.7, -0.40, 0.48, {"0.60;0.10;0.60", "0.20;0.20;0.20", nullptr, nullptr}},
    {"Kaptan", 0.30, 3.4, 1.05, 0.85, -0.50, 0.60, {"0.10;0.20;0.45", "0.92;0.92;0.92", nullptr, nullptr}},
    {"Katil", 0.27, 3.0, 0.97, 0.66, -0.44, 0.52, {"0.08;0.08;0.08", "0.40;0.02;0.02", nullptr, nullptr}},
    {"Düzenli Amca", 0.26, 2.9, 0.96, 0.72, -0.42, 0.50, {"0.55;0.50;0.40", "0.30;0.35;0.30", nullptr, nullptr}},
    {"Neşeli", 0.25, 2.6, 0.92, 0.7, -0.38, 0.46, {"0.98;0.85;0.10", "0.35;0.85;0.35", nullptr, nullptr}},
    {"Yorgun", 0.26, 2.9, 0.95, 0.72, -0.41, 0.50, {"0.45;0.40;0.35", "0.30;0.28;0.26", nullptr, nullptr}},
    {"Ambulans", 0.31, 3.6, 1.1, 1.0, -0.55, 0.65, {"0.97;0.97;0.97", nullptr, nullptr, nullptr}},
    {"Polis", 0.28, 3.1, 1.0, 0.74, -0.45, 0.55, {"0.10;0.18;0.55", "0.95;0.95;0.95", nullptr, nullptr}},
    {"Okul Taşıtı", 0.36, 4.6, 1.2, 1.25, -0.80, 0.95, {"0.98;0.75;0.05", nullptr, nullptr, nullptr}},
    {"Albay", 0.29, 3.2, 1.0, 0.76, -0.46, 0.56, {"0.12;0.30;0.15", "0.60;0.55;0.45", nullptr, nullptr}},
    {"Çift Teker", 0.21, 1.6, 0.35, 0.9, -0.20, 0.25, {"0.80;0.05;0.05", "0.05;0.05;0.05", nullptr, nullptr}},
};

// Clothing colour groups 1 to 3 of the pedestrians.
constexpr const char* kClothing[3][5] = {
    {"0.80;0.10;0.10", "0.10;0.20;0.70", "0.90;0.90;0.85", "0.20;0.50;0.20", "0.30;0.30;0.30"},
    {"0.95;0.60;0.75", "0.60;0.30;0.70", "0.95;0.85;0.30", "0.35;0.70;0.80", nullptr},
    {"0.25;0.20;0.15", "0.40;0.40;0.45", "0.15;0.15;0.30", nullptr, nullptr},
};

// Required points and time limit in seconds of maps 1 to 4.
constexpr int kMapPoints[4] = {80, 90, 60, 80};
constexpr int kMapSeconds[4] = {240, 300, 360, 420};

// Lines of the file in UTF-8, converted and joined with CR LF at the end.
class VddText {
public:
    void line(int depth, std::string_view name, std::string_view value) {
        text_.append(static_cast<std::size_t>(depth), '\t');
        text_.append(name);
        text_.push_back('=');
        text_.append(value);
        text_.append("\r\n");
    }
    // Numbers the game's way, with a decimal comma.
    void number(int depth, std::string_view name, double value) {
        std::string s = fmt::format("{:.3f}", value);
        for (char& c : s) {
            if (c == '.') c = ',';
        }
        line(depth, name, s);
    }
    std::string cp1254() const { return utf8_to_cp1254(text_); }

private:
    std::string text_;
};

void vehicle(VddText& out, int kind) {
    const VehicleSpec& v = kVehicles[kind - 1];
    out.line(1, kVehicleFolders[kind - 1], "");
    out.line(2, "Ad", v.name);
    out.number(2, "Boy", v.length);
    out.number(2, "En", v.width);
    out.number(2, "Yukseklik", v.height);
    out.number(2, "Radius", v.radius);
    out.number(2, "WheelPosA_X", 0.1);
    out.number(2, "WheelPosA_Y", -0.05);
    out.number(2, "WheelPosA_Z", v.front_z);
    out.number(2, "WheelPosC_X", 0.1);
    out.number(2, "WheelPosC_Y", -0.05);
    out.number(2, "WheelPosC_Z", v.rear_z);
    out.number(2, "BodyPosY", kind == 14 ? -0.65 : -0.5);
    // Lamp places in car space (+Z forward, +X the car's left): brake lamps
    // (kfar right, k1far left) and the signal and reversing lamps (sfar
    // right, s1far left), all at the back of the body.
    const double half = v.width * 0.4;
    const double back = -v.length * 0.48;
    const struct {
        const char* prefix;
        double x, y, z;
    } lamps[] = {
        {"kfar", -half, 0.25, back},
        {"k1far", half, 0.25, back},
        {"sfar", -half * 0.75, 0.25, back},
        {"s1far", half * 0.75, 0.25, back},
    };
    for (const auto& l : lamps) {
        out.number(2, fmt::format("{}x", l.prefix), l.x);
        out.number(2, fmt::format("{}y", l.prefix), l.y);
        out.number(2, fmt::format("{}z", l.prefix), l.z);
    }
    out.line(2, "Renkler", "");
    for (int i = 0; i < 4 && v.colours[i] != nullptr; ++i) out.line(3, fmt::format("Renk{}", i + 1), v.colours[i]);
}

}  // namespace

std::string make_qv_vdd() {
    VddText out;
    out.line(0, "Surum", "1.0");
    out.line(0, "Logo", "True");
    out.line(0, "Ayarlar", "");
    for (int n = 1; n <= 4; ++n) {
        out.line(1, fmt::format("Harita{}Puan", n), std::to_string(kMapPoints[n - 1]));
        out.line(1, fmt::format("Harita{}Sure", n), std::to_string(kMapSeconds[n - 1]));
    }
    out.line(1, "Dil", "Türkçe");
    out.line(0, "Arabalar", "");
    for (int kind = 1; kind <= 16; ++kind) vehicle(out, kind);
    out.line(0, "Insanlar", "");
    for (int g = 1; g <= 3; ++g) {
        out.line(1, std::to_string(g), "");
        out.line(2, "Renkler", "");
        for (int i = 0; i < 5 && kClothing[g - 1][i] != nullptr; ++i) {
            out.line(3, fmt::format("Renk{}", i + 1), kClothing[g - 1][i]);
        }
    }
    return out.cp1254();
}

}  // namespace kvr::synth
