#pragma once
// Forward declarations of the sprite-sheet animation player.

namespace engine::anim {
struct FrameList;
struct AnimationSet;
} // namespace engine::anim
