// The street models of the synthetic game folder (the traffic-light lamp,
// the train, the level-crossing gate and the billboard frame), the helpers
// the model groups share, and write_models, which writes every group
// (vehicles and figures have files of their own).
#include "tools/synthgame/model_groups.h"

namespace kvr::synth {

TdsMaterial colour_material(std::string name, glm::vec3 diffuse, bool two_sided) {
    TdsMaterial m;
    m.name = std::move(name);
    m.diffuse = diffuse;
    m.two_sided = two_sided;
    return m;
}

Canvas model_texture(Rgba base, Rgba pattern, int cell) {
    Canvas c(32, 32, base);
    for (int y = 0; y < 32; y += cell) {
        for (int x = (y / cell) % 2 * cell / 2; x < 32; x += cell) c.fill_rect(x, y, x + 1, y + 1, pattern);
    }
    return c;
}

std::string still_smd(const Shapes& shapes) {
    SmdFile f;
    f.bones = {{0, "govde", -1}};
    f.frames = {{SmdBonePose{}}};
    f.triangles = smd_triangles(shapes.triangles());
    return write_smd(f);
}

namespace {

// The traffic-light lamp: a ball of radius 5, drawn scaled and tinted.
void write_lamp(FolderWriter& out) {
    Shapes s;
    s.material = "Lamba";
    s.sphere({0, 0, 0}, glm::vec3(5.0f), 16, 10);
    TdsModel m;
    m.materials = {colour_material("Lamba", {1, 1, 1})};
    m.objects = {tds_object("Lamba", s.triangles())};
    out.put("Bolumler\\Diger\\Lamba.3DS", write_3ds(m));
}

// A locomotive and two wagons, 18 m long along y, on wheels.
void write_train(FolderWriter& out) {
    Shapes s;
    const float car_length = 580.0f, gap = 30.0f;
    for (int k = 0; k < 3; ++k) {
        const float y0 = -900.0f + static_cast<float>(k) * (car_length + gap);
        const float y1 = y0 + car_length;
        s.material = "tren_govde.bmp";
        s.box({-150, y0, 60}, {150, y1, 180});
        s.material = "cam.bmp";
        s.box({-148, y0 + 20, 180}, {148, y1 - 20, 260});
        s.material = k == 0 ? "tren_govde.bmp" : "tren_cati.bmp";
        s.box({-150, y0, 260}, {150, y1, 300});
        s.material = "lastik.bmp";
        for (const float y : {y0 + 90, y0 + 190, y1 - 190, y1 - 90}) {
            s.cylinder(0, {-110, y, 40}, 40, 24);
            s.cylinder(0, {110, y, 40}, 40, 24);
        }
    }
    s.material = "tren_govde.bmp";
    s.box({-60, -900, 300}, {60, -780, 360});  // the locomotive's cab roof
    out.put("Arabalar\\tren.smd", still_smd(s));
    out.put("Arabalar\\tren_govde.bmp", encode_bmp(model_texture({190, 30, 30, 255}, {150, 20, 20, 255}, 8)));
    out.put("Arabalar\\tren_cati.bmp", encode_bmp(model_texture({70, 70, 75, 255}, {50, 50, 55, 255}, 8)));
}

// The level-crossing gate. The scene stands the gate at the right-hand edge
// of the road with the model's +x pointing away from the road, and turns the
// arm about its base at the origin in the upright plane across the road:
// 0 degrees lowered, -70 raised. So the arm points along -x: lowered it lies
// across the lane, 3.8 m from the pivot to just past the centre line, and
// raised it stands up. The post stands beside the pivot, its lamps towards
// -y, the arriving traffic.
void write_crossing(FolderWriter& out) {
    Shapes arm;
    constexpr int kSegments = 8;
    constexpr float kSegment = 47.5f;
    for (int k = 0; k < kSegments; ++k) {
        arm.material = k % 2 == 0 ? "Kirmizi" : "Beyaz";
        arm.box({-static_cast<float>(k + 1) * kSegment, -4, -5}, {-static_cast<float>(k) * kSegment, 4, 5});
    }
    TdsModel a;
    a.materials = {colour_material("Kirmizi", {0.85f, 0.1f, 0.1f}), colour_material("Beyaz", {0.95f, 0.95f, 0.95f})};
    a.objects = {tds_object("Kol", arm.triangles())};
    out.put("Bolumler\\Diger\\DingDing.3ds", write_3ds(a));

    Shapes post;
    post.material = "Gri";
    post.box({10, -25, 0}, {70, 25, 10});
    post.cylinder(2, {40, 0, 65}, 5, 110);
    post.material = "Siyah";
    post.box({28, -12, 80}, {52, 12, 100});
    post.material = "Kirmizi";
    post.sphere({28, -16, 90}, glm::vec3(6.0f));
    post.sphere({52, -16, 90}, glm::vec3(6.0f));
    TdsModel p;
    p.materials = {colour_material("Gri", {0.6f, 0.6f, 0.62f}), colour_material("Siyah", {0.1f, 0.1f, 0.1f}),
                   colour_material("Kirmizi", {0.9f, 0.1f, 0.1f})};
    p.objects = {tds_object("Direk", post.triangles())};
    out.put("Bolumler\\Diger\\DingDing2.3ds", write_3ds(p));
}

// The billboard frame: two posts and a frame behind the picture panel, which
// the scene draws 3.88 m up and 4.88 m by 3.07 m; the model is shifted 113 cm
// along x because the scene moves it back by as much.
void write_billboard(FolderWriter& out) {
    Shapes s;
    s.material = "metal.bmp";
    for (const float x : {113.0f - 200.0f, 113.0f + 200.0f}) s.box({x - 8, -8, 0}, {x + 8, 8, 230});
    s.box({113 - 252, -6, 226}, {113 + 252, 10, 236});
    s.box({113 - 252, -6, 543}, {113 + 252, 10, 553});
    s.box({113 - 252, -6, 226}, {113 - 244, 10, 553});
    s.box({113 + 244, -6, 226}, {113 + 252, 10, 553});
    s.box({113 - 244, 0, 236}, {113 + 244, 10, 543});
    out.put("Bolumler\\Diger\\billboard.smd", still_smd(s));
    out.put("Bolumler\\Diger\\metal.bmp", encode_bmp(model_texture({150, 150, 155, 255}, {120, 120, 125, 255}, 4)));
}

}  // namespace

void write_models(FolderWriter& out) {
    write_lamp(out);
    write_vehicle_models(out);
    write_figure_models(out);
    write_train(out);
    write_crossing(out);
    write_billboard(out);
}

}  // namespace kvr::synth
