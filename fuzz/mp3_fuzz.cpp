// MP3 decoding on arbitrary bytes (the game's music and sounds): either
// nothing or whole sample frames of signed 16-bit mono or stereo samples at
// one of the rates the sound output accepts.
#include <cstddef>
#include <cstdint>
#include <span>

#include "app/mp3.h"
#include "fuzz/fuzz_support.h"

using kvr::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto pcm = kvr::decode_mp3(std::span<const std::uint8_t>(data, size));
    if (pcm.bytes.empty()) return 0;
    check(pcm.channels == 1 || pcm.channels == 2, "mono or stereo");
    bool known_rate = false;
    for (const int rate : {8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000}) known_rate |= pcm.rate == rate;
    check(known_rate, "one of the output rates");
    check(pcm.bytes.size() % (2u * static_cast<std::size_t>(pcm.channels)) == 0, "whole sample frames");
    return 0;
}
