// Texts drawn by the OpenGL back end, read back from a small headless window:
// the lit pixels lie where measuring and the alignment say, in the text's
// colour, upright.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "render/text.h"
#include "tests/render/gl_window.h"

namespace kvr {
namespace {

using Font = TextRenderer::Font;

class TextOnScreen : public test::GlTest {
protected:
    void SetUp() override {
        test::GlTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(text.init(*renderer));
    }
    void TearDown() override {
        text.shutdown();  // its textures go before the renderer's own shutdown
        test::GlTest::TearDown();
    }

    // Draws the text alone on a black window and reads the window back.
    Image draw_alone(const std::string& s, float x, float y, Font f, const glm::vec4& color, int alignment) {
        renderer->begin_window(kWidth, kHeight);
        renderer->begin_2d(kWidth, kHeight);
        text.draw(s, x, y, f, color, alignment);
        renderer->end_window();
        return read();
    }

    TextRenderer text;
};

// The smallest rectangle holding every pixel whose red exceeds 64.
struct Box {
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;  // x1, y1 inclusive
    int lit = 0;
};

Box lit_box(const Image& img) {
    Box b;
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            if (test::pixel(img, x, y)[0] <= 64) continue;
            b.x0 = std::min(b.x0, x);
            b.y0 = std::min(b.y0, y);
            b.x1 = std::max(b.x1, x);
            b.y1 = std::max(b.y1, y);
            ++b.lit;
        }
    }
    return b;
}

TEST_F(TextOnScreen, DrawnTextLiesWhereMeasureSays) {
    const std::string s = "Hız 50";
    const float w = text.width(s, Font::Bold17);
    const Texture* t = text.get(s, Font::Bold17);
    ASSERT_NE(t, nullptr);
    ASSERT_LT(w, 100.0f);
    const float h = static_cast<float>(t->height);

    struct Case {
        int alignment;
        float x;     // as given to draw
        float left;  // where the text's box starts
    };
    const Case cases[] = {{0, 20.0f, 20.0f}, {1, 140.0f, 140.0f - w}, {2, 80.0f, 80.0f - 0.5f * w}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alignment);
        const Image img = draw_alone(s, c.x, 30.0f, Font::Bold17, {1.0f, 1.0f, 0.0f, 1.0f}, c.alignment);
        ASSERT_EQ(img.width, kWidth);
        const Box b = lit_box(img);
        ASSERT_GT(b.lit, 20);
        // The glyphs fill most of the measured box and never leave it.
        EXPECT_GE(b.x0, static_cast<int>(c.left) - 1);
        EXPECT_LE(b.x1, static_cast<int>(c.left + w) + 1);
        EXPECT_GE(b.x1 - b.x0 + 1, static_cast<int>(0.8f * w));
        EXPECT_GE(b.y0, 30 - 1);
        EXPECT_LE(b.y1, static_cast<int>(30.0f + h) + 1);
        EXPECT_GE(b.y1 - b.y0 + 1, static_cast<int>(0.4f * h));
        // In the text's colour: yellow, no blue.
        for (int y = b.y0; y <= b.y1; ++y) {
            for (int x = b.x0; x <= b.x1; ++x) {
                const auto p = test::pixel(img, x, y);
                EXPECT_LE(p[2], 8) << x << "," << y;
                EXPECT_NEAR(p[0], p[1], 8) << x << "," << y;
            }
        }
    }
}

TEST_F(TextOnScreen, TextIsUpright) {
    // A "T" has its bar at the top: the top rows of its box are wider.
    const Image img = draw_alone("T", 60.0f, 40.0f, Font::Bold28, {1.0f, 1.0f, 1.0f, 1.0f}, 0);
    const Box b = lit_box(img);
    ASSERT_GT(b.lit, 20);
    auto row_width = [&](int y) {
        int n = 0;
        for (int x = b.x0; x <= b.x1; ++x) n += test::pixel(img, x, y)[0] > 64 ? 1 : 0;
        return n;
    };
    EXPECT_GT(row_width(b.y0 + 1), 2 * row_width(b.y1 - 1));
}

}  // namespace
}  // namespace kvr
