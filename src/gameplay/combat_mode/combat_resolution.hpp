#pragma once
// The end of a fighter: the corpse left by a dead actor, and the fallen player.
namespace duskmere::gameplay::combat_mode::combat_resolution {

// On the corpse entity spawned for a dead non-player actor.
struct Death {};

// On the player's character once its health has reached 0.
struct Defeated {};

} // namespace duskmere::gameplay::combat_mode::combat_resolution
