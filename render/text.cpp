/*
 * Turns strings into white textures and draws them as coloured quads through the bound renderer.
 * init must come first, because it sets the renderer and opens the fonts that the other methods
 * look up. Drawing goes through get, which fills the shared cache, while wrap and trim_front use
 * only width and so leave the cache alone. shutdown has to run while the renderer still works,
 * since the cached textures are destroyed through it.
 */
#include "render/text.h"

#include <cstring>
#include <exception>
#include <memory>
#include <optional>

#include <fontconfig/fontconfig.h>
#include <SDL3/SDL.h>
#include <SDL3_ttf/SDL_ttf.h>

#include "gamedata/log.h"

namespace kvr {

namespace {

struct FontSpec {
    bool bold;
    float points;
};

// Face and size of each font, indexed by TextRenderer::Font.
constexpr std::array<FontSpec, TextRenderer::kFontCount> kFonts = {{
    {true, 15.0f},
    {false, 13.0f},
    {true, 12.0f},
    {true, 17.0f},
    {true, 28.0f},
    {true, 14.0f},
}};

// The whole picture, first row at the top of the quad.
constexpr glm::vec4 kWholePicture{0.0f, 0.0f, 1.0f, 1.0f};
constexpr float kShadowOffset = 2.0f;
constexpr float kShadowGrey = 0.3f;

// The file fontconfig matches best for the pattern, or "" when none.
std::string match_font(const char* pattern) {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (config == nullptr) return {};
    std::string path;
    FcPattern* wanted = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
    if (wanted != nullptr) {
        // Fontconfig expects both substitutions before FcFontMatch: the first applies the
        // configuration's rules and aliases, the second fills in properties still unset.
        FcConfigSubstitute(config, wanted, FcMatchPattern);
        FcDefaultSubstitute(wanted);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(config, wanted, &result);
        if (match != nullptr) {
            FcChar8* file = nullptr;
            // The string returned in file belongs to match, so it is copied into path before the
            // pattern is destroyed.
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
                path = reinterpret_cast<const char*>(file);
            }
            FcPatternDestroy(match);
        }
        FcPatternDestroy(wanted);
    }
    FcConfigDestroy(config);
    return path;
}

// The font number is digits only, so the first 0x1F ends it and a text that itself holds that byte
// cannot collide with another pair. Bold17 with "Hi" gives "3", 0x1F, "Hi".
std::string cache_key(TextRenderer::Font f, std::string_view text) {
    std::string key = std::to_string(static_cast<std::int32_t>(f));
    key.push_back('\x1F');
    key.append(text);
    return key;
}

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_DestroySurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// The text rendered white on transparent, as an RGBA picture; nothing when
// the font library cannot render it.
std::optional<Image> render_white(TTF_Font* font, std::string_view text) {
    // The size is passed because a string_view need not end in a zero byte. A size of 0 would make
    // SDL3_ttf look for that zero byte, which is why get turns empty texts away first.
    const SurfacePtr drawn(
        TTF_RenderText_Blended(font, text.data(), text.size(), SDL_Color{255, 255, 255, 255}));
    if (!drawn) return std::nullopt;
    // ABGR8888 holds the bytes R, G, B, A in memory, the picture's layout.
    const SurfacePtr rgba(SDL_ConvertSurface(drawn.get(), SDL_PIXELFORMAT_ABGR8888));
    if (!rgba || rgba->w <= 0 || rgba->h <= 0) return std::nullopt;
    if (!SDL_LockSurface(rgba.get())) return std::nullopt;

    Image picture;
    picture.width = rgba->w;
    picture.height = rgba->h;
    // Bytes of one row without padding. With a width of 5 and a pitch of 32, row 2 is read at byte
    // 64 and written at byte 40.
    const std::size_t row = static_cast<std::size_t>(rgba->w) * 4;
    picture.rgba.resize(row * static_cast<std::size_t>(rgba->h));
    const auto* pixels = static_cast<const std::uint8_t*>(rgba->pixels);
    // Surface rows may be padded to a wider pitch.
    for (int y = 0; y < rgba->h; ++y) {
        std::memcpy(picture.rgba.data() + row * static_cast<std::size_t>(y),
                    pixels + static_cast<std::size_t>(rgba->pitch) * static_cast<std::size_t>(y), row);
    }
    SDL_UnlockSurface(rgba.get());
    return picture;
}

// With x = 100 and w = 40 the left edge is 60 for right alignment, 80 for centre and 100 for any
// other value.
float aligned_x(float x, float w, int alignment) {
    if (alignment == TextRenderer::kAlignRight) return x - w;
    if (alignment == TextRenderer::kAlignCentre) return x - 0.5f * w;
    return x;
}

// Splits at every occurrence of the byte; n separators give n + 1 parts.
std::vector<std::string_view> split(std::string_view text, char separator) {
    // The parts are views into the caller's text and are valid only as long as it is. "a", two
    // line feeds and "b" give "a", "" and "b"; an empty text gives one empty part, so callers get
    // at least one.
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Bytes of the UTF-8 character that opens the text: the length its first
// byte announces when the continuation bytes follow, else 1 (a stray or
// cut-off byte stands for itself). The text is not empty.
std::size_t first_char_size(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t size = 1;
    // 0xC0 and 0xC1 could only begin overlong forms, and bytes above 0xF4 would pass the last
    // Unicode code point, so these keep size 1 like ASCII and stray continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        size = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        size = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        size = 4;
    }
    // Tested before the loop so that text[i] stays in range. The bytes E2 82 AC give 3, but a text
    // cut off after E2 82 gives 1.
    if (size > text.size()) return 1;
    for (std::size_t i = 1; i < size; ++i) {
        if (!is_continuation(static_cast<unsigned char>(text[i]))) return 1;
    }
    return size;
}

}  // namespace

bool TextRenderer::init(Renderer& target) {
    renderer = &target;
    if (!TTF_Init()) {
        log_error("TTF_Init: {}", SDL_GetError());
        return false;
    }
    // Set before any font is opened, so that after a failed TTF_OpenFont shutdown still closes the
    // fonts opened so far and calls TTF_Quit.
    ttf_started_ = true;
    const std::string regular = match_font("sans-serif");
    const std::string bold = match_font("sans-serif:bold");
    for (int i = 0; i < kFontCount; ++i) {
        const FontSpec& spec = kFonts[static_cast<std::size_t>(i)];
        const std::string& path = spec.bold ? bold : regular;
        fonts[static_cast<std::size_t>(i)] = TTF_OpenFont(path.c_str(), spec.points);
        if (fonts[static_cast<std::size_t>(i)] == nullptr) {
            log_error("TTF_OpenFont {}: {}", path, SDL_GetError());
            return false;
        }
    }
    log_info("fonts: {} / {}", regular, bold);
    return true;
}

void TextRenderer::shutdown() {
    flush_cache();
    // Fonts must be closed before TTF_Quit. Nulling each pointer and clearing the flag makes a
    // repeated call harmless.
    for (TTF_Font*& f : fonts) {
        if (f != nullptr) TTF_CloseFont(f);
        f = nullptr;
    }
    if (ttf_started_) TTF_Quit();
    ttf_started_ = false;
}

void TextRenderer::flush_cache() {
    // Without a renderer the cache has nothing to destroy, because get refuses to add entries
    // until init has set one.
    if (renderer != nullptr) {
        for (auto& [key, entry] : cache) renderer->destroy_texture(entry.texture);
    }
    cache.clear();
}

TTF_Font* TextRenderer::font(Font f) const {
    const auto i = static_cast<std::int32_t>(f);
    // The enum has a fixed underlying type, so a cast can give it any 32-bit number; the range is
    // checked before indexing.
    if (i < 0 || i >= kFontCount) return nullptr;
    return fonts[static_cast<std::size_t>(i)];
}

float TextRenderer::line_height(Font f) const {
    const TTF_Font* ttf = font(f);
    return ttf != nullptr ? static_cast<float>(TTF_GetFontLineSkip(ttf)) : 0.0f;
}

const Texture* TextRenderer::get(std::string_view text, Font f) {
    if (text.empty() || renderer == nullptr) return nullptr;
    TTF_Font* ttf = font(f);
    if (ttf == nullptr) return nullptr;
    std::string key = cache_key(f, text);
    if (const auto it = cache.find(key); it != cache.end()) return &it->second.texture;
    // Only a miss gets here, so drawing a cached text never empties the cache. At 512 entries the
    // new one is still added; at 513 everything is dropped first. That invalidates pointers from
    // earlier get calls, so callers should use a pointer before asking for another text.
    if (cache.size() > kCacheLimit) flush_cache();

    // No back end takes a texture wider than the largest picture; such a
    // text is refused before rendering rather than allocating its pixels.
    if (width(text, f) > static_cast<float>(kMaxImageSide)) return nullptr;

    // A text that cannot be rendered or uploaded draws nothing; the failure
    // must not escape into the frame that draws it.
    Texture texture;
    try {
        const std::optional<Image> picture = render_white(ttf, text);
        if (!picture) return nullptr;
        texture = renderer->backend_texture(*picture, false);
        // A handle of 0 means no texture was made. Nothing is cached, so the next call for this
        // text tries again.
        if (texture.handle == 0) return nullptr;
        texture.width = picture->width;
        texture.height = picture->height;
        texture.translucent = true;
        // The map keeps each entry in its own node, so the returned pointer survives later
        // insertions and rehashing, though not flush_cache.
        const auto [it, inserted] = cache.emplace(std::move(key), Entry{texture});
        return &it->second.texture;
    } catch (const std::exception&) {
        // A handle here means the texture exists but storing it threw. No cache entry owns it yet,
        // so it is released here or it would leak.
        if (texture.handle != 0) renderer->destroy_texture(texture);
        return nullptr;
    }
}

float TextRenderer::width(std::string_view text, Font f) const {
    if (text.empty()) return 0.0f;
    TTF_Font* ttf = font(f);
    if (ttf == nullptr) return 0.0f;
    int w = 0;
    int h = 0;
    if (!TTF_GetStringSize(ttf, text.data(), text.size(), &w, &h)) return 0.0f;
    return static_cast<float>(w);
}

void TextRenderer::draw(std::string_view text, float x, float y, Font f, const glm::vec4& color,
                        int alignment) {
    const Texture* t = get(text, f);
    if (t == nullptr) return;
    const auto w = static_cast<float>(t->width);
    renderer->quad(aligned_x(x, w, alignment), y, w, static_cast<float>(t->height), t, color,
                   kWholePicture);
}

void TextRenderer::draw_shadowed(std::string_view text, float x, float y, Font f,
                                 const glm::vec4& color, int alignment) {
    // The shadow goes first so that the text covers it. It is the same texture in grey with the
    // caller's alpha, so both fade together. The offset shifts x before alignment: x = 100, w =
    // 40, right-aligned, puts the shadow at 58 and the text at 60.
    if (const Texture* t = get(text, f); t != nullptr) {
        const auto w = static_cast<float>(t->width);
        renderer->quad(aligned_x(x - kShadowOffset, w, alignment), y - kShadowOffset, w,
                       static_cast<float>(t->height), t,
                       glm::vec4(kShadowGrey, kShadowGrey, kShadowGrey, color.a), kWholePicture);
    }
    draw(text, x, y, f, color, alignment);
}

void TextRenderer::draw_lines(std::string_view text, float x, float y, Font f,
                              const glm::vec4& color, int alignment, float step, bool shadow) {
    if (step <= 0.0f) step = line_height(f);
    // Each line is aligned by its own width, so centred or right-aligned lines share x but start
    // at different left edges.
    for (const std::string_view line : split(text, '\n')) {
        if (shadow) {
            draw_shadowed(line, x, y, f, color, alignment);
        } else {
            draw(line, x, y, f, color, alignment);
        }
        y += step;
    }
}

std::vector<std::string> TextRenderer::wrap(std::string_view text, Font f, float max_width) const {
    std::vector<std::string> lines;
    for (std::string_view paragraph : split(text, '\n')) {
        if (!paragraph.empty() && paragraph.back() == '\r') paragraph.remove_suffix(1);
        std::string line;
        for (const std::string_view word : split(paragraph, ' ')) {
            // The first word is taken without measuring, which lets an overlong word through.
            // Empty words from leading spaces are replaced by the next word, so indentation
            // vanishes, while "a  b" keeps both spaces if it fits.
            if (line.empty()) {
                line = word;
                continue;
            }
            std::string candidate = line;
            candidate.push_back(' ');
            candidate.append(word);
            if (width(candidate, f) <= max_width) {
                line = std::move(candidate);
            } else {
                lines.push_back(std::move(line));
                line = word;
            }
        }
        // Stores the unfinished last line; for an empty paragraph this is the blank line itself.
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string TextRenderer::trim_front(std::string_view text, Font f, float max_width,
                                     std::size_t min_bytes) const {
    // The byte count is tested before each cut, so the result can end below min_bytes: with
    // min_bytes 3, a too wide "abc" becomes "bc" and stops there.
    while (!text.empty() && text.size() >= min_bytes && width(text, f) > max_width) {
        text.remove_prefix(first_char_size(text));
    }
    return std::string(text);
}

}  // namespace kvr
