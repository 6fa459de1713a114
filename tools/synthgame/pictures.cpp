// Procedural pictures of the synthetic game folder: menu backgrounds and help
// pictures, ground and sky textures, the traffic light bulbs, the steering
// wheel, the title screen's cars, traffic sign faces and advertisements.
// Pictures that the game draws keyed carry their transparent colour in the
// bottom-left pixel. Most pictures have something
// on one side only (an arrow, a block, a sideways gradient), so that a
// mirrored or upside-down drawing shows.
#include <string>

#include "tools/synthgame/canvas.h"
#include "tools/synthgame/synthgame.h"

namespace kvr::synth {

namespace {

Canvas light_bulb(Rgba lit) {
    Canvas c(64, 64, {20, 20, 20, 255});
    c.fill_circle(32, 32, 26, {40, 40, 40, 255});
    c.fill_circle(32, 32, 22, lit);
    c.fill_circle(26, 26, 6, {255, 255, 255, 255});
    return c;
}

Canvas ground(Rgba base, Rgba line, std::uint32_t seed) {
    Canvas c(256, 256, base);
    c.grain(seed, 12);
    c.fill_rect(124, 0, 132, 256, line);
    return c;
}

Canvas steering_wheel() {
    // Black is the colour key: everything outside the wheel is keyed out.
    Canvas c(128, 128, {0, 0, 0, 255});
    c.fill_circle(64, 64, 60, {60, 60, 70, 255});
    c.fill_circle(64, 64, 50, {0, 0, 0, 255});
    c.fill_rect(14, 58, 114, 70, {60, 60, 70, 255});
    c.fill_rect(58, 64, 70, 124, {60, 60, 70, 255});
    c.fill_circle(64, 64, 14, {90, 90, 100, 255});
    return c;
}

Canvas town_view(std::uint32_t seed) {
    Canvas c(1024, 768);
    c.vertical_gradient({110, 160, 220, 255}, {200, 220, 240, 255});
    Noise noise(seed);
    for (int i = 0; i < 40; ++i) {
        const int x = static_cast<int>(noise.next() % 1000);
        const int h = 80 + static_cast<int>(noise.next() % 300);
        const std::uint8_t shade = static_cast<std::uint8_t>(120 + noise.next() % 100);
        c.fill_rect(x, 768 - 200 - h, x + 40 + static_cast<int>(noise.next() % 60), 768 - 200,
                    {shade, static_cast<std::uint8_t>(shade - 20), static_cast<std::uint8_t>(shade - 40), 255});
    }
    c.fill_rect(0, 568, 1024, 768, {70, 70, 75, 255});
    c.fill_rect(0, 660, 1024, 672, {230, 230, 230, 255});
    return c;
}

Canvas frame_picture() {
    Canvas c(1024, 768, {0, 0, 0, 255});
    c.fill_rect(0, 0, 1024, 24, {160, 120, 40, 255});
    c.fill_rect(0, 744, 1024, 768, {160, 120, 40, 255});
    c.fill_rect(0, 0, 24, 768, {160, 120, 40, 255});
    c.fill_rect(1000, 0, 1024, 768, {160, 120, 40, 255});
    return c;
}

constexpr Rgba kMagenta{255, 0, 255, 255};

// The six faces of the sky box: a blue gradient each, a sun in the east, a
// horizon line on the sides and a darker floor; each face marked on its left.
Canvas sky_face(int face) {
    Canvas c(256, 256);
    if (face == 3) {  // the floor ("alt")
        c.vertical_gradient({90, 110, 140, 255}, {60, 70, 90, 255});
    } else {
        c.vertical_gradient({50, 100, 200, 255}, {170, 205, 240, 255});
        if (face != 2) c.fill_rect(0, 200, 256, 256, {120, 150, 180, 255});  // haze at the horizon
    }
    if (face == 0) c.fill_circle(180, 90, 28, {255, 240, 180, 255});
    c.fill_rect(8, 8, 24 + face * 8, 24, {230, 230, 250, 255});
    c.grain(300 + static_cast<std::uint32_t>(face), 3);
    return c;
}

// Traffic sign n: a coloured disc or plate, n tally bars, an arrow to the left.
Canvas sign_face(int n) {
    Canvas c(128, 128, {235, 235, 235, 255});
    const Rgba rim = n % 3 == 0 ? Rgba{30, 60, 170, 255} : Rgba{200, 30, 30, 255};
    if (n % 2) {
        c.fill_circle(64, 64, 58, rim);
        c.fill_circle(64, 64, 44, {250, 250, 250, 255});
    } else {
        c.fill_rect(6, 6, 122, 122, rim);
        c.fill_rect(18, 18, 110, 110, {250, 250, 250, 255});
    }
    c.fill_left_arrow(30, 62, 52, 14, {20, 20, 20, 255});
    for (int i = 0; i < n % 10 + 1; ++i) c.fill_rect(34 + i * 6, 76, 37 + i * 6, 96, {20, 20, 20, 255});
    return c;
}

// The title screen's car n, seen from the side, facing right, on magenta.
Canvas title_car(int n) {
    Canvas c(96, 48, kMagenta);
    Noise noise(500 + static_cast<std::uint32_t>(n));
    const Rgba body{static_cast<std::uint8_t>(60 + noise.next() % 190), static_cast<std::uint8_t>(60 + noise.next() % 190),
                    static_cast<std::uint8_t>(60 + noise.next() % 190), 255};
    c.fill_rect(4, 20, 92, 38, body);
    c.fill_rect(24, 8, 70, 22, body);
    c.fill_rect(56, 11, 68, 20, {170, 210, 240, 255});  // windscreen at the front (right)
    c.fill_rect(86, 24, 92, 29, {255, 230, 120, 255});  // headlamp
    c.fill_circle(22, 38, 8, {25, 25, 25, 255});
    c.fill_circle(74, 38, 8, {25, 25, 25, 255});
    return c;
}

// A help picture: a coloured background, stripes and a symbol on the left.
Canvas help_picture(Rgba base, Rgba stripe, std::uint32_t seed) {
    Canvas c(320, 240);
    c.horizontal_gradient(base, {static_cast<std::uint8_t>(base.r / 2), static_cast<std::uint8_t>(base.g / 2),
                                 static_cast<std::uint8_t>(base.b / 2), 255});
    c.stripes(12, stripe);
    c.fill_rect(20, 20, 140, 220, {245, 245, 245, 255});
    c.fill_left_arrow(30, 130, 120, 50, base);
    c.grain(seed, 4);
    return c;
}

// Two advertisements stacked vertically in one picture.
Canvas advertisements(int first) {
    Canvas c(256, 512);
    for (int half = 0; half < 2; ++half) {
        Canvas ad(256, 256);
        const int n = first + half;
        ad.horizontal_gradient({static_cast<std::uint8_t>(40 * n), 90, static_cast<std::uint8_t>(250 - 30 * n), 255},
                               {240, 240, static_cast<std::uint8_t>(20 * n), 255});
        ad.fill_circle(64, 128, 40 + 4 * n, {250, 250, 250, 255});
        ad.fill_rect(130, 100, 230, 100 + 10 * n, {30, 30, 30, 255});
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) c.set(x, y + half * 256, ad.get(x, y));
    }
    return c;
}

}  // namespace

void write_pictures(FolderWriter& out) {
    out.put("maps\\sehir01C.jpg", encode_jpeg(town_view(101)));
    Canvas title(1024, 768);
    title.vertical_gradient({20, 40, 90, 255}, {200, 60, 30, 255});
    title.fill_circle(512, 300, 150, {240, 200, 40, 255});
    out.put("maps\\giris.jpg", encode_jpeg(title));
    out.put("maps\\zemin01_k.jpg", encode_jpeg(ground({80, 80, 84, 255}, {220, 220, 220, 255}, 11)));
    out.put("maps\\zemin02_k.jpg", encode_jpeg(ground({90, 130, 70, 255}, {110, 150, 90, 255}, 12)));
    out.put("maps\\direksiyon_k.bmp", encode_bmp(steering_wheel()));
    out.put("maps\\lambakirmizi.bmp", encode_bmp(light_bulb({230, 30, 30, 255})));
    out.put("maps\\lambasari.bmp", encode_bmp(light_bulb({240, 200, 30, 255})));
    out.put("maps\\lambayesil.bmp", encode_bmp(light_bulb({30, 210, 60, 255})));
    out.put("maps\\Cerceve.jpg", encode_jpeg(frame_picture()));
    Canvas yard(512, 512, {150, 150, 150, 255});
    yard.checker(64, {150, 150, 150, 255}, {170, 170, 170, 255});
    out.put("Bolumler\\Diger\\Talim.jpg", encode_jpeg(yard));
    Canvas sky(256, 256);
    sky.vertical_gradient({60, 110, 200, 255}, {160, 200, 240, 255});
    sky.grain(21, 4);
    out.put("Bolumler\\Diger\\GokYuzu\\Ust.jpg", encode_jpeg(sky));

    // The other five sky faces ("ust", the top, is the one above).
    const char* faces[] = {"dogu", "bati", "ust", "alt", "guney", "kuzey"};
    for (int face = 0; face < 6; ++face) {
        if (face == 2) continue;
        out.put(std::string("Bolumler\\Diger\\GokYuzu\\") + faces[face] + ".jpg", encode_jpeg(sky_face(face)));
    }

    for (int n = 1; n <= kSignPictures; ++n)
        out.put("Bolumler\\Diger\\TIsaret\\Levha" + std::to_string(n) + ".jpg", encode_jpeg(sign_face(n)));
    for (int i = 0; i < 3; ++i) {
        const int first = 2 * i + 1;
        out.put("Bolumler\\Diger\\0" + std::to_string(first) + "_0" + std::to_string(first + 1) + ".jpg",
                encode_jpeg(advertisements(first)));
    }

    // Menu and help pictures.
    Canvas title_strip(387, 253);
    title_strip.horizontal_gradient({240, 200, 40, 255}, {200, 60, 30, 255});
    title_strip.fill_left_arrow(20, 120, 126, 60, {250, 250, 250, 255});
    out.put("maps\\giris_alt_s.jpg", encode_jpeg(title_strip));
    out.put("maps\\levha_puan.jpg", encode_jpeg(help_picture({200, 40, 40, 255}, {240, 240, 240, 255}, 41)));
    out.put("maps\\ihlal_isik.jpg", encode_jpeg(help_picture({40, 160, 60, 255}, {230, 200, 30, 255}, 42)));
    out.put("maps\\ihlal_cop.JPG", encode_jpeg(help_picture({120, 90, 50, 255}, {200, 200, 200, 255}, 43)));
    out.put("maps\\ihlal_park.jpg", encode_jpeg(help_picture({30, 60, 170, 255}, {220, 220, 240, 255}, 44)));
    out.put("maps\\ihlal_yaya.jpg", encode_jpeg(help_picture({230, 140, 20, 255}, {40, 40, 40, 255}, 45)));
    for (int n = 1; n <= 12; ++n) {
        const std::string number = (n < 10 ? "0" : "") + std::to_string(n);
        out.put("maps\\araba" + number + ".bmp", encode_bmp(title_car(n)));
    }

}

}  // namespace kvr::synth
