// Signs and billboards seen from the front show their pictures the right way
// round: a picture whose left half is red and right half blue is drawn with
// red on the viewer's left.
#include <gtest/gtest.h>

#include "render/gl.h"
#include "tests/scene/draw_picture.h"
#include "tests/scene/scene_world.h"

namespace kvr {
namespace {

using test::share_of;

// 64x64: columns 0..31 red, 32..63 blue.
Image left_red_right_blue() {
    Image img;
    img.width = img.height = 64;
    img.rgba.resize(64 * 64 * 4);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Four bytes per pixel, row by row: x = 32, y = 1 starts at (64 + 32) * 4 = 384. Green
            // is not written and keeps the zero from resize().
            std::uint8_t* p = &img.rgba[static_cast<std::size_t>((y * 64 + x) * 4)];
            p[0] = x < 32 ? 255 : 0;
            p[2] = x < 32 ? 0 : 255;
            p[3] = 255;
        }
    return img;
}

TEST(PictureOrientation, SignsAndBillboardsReadFromTheFront) {
    ASSERT_TRUE(test::picture_window().ok()) << test::picture_window().error();
    test::picture_window().make_current();
    auto renderer = make_gl_renderer();
    ASSERT_NE(renderer, nullptr);
    {
        // The world lives in its own block so that its scene gives up its meshes before
        // renderer->shutdown() runs below.
        test::World world(*renderer, 1);
        Scene& scene = *world.scene;
        const Texture* picture = renderer->texture_image("left red, right blue", left_red_right_blue());
        // Every sign texture is replaced, so the check does not depend on which picture sign 0
        // uses.
        for (auto& [tex, t] : scene.signs) t = picture;
        scene.ads = {picture, picture, picture};
        ASSERT_FALSE(world.map.signs.empty());
        ASSERT_FALSE(scene.billboards.empty());

        struct Case {
            const char* name;
            glm::vec3 centre, front;
            float distance;
            test::Region left, right;
        };
        const MapSign& sign = world.map.signs[0];
        const Scene::Billboard& board = scene.billboards[0];
        // The sample regions lie symmetrically about column 160 and leave a gap around it:
        // 125..150 and 170..195 for the sign, 100..145 and 175..220 for the billboard. The seam
        // between the colours therefore falls outside both. The sign's facing is flattened to keep
        // the camera level, and the panel's third column is normalized because the matrix may
        // carry a scale.
        const Case cases[] = {
            {"sign", sign.pos + glm::vec3(0, 0.35f, 0), glm::normalize(glm::vec3(sign.facing.x, 0, sign.facing.z)),
             1.6f, {125, 100, 150, 140}, {170, 100, 195, 140}},
            {"billboard", glm::vec3(board.panel[3]), glm::normalize(glm::vec3(board.panel[2])), 9.0f,
             {100, 100, 145, 140}, {175, 100, 220, 140}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The eye stands in front of the face and looks back at its centre, so a mirrored
            // picture would swap the colours and fail both checks.
            scene.view = *look_at(c.centre + c.distance * c.front, c.centre, {0, 1, 0});
            const Image img =
                test::draw_picture(*renderer, scene, *world.sim, std::string("orientation_") + c.name + ".png");
            EXPECT_GT(share_of(img, c.left, test::is_red), 0.8);
            EXPECT_GT(share_of(img, c.right, test::is_blue), 0.8);
        }
    }
    renderer->shutdown();
}

}  // namespace
}  // namespace kvr
