// Movie decoding on arbitrary bytes (the game's AVI and MPG movies): the
// movie either fails to open or gives pictures that are whole RGBA images
// within the size bounds, for times forward, backward (a restart) and past
// the end, and a sound track of whole stereo sample pairs.
#include <cstddef>
#include <cstdint>

extern "C" {
#include <libavutil/log.h>
}

#include "app/video.h"
#include "fuzz/fuzz_support.h"

using kvr::fuzz::check;

namespace {

void check_picture(const kvr::Image& image) {
    check(image.width >= 1 && image.height >= 1, "a delivered picture has pixels");
    check(image.width <= kvr::kMaxImageSide && image.height <= kvr::kMaxImageSide, "side bound");
    const auto pixels = static_cast<std::int64_t>(image.width) * image.height;
    check(pixels <= kvr::kMaxImagePixels, "pixel bound");
    check(image.rgba.size() == static_cast<std::size_t>(pixels) * 4, "four bytes per pixel");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const kvr::fuzz::ScratchDir scratch("movie");
    static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
    (void)quiet;
    const auto path = scratch.write("movie", data, size);
    kvr::Video video;
    if (!video.open(path)) {
        check(!video.is_open() && video.width() == 0 && video.height() == 0 && video.duration() == 0,
              "a movie that fails to open leaves the decoder closed");
        return 0;
    }
    check(video.is_open(), "an opened movie is open");
    check(video.width() >= 1 && video.height() >= 1 && video.width() <= kvr::kMaxImageSide &&
              video.height() <= kvr::kMaxImageSide,
          "an opened movie has a picture size within the bounds");
    check(video.duration() >= 0, "duration is not negative");
    // Pictures of millions of pixels are legal but take seconds each to
    // decode and convert; they run the same code as small ones, so they are
    // left out to keep every input well inside the time limit.
    if (static_cast<std::int64_t>(video.width()) * video.height() > (1 << 20)) return 0;
    kvr::Image picture;
    for (const double t : {0.0, 0.0, 0.3, 0.1, 1.5, 0.05, 1e9}) {
        if (video.frame_at(t, picture)) check_picture(picture);
    }
    const auto sound = video.audio_s16(22050);
    check(sound.size() % 2 == 0, "whole stereo sample pairs");
    video.close();
    check(!video.is_open() && video.width() == 0, "closed");
    return 0;
}
