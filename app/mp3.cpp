#include "app/mp3.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include <mpg123.h>
#include <sys/types.h>

namespace kvr {

namespace {

constexpr long kRates[] = {8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000};
constexpr std::size_t kReadSize = 16384;

// The file in memory as mpg123 reads it, with its own position.
struct Source {
    std::span<const std::uint8_t> bytes;
    std::size_t pos = 0;
};

mpg123_ssize_t read_source(void* handle, void* to, size_t size) {
    auto& src = *static_cast<Source*>(handle);
    const std::size_t n = std::min(size, src.bytes.size() - src.pos);
    if (n > 0) std::memcpy(to, src.bytes.data() + src.pos, n);
    src.pos += n;
    return static_cast<mpg123_ssize_t>(n);
}

off_t seek_source(void* handle, off_t offset, int whence) {
    auto& src = *static_cast<Source*>(handle);
    const auto size = static_cast<off_t>(src.bytes.size());
    off_t base = 0;
    if (whence == SEEK_CUR)
        base = static_cast<off_t>(src.pos);
    else if (whence == SEEK_END)
        base = size;
    else if (whence != SEEK_SET)
        return -1;
    if (offset > size || offset < -size) return -1;
    const off_t to = base + offset;
    if (to < 0 || to > size) return -1;
    src.pos = static_cast<std::size_t>(to);
    return to;
}

bool library_ready() {
    static const bool ready = mpg123_init() == MPG123_OK;
    return ready;
}

// Allows exactly one output format, or (rate 0) every rate of kRates in mono
// and stereo.
void allow_formats(mpg123_handle* mh, long rate, int channels) {
    mpg123_format_none(mh);
    if (rate != 0) {
        mpg123_format(mh, rate, channels, MPG123_ENC_SIGNED_16);
        return;
    }
    for (const long r : kRates) mpg123_format(mh, r, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
}

}  // namespace

Mp3Pcm decode_mp3(std::span<const std::uint8_t> file) {
    Mp3Pcm out;
    if (!library_ready()) return out;
    mpg123_handle* mh = mpg123_new(nullptr, nullptr);
    if (!mh) return out;
    // Damaged data is reported through the caller's result, not printed.
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    allow_formats(mh, 0, 0);
    Source source{file, 0};
    if (mpg123_replace_reader_handle(mh, read_source, seek_source, nullptr) != MPG123_OK ||
        mpg123_open_handle(mh, &source) != MPG123_OK) {
        mpg123_delete(mh);
        return out;
    }
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 ||
        (channels != 1 && channels != 2) || encoding != MPG123_ENC_SIGNED_16) {
        mpg123_close(mh);
        mpg123_delete(mh);
        return out;
    }
    out.rate = static_cast<int>(rate);
    out.channels = channels;
    // From here on only the first format is allowed: a later change of rate
    // or channel count is converted to it by the decoder.
    allow_formats(mh, rate, channels);
    std::array<unsigned char, kReadSize> buffer{};
    for (;;) {
        size_t done = 0;
        const int result = mpg123_read(mh, buffer.data(), buffer.size(), &done);
        done = std::min(done, buffer.size());
        out.bytes.insert(out.bytes.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(done));
        if (result != MPG123_OK && result != MPG123_NEW_FORMAT) break;
    }
    mpg123_close(mh);
    mpg123_delete(mh);
    // Whole sample frames only.
    const std::size_t frame = 2u * static_cast<std::size_t>(channels);
    out.bytes.resize(out.bytes.size() - out.bytes.size() % frame);
    return out;
}

}  // namespace kvr
