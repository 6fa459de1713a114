// Vehicle models: one SMD body per vehicle type (painted parts use the
// material null.bmp and are tinted with the paint colour), its six lamp
// models, the six wheels and the school bus's stop sign.
#include <fmt/format.h>

#include "tools/synthgame/config_files.h"
#include "tools/synthgame/model_groups.h"

namespace kvr::synth {

namespace {

enum class Body { car, van, bus, bike };

struct BodySpec {
    Body shape;
    float length, width, height;  // metres, as the configuration gives them
    float radius;                 // wheel radius, metres
};

// Index = kind - 1, in the order of kVehicleFolders.
constexpr BodySpec kBodies[16] = {
    {Body::car, 2.8f, 0.95f, 0.7f, 0.26f},  {Body::car, 2.7f, 0.92f, 0.7f, 0.25f},
    {Body::car, 2.9f, 0.98f, 0.72f, 0.27f}, {Body::car, 3.1f, 1.0f, 0.74f, 0.28f},
    {Body::car, 2.3f, 0.85f, 0.66f, 0.22f}, {Body::car, 2.7f, 0.93f, 0.7f, 0.25f},
    {Body::van, 3.4f, 1.05f, 0.85f, 0.30f}, {Body::car, 3.0f, 0.97f, 0.66f, 0.27f},
    {Body::car, 2.9f, 0.96f, 0.72f, 0.26f}, {Body::car, 2.6f, 0.92f, 0.7f, 0.25f},
    {Body::car, 2.9f, 0.95f, 0.72f, 0.26f}, {Body::van, 3.6f, 1.1f, 1.0f, 0.31f},
    {Body::car, 3.1f, 1.0f, 0.74f, 0.28f},  {Body::bus, 4.6f, 1.2f, 1.25f, 0.36f},
    {Body::car, 3.2f, 1.0f, 0.76f, 0.29f},  {Body::bike, 1.6f, 0.35f, 0.9f, 0.21f},
};

// The body in model units (the scene scales bodies by 0.007, kind 15 by
// 0.008), standing so that its wheels, placed by the physics 5 cm below the
// body's centre, touch the ground.
Shapes body_shapes(int kind) {
    const BodySpec& b = kBodies[kind - 1];
    const float scale = kind == 15 ? 0.008f : 0.007f;
    const float body_y = kind == 14 ? 0.65f : 0.5f;
    const float L = b.length / scale, W = b.width / scale, H = b.height / scale;
    const float ground = (body_y - 0.05f - b.radius) / scale;
    const float r = b.radius / scale;
    const float z0 = ground + 0.6f * r;
    Shapes s;
    const auto painted = [&] { s.material = "null.bmp"; };
    switch (b.shape) {
        case Body::car:
            painted();
            s.box({-W / 2, -L / 2, z0}, {W / 2, L / 2, z0 + 0.45f * H});
            s.material = "cam.bmp";
            s.box({-0.42f * W, -0.2f * L, z0 + 0.45f * H}, {0.42f * W, 0.3f * L, z0 + 0.88f * H});
            painted();
            s.box({-0.43f * W, -0.18f * L, z0 + 0.88f * H}, {0.43f * W, 0.28f * L, z0 + H});
            break;
        case Body::van:
            painted();
            s.box({-W / 2, -L / 2, z0}, {W / 2, L / 2, z0 + 0.45f * H});
            s.material = "cam.bmp";
            s.box({-0.46f * W, -0.45f * L, z0 + 0.45f * H}, {0.46f * W, -0.2f * L, z0 + 0.85f * H});
            painted();
            s.box({-W / 2, -0.2f * L, z0 + 0.45f * H}, {W / 2, L / 2, z0 + H});
            break;
        case Body::bus:
            painted();
            s.box({-W / 2, -L / 2, z0}, {W / 2, L / 2, z0 + 0.42f * H});
            s.material = "cam.bmp";
            s.box({-0.49f * W, -0.49f * L, z0 + 0.42f * H}, {0.49f * W, 0.47f * L, z0 + 0.82f * H});
            painted();
            s.box({-W / 2, -L / 2, z0 + 0.82f * H}, {W / 2, L / 2, z0 + H});
            break;
        case Body::bike: {
            // Two wheels of its own (the scene draws none for this kind), a
            // frame, a seat and a handlebar.
            s.material = "lastik.bmp";
            const float wheel_z = ground + r;
            s.cylinder(0, {0, -0.32f * L, wheel_z}, r, 10, 20);
            s.cylinder(0, {0, 0.32f * L, wheel_z}, r, 10, 20);
            painted();
            s.box({-6, -0.32f * L, wheel_z}, {6, 0.32f * L, wheel_z + 30});
            s.box({-W / 2, -0.1f * L, wheel_z + 30}, {W / 2, 0.2f * L, wheel_z + 55});
            s.material = "tampon.bmp";
            s.box({-12, 0.02f * L, wheel_z + 55}, {12, 0.18f * L, wheel_z + 62});
            s.box({-4, -0.3f * L, wheel_z}, {4, -0.26f * L, wheel_z + 70});
            s.box({-30, -0.3f * L, wheel_z + 70}, {30, -0.26f * L, wheel_z + 76});
            return s;
        }
    }
    // Bumpers and headlights.
    s.material = "tampon.bmp";
    s.box({-W / 2, -L / 2 - 6, z0}, {W / 2, -L / 2, z0 + 0.15f * H});
    s.box({-W / 2, L / 2, z0}, {W / 2, L / 2 + 6, z0 + 0.15f * H});
    s.material = "far.bmp";
    for (const float x : {-0.35f * W, 0.35f * W}) {
        s.box({x - 0.08f * W, -L / 2 - 2, z0 + 0.22f * H}, {x + 0.08f * W, -L / 2, z0 + 0.32f * H});
    }
    return s;
}

// The lamp models, each a small lens at the origin, in its own colour.
void write_lamps(FolderWriter& out, std::string_view folder) {
    const struct {
        const char* file;
        glm::vec3 colour;
    } lamps[] = {
        {"kirmizi_sag.3DS", {0.95f, 0.1f, 0.1f}}, {"kirmizi_sol.3DS", {0.95f, 0.1f, 0.1f}},
        {"sari_sag.3DS", {1.0f, 0.7f, 0.05f}},    {"sari_sol.3DS", {1.0f, 0.7f, 0.05f}},
        {"beyaz_sag.3DS", {1.0f, 1.0f, 1.0f}},    {"beyaz_sol.3DS", {1.0f, 1.0f, 1.0f}},
    };
    for (const auto& l : lamps) {
        Shapes s;
        s.material = "Isik";
        s.box({-7, -1.5f, -4}, {7, 1.5f, 4});
        TdsModel m;
        m.materials = {colour_material("Isik", l.colour)};
        m.objects = {tds_object("Isik", s.triangles())};
        out.put(fmt::format("Arabalar\\{}\\{}", folder, l.file), write_3ds(m));
    }
}

// Wheel n: a tyre around the x axis, 40 units in radius, centred 22.75 units
// to -x because the scene shifts wheels by as much towards +x; the hub's
// colour differs from wheel to wheel.
void write_wheel(FolderWriter& out, int n) {
    static constexpr glm::vec3 kHubs[6] = {
        {0.75f, 0.75f, 0.78f}, {0.55f, 0.55f, 0.6f}, {0.85f, 0.8f, 0.6f},
        {0.3f, 0.3f, 0.32f},   {0.9f, 0.9f, 0.9f},   {0.6f, 0.45f, 0.3f},
    };
    Shapes s;
    s.material = "Lastik";
    s.cylinder(0, {-22.75f, 0, 0}, 40, 24, 20);
    s.material = "Jant";
    s.cylinder(0, {-22.75f, 0, 0}, 22, 26, 12);
    TdsModel m;
    m.materials = {colour_material("Lastik", {0.12f, 0.12f, 0.12f}), colour_material("Jant", kHubs[n - 1])};
    m.objects = {tds_object("Teker", s.triangles())};
    out.put(fmt::format("Arabalar\\Teker\\Teker{}.3ds", n), write_3ds(m));
}

// The school bus's stop sign: a red octagon on a short arm.
void write_stop_sign(FolderWriter& out) {
    Shapes s;
    s.material = "Kol";
    s.box({0, -1, -1.5f}, {8, 1, 1.5f});
    s.material = "Dur";
    s.disc({18, -1.2f, 0}, {0, -1, 0}, 10, 8);
    s.disc({18, 1.2f, 0}, {0, 1, 0}, 10, 8);
    TdsModel m;
    m.materials = {colour_material("Kol", {0.2f, 0.2f, 0.2f}), colour_material("Dur", {0.9f, 0.08f, 0.08f}, true)};
    m.objects = {tds_object("Dur", s.triangles())};
    out.put("Arabalar\\OkulTasiti\\Dur.3DS", write_3ds(m));
}

}  // namespace

void write_vehicle_models(FolderWriter& out) {
    for (int kind = 1; kind <= 16; ++kind) {
        const std::string folder = kVehicleFolders[kind - 1];
        out.put(fmt::format("Arabalar\\{}\\{}.smd", folder, folder), still_smd(body_shapes(kind)));
        write_lamps(out, folder);
    }
    for (int n = 1; n <= 6; ++n) write_wheel(out, n);
    write_stop_sign(out);
    out.put("Arabalar\\cam.bmp", encode_bmp(model_texture({40, 55, 70, 255}, {90, 110, 130, 255}, 8)));
    out.put("Arabalar\\tampon.bmp", encode_bmp(model_texture({30, 30, 32, 255}, {50, 50, 52, 255}, 4)));
    out.put("Arabalar\\far.bmp", encode_bmp(model_texture({250, 250, 235, 255}, {220, 220, 200, 255}, 4)));
    out.put("Arabalar\\lastik.bmp", encode_bmp(model_texture({25, 25, 25, 255}, {45, 45, 45, 255}, 4)));
}

}  // namespace kvr::synth
