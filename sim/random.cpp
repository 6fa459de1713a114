/*
 * Maps raw generator outputs to bounded integers and floats, redrawing where bias or rounding
 * would spoil the result, so one call may consume several outputs.
 */
#include "sim/random.h"

#include <fmt/format.h>

#include <stdexcept>

namespace kvr {

std::int32_t uniform_int(std::mt19937& rng, std::int32_t lo, std::int32_t hi) {
    if (lo > hi) throw std::invalid_argument(fmt::format("uniform_int: empty range [{}, {}]", lo, hi));
    // Widened before subtracting, since hi - lo can overflow 32 bits.
    const std::uint64_t range = static_cast<std::uint64_t>(std::int64_t{hi} - lo) + 1;
    // The full 32-bit range is every output as it comes.
    if (range > UINT32_MAX) return static_cast<std::int32_t>(static_cast<std::int64_t>(lo) + rng());
    std::uint64_t m = std::uint64_t{static_cast<std::uint32_t>(rng())} * range;
    if (static_cast<std::uint32_t>(m) < range) {
        // For range 6 this is 4: low words below 4 are redrawn, leaving each result equally many
        // outputs.
        const std::uint32_t threshold = static_cast<std::uint32_t>((std::uint64_t{1} << 32) % range);
        while (static_cast<std::uint32_t>(m) < threshold) m = std::uint64_t{static_cast<std::uint32_t>(rng())} * range;
    }
    return static_cast<std::int32_t>(std::int64_t{lo} + static_cast<std::int64_t>(m >> 32));
}

float uniform_float(std::mt19937& rng, float a, float b) {
    float f = 1.0f;
    while (f >= 1.0f) f = static_cast<float>(static_cast<std::uint32_t>(rng())) * 0x1p-32f;
    return a + (b - a) * f;
}

}  // namespace kvr
