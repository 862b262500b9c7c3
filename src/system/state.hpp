#pragma once
// The application's top-level state machine.
#include "engine/app/state.hpp"
#include "engine/reflect/declare.hpp"

#include <cstdint>
#include <string_view>

namespace duskmere::system::state {

enum class GameState : std::uint8_t {
    Preload,
    Loading,
    Splash,
    MainMenu,
    LevelTransition,
    InGame,
    FullError,
    Credits,
    DebugGallery,
};

DUSKMERE_REFLECT_DECLARE(GameState)

std::string_view to_string(GameState s);

// Kept for the pause menu; created closed and never changed.
struct PauseMenu {
    std::uint8_t value = 0;
};

// Systems that request a fixed state run in this set, so that other systems of the same
// schedule can be ordered after the request (the last request of a frame wins).
enum class StateSet : std::uint8_t { TransitionToState };

// A system that requests `target` every time it runs.
engine::app::SystemConfigs transition_to_state(GameState target);
void track_state_change(engine::ecs::Res<engine::app::NextState<GameState>> next);
void plugin(engine::app::App& app);

} // namespace duskmere::system::state
