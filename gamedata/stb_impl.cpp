// The one compiled copy of stb_image (PNG, JPEG and BMP only) and
// stb_image_write for the whole program.
#include "gamedata/image.h"

#include <cstddef>
#include <cstdlib>

namespace {

// No single buffer of the decoder may exceed this: a small file that claims
// a huge chunk or inflates without end fails ("outofmem") instead of taking
// gigabytes. The largest picture within the bounds (kMaxImagePixels of
// 16-bit RGBA) needs half of it.
constexpr std::size_t kMaxDecoderBuffer = std::size_t{512} << 20;

void* bounded_malloc(std::size_t size) { return size > kMaxDecoderBuffer ? nullptr : std::malloc(size); }

void* bounded_realloc(void* p, std::size_t size) { return size > kMaxDecoderBuffer ? nullptr : std::realloc(p, size); }

}  // namespace

#define STBI_MALLOC(size) bounded_malloc(size)
#define STBI_REALLOC(p, size) bounded_realloc(p, size)
#define STBI_FREE(p) std::free(p)

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_MAX_DIMENSIONS 16384
#define STB_IMAGE_WRITE_IMPLEMENTATION

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#include <stb_image.h>
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

static_assert(STBI_MAX_DIMENSIONS == kvr::kMaxImageSide, "decoder bound and kMaxImageSide must agree");
