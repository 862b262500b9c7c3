#pragma once
// How far an actor sees, in tiles.
#include <cstdint>

namespace duskmere::gameplay::vision {

struct VisionRange {
    std::uint32_t value = 0;
};

} // namespace duskmere::gameplay::vision
