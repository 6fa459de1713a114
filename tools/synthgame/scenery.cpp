// The town scenery of the synthetic game folder: for each of the four maps,
// in its own folder (Bolumler\SehirN), the unit models that maps.json
// places and stretches (road surface, junction square, pavement, grass,
// three houses, the hospital, a tree; the sea on map 2, the railway on
// map 3) with their textures, the traffic-light pole, and the loading
// pictures of maps 2 to 4 (map 1's is written with the other pictures).
// Every model stands on z = 0 (Z up, centimetres, as the game's models
// are) and is 100 cm across in x and y around its origin, flat ones 1 cm
// thick, except the pole, which the maps place at its true size.
#include <string>

#include "tools/synthgame/model_groups.h"

namespace kvr::synth {

namespace {

constexpr glm::vec3 kLo{-50, -50, 0};

void put_model(FolderWriter& out, const std::string& folder, const char* name, const Shapes& s,
               std::vector<TdsMaterial> materials) {
    TdsModel m;
    m.materials = std::move(materials);
    m.objects = {tds_object(name, s.triangles())};
    out.put(folder + "\\" + name, write_3ds(m));
}

TdsMaterial textured(std::string name, std::string texture) {
    TdsMaterial m;
    m.name = std::move(name);
    m.texture = std::move(texture);
    m.diffuse = {1, 1, 1};
    return m;
}

// A flat slab covering the unit square, textured.
void slab(FolderWriter& out, const std::string& folder, const char* name, const char* texture) {
    Shapes s;
    s.material = texture;
    s.box(kLo, {50, 50, 1});
    put_model(out, folder, name, s, {textured(texture, texture)});
}

// A house: walls with windows, a flat roof of another colour.
void house(FolderWriter& out, const std::string& folder, const char* name, const char* facade) {
    Shapes s;
    s.material = facade;
    s.box(kLo, {50, 50, 92});
    s.material = "Cati";
    s.box({-52, -52, 92}, {52, 52, 100});
    put_model(out, folder, name, s, {textured(facade, facade), colour_material("Cati", {0.55f, 0.25f, 0.2f})});
}

Canvas facade(Rgba wall, Rgba window) {
    Canvas c(64, 64, wall);
    for (int y = 6; y < 60; y += 16)
        for (int x = 6; x < 60; x += 14) c.fill_rect(x, y, x + 8, y + 9, window);
    c.grain(7, 6);
    return c;
}

void write_town(FolderWriter& out, int map) {
    const std::string folder = "Bolumler\\Sehir" + std::to_string(map);
    const auto picture = [&](const char* name, const Canvas& c) { out.put(folder + "\\" + name, encode_jpeg(c)); };

    Canvas asphalt(64, 64, {70, 70, 74, 255});
    asphalt.grain(40u + static_cast<std::uint32_t>(map), 10);
    picture("asfalt.jpg", asphalt);
    slab(out, folder, "yol.3ds", "asfalt.jpg");
    slab(out, folder, "kavsak.3ds", "asfalt.jpg");

    Canvas grass(64, 64, {80, 140, 60, 255});
    grass.grain(50u + static_cast<std::uint32_t>(map), 18);
    picture("cimen.jpg", grass);
    slab(out, folder, "zemin.3ds", "cimen.jpg");

    picture("kaldirim.jpg", model_texture({185, 185, 180, 255}, {150, 150, 145, 255}, 8));
    {
        Shapes s;
        s.material = "kaldirim.jpg";
        s.box(kLo, {50, 50, 100});
        put_model(out, folder, "kaldirim.3ds", s, {textured("kaldirim.jpg", "kaldirim.jpg")});
    }

    picture("cephe1.jpg", facade({210, 190, 150, 255}, {60, 80, 110, 255}));
    picture("cephe2.jpg", facade({180, 120, 100, 255}, {50, 60, 80, 255}));
    picture("cephe3.jpg", facade({200, 205, 210, 255}, {70, 100, 140, 255}));
    house(out, folder, "bina1.3ds", "cephe1.jpg");
    house(out, folder, "bina2.3ds", "cephe2.jpg");
    house(out, folder, "bina3.3ds", "cephe3.jpg");

    Canvas hospital = facade({240, 240, 240, 255}, {90, 120, 160, 255});
    hospital.fill_rect(24, 20, 40, 44, {200, 20, 20, 255});
    hospital.fill_rect(20, 24, 44, 40, {200, 20, 20, 255});
    picture("hastane.jpg", hospital);
    house(out, folder, "hastane.3ds", "hastane.jpg");

    {
        Shapes s;
        s.material = "Govde";
        s.box({-8, -8, 0}, {8, 8, 45});
        s.material = "Yaprak";
        s.sphere({0, 0, 68}, {48, 48, 32});
        put_model(out, folder, "agac.3ds", s,
                  {colour_material("Govde", {0.4f, 0.28f, 0.15f}), colour_material("Yaprak", {0.2f, 0.5f, 0.2f})});
    }

    {
        // The traffic-light pole: a post and, on top, the housing of the
        // three lamps that the scene draws 2.5 m up, at 28 cm steps, 5 cm in
        // front of the light's spot (towards -y), 11 cm in radius; the lamps
        // stand out of the housing's front.
        Shapes s;
        s.material = "Direk";
        s.box({-10, -6, 0}, {10, 14, 3});
        s.cylinder(2, {0, 4, 104}, 6, 202);
        s.material = "Kasa";
        s.box({-16, -2, 204}, {16, 10, 296});
        put_model(out, folder, "direk.3ds", s,
                  {colour_material("Direk", {0.5f, 0.5f, 0.52f}), colour_material("Kasa", {0.12f, 0.12f, 0.13f})});
    }

    if (map == 2) {
        Canvas sea(128, 128, {30, 80, 140, 255});
        for (int y = 0; y < 128; y += 16) sea.fill_rect(0, y, 128, y + 2, {60, 120, 180, 255});
        sea.grain(60, 12);
        picture("deniz.jpg", sea);
        slab(out, folder, "deniz.3ds", "deniz.jpg");
    }
    if (map == 3) {
        // Ballast with two rails along y.
        Shapes s;
        s.material = "Balast";
        s.box(kLo, {50, 50, 40});
        s.material = "Ray";
        s.box({-27, -50, 40}, {-21, 50, 70});
        s.box({21, -50, 40}, {27, 50, 70});
        put_model(out, folder, "ray.3ds", s,
                  {colour_material("Balast", {0.45f, 0.42f, 0.38f}), colour_material("Ray", {0.6f, 0.6f, 0.65f})});
    }
}

// A loading picture: sky, the map's character (sea, railway, hills) and a
// row of houses.
Canvas loading_picture(int map) {
    Canvas c(1024, 768);
    c.vertical_gradient({90, 150, 215, 255}, {210, 225, 240, 255});
    Noise noise(700u + static_cast<std::uint32_t>(map));
    if (map == 4) {
        for (int i = 0; i < 5; ++i)
            c.fill_circle(100 + i * 220, 620, 200 + static_cast<int>(noise.next() % 80), {90, 140, 90, 255});
    }
    for (int i = 0; i < 24; ++i) {
        const int x = static_cast<int>(noise.next() % 980);
        const int h = 60 + static_cast<int>(noise.next() % 240);
        const auto shade = static_cast<std::uint8_t>(130 + noise.next() % 100);
        c.fill_rect(x, 520 - h, x + 40 + static_cast<int>(noise.next() % 50), 520,
                    {shade, static_cast<std::uint8_t>(shade - 25), static_cast<std::uint8_t>(shade - 50), 255});
    }
    c.fill_rect(0, 520, 1024, 768, {75, 75, 80, 255});
    if (map == 2) c.fill_rect(0, 640, 1024, 768, {30, 90, 160, 255});
    if (map == 3) {
        c.fill_rect(480, 520, 544, 768, {120, 110, 100, 255});
        c.fill_rect(492, 520, 498, 768, {200, 200, 210, 255});
        c.fill_rect(526, 520, 532, 768, {200, 200, 210, 255});
    }
    c.grain(800u + static_cast<std::uint32_t>(map), 5);
    return c;
}

}  // namespace

void write_scenery(FolderWriter& out) {
    for (int map = 1; map <= 4; ++map) write_town(out, map);
    for (int map = 2; map <= 4; ++map)
        out.put("maps\\sehir0" + std::to_string(map) + "C.jpg", encode_jpeg(loading_picture(map)));
}

}  // namespace kvr::synth
