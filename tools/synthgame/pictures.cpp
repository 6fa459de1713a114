// Procedural pictures of the synthetic game folder: menu backgrounds, ground
// and sky textures, the traffic light bulbs and the steering wheel.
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
}

}  // namespace kvr::synth
