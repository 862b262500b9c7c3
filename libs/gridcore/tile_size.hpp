#pragma once
// Pixels per grid tile, shared by every reader that converts between tiles and pixels.
#include <atomic>
#include <cstdint>

namespace norrick_gridcore {

// Holds 32 until the game's assembly stores its own size (8) before any plugin is added; from then
// on it is only read. An atomic costs nothing on these reads and keeps the loader threads honest.
inline std::atomic<std::uint32_t> TILE_SIZE{32};

} // namespace norrick_gridcore
