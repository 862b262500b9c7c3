#pragma once

// SipHash-1-3 under the all-zero key, used to turn a clock reading and a thread number into a
// well-mixed seed. Internal to the library.

#include <cstdint>
#include <span>

namespace norrick_dice {

std::uint64_t siphash13_zero_key(std::span<const std::uint8_t> bytes);

}  // namespace norrick_dice
