#pragma once
// What a run of the game has reached, written to the log at debug level as it happens: the state
// entered, the player come to rest on a tile, the player's turn waiting for input, the combat bar
// risen, a screen or the ability grid opened or closed, the transfer screen's tab, the shared
// tooltip faded in or out, what the player carries, the skill markers laid out and the texts that
// float up in a fight. Someone driving the real game from outside (the window tests do) waits on
// these lines instead of on the clock. Each line is written once per change, never per frame.
#include "engine/app/app.hpp"

namespace duskmere::system::milestones {

inline constexpr const char* LOG_TARGET = "duskmere::system::milestones";

void plugin(engine::app::App& app);

} // namespace duskmere::system::milestones
