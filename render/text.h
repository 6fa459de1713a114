// The program's texts on either back end. Each (font, text) pair is rendered
// once with SDL3_ttf into a white picture, kept as a texture of the renderer
// and drawn with the renderer's 2-D quad in any colour. Texts are measured
// with the font library's size query, without rendering, and broken into
// lines that fit a width. All texts are UTF-8.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/vec4.hpp>

#include "render/renderer.h"

struct TTF_Font;

namespace kvr {

class TextRenderer {
public:
    // The six fonts; the value is the index into `fonts`. The name gives the
    // face (sans-serif regular or bold) and the size in points.
    enum class Font : std::int32_t {
        Bold15 = 0,
        Regular13 = 1,
        Bold12 = 2,
        Bold17 = 3,
        Bold28 = 4,
        Bold14 = 5,
    };
    static constexpr int kFontCount = 6;

    // Alignment of the drawing operations: x is the text's left edge unless
    // it is one of these. y is always the top edge.
    static constexpr int kAlignRight = 1;
    static constexpr int kAlignCentre = 2;

    // Above this many entries the cache is emptied whole at the next new text.
    static constexpr std::size_t kCacheLimit = 512;

    // One rendered string: its texture made with backend_texture, the
    // picture's size, always translucent.
    struct Entry {
        Texture texture;
    };

    Renderer* renderer = nullptr;               // set by init
    std::array<TTF_Font*, kFontCount> fonts{};  // null when not open
    // Rendered strings by key: the font's number in decimal, 0x1F, the text.
    std::unordered_map<std::string, Entry> cache;

    // Binds the renderer, starts SDL3_ttf and opens the six fonts from the
    // files fontconfig matches for "sans-serif" and "sans-serif:bold".
    // False, with the reason logged, on any failure; shutdown is still due.
    bool init(Renderer& renderer);
    // Destroys the cached textures, closes the fonts and stops SDL3_ttf.
    // Runs before the renderer's own shutdown. Calling it again does nothing.
    void shutdown();
    // Destroys every cached texture through the renderer and empties the cache.
    void flush_cache();

    // The open font, or null (not open, or a number outside the six).
    TTF_Font* font(Font f) const;
    // The font's line skip in pixels; 0 when the font is not open.
    float line_height(Font f) const;

    // The cached texture of the text in the font, rendering it on first use.
    // Null for an empty text, a text wider than kMaxImageSide pixels, or
    // when the text cannot be rendered or made into a texture (nothing is
    // cached then). The pointer stays valid until the cache is next emptied.
    const Texture* get(std::string_view text, Font f);
    // The width in pixels the text's texture has (or would have), from the
    // font library's size query: measuring never renders nor caches. 0 for
    // an empty text or one that cannot be measured.
    float width(std::string_view text, Font f) const;

    // Draws the text with its top at y and x placed by the alignment;
    // nothing when get gives null.
    void draw(std::string_view text, float x, float y, Font f, const glm::vec4& color,
              int alignment);
    // A grey copy 2 pixels left of and above the text, then the text.
    void draw_shadowed(std::string_view text, float x, float y, Font f, const glm::vec4& color,
                       int alignment);
    // Each line (split at line feeds only) at y, y + step, ...; a step of 0
    // or less is the font's line skip. Empty lines draw nothing but take
    // their step.
    void draw_lines(std::string_view text, float x, float y, Font f, const glm::vec4& color,
                    int alignment, float step, bool shadow);

    // Greedy word wrap: paragraphs at line feeds (one carriage return at a
    // paragraph's end dropped), words at single spaces; a word is never
    // split, so one wider than max_width stands alone on its line. An empty
    // text, or a paragraph of spaces only, gives one empty line.
    std::vector<std::string> wrap(std::string_view text, Font f, float max_width) const;

    // The text with whole characters removed from its front while it is
    // wider than max_width and still has at least min_bytes bytes, so that
    // the end of a long text stays visible. Cuts only between UTF-8
    // characters; a byte that starts no valid character counts as one.
    std::string trim_front(std::string_view text, Font f, float max_width,
                           std::size_t min_bytes) const;

private:
    bool ttf_started_ = false;  // TTF_Init succeeded and TTF_Quit is still due
};

}  // namespace kvr
