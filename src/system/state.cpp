/*
 * Starts the game's state machine in Preload and turns entry into LevelTransition into a request
 * for InGame. Requests go through NextState, which the system built by transition_to_state writes,
 * and the log and system names take their text from to_string.
 */
#include "src/system/state.hpp"

#include "engine/log/log.hpp"

namespace duskmere::system::state {

using namespace engine::app;

DUSKMERE_REFLECT_ENUM_DEFINE(GameState, Preload, Loading, Splash, MainMenu, LevelTransition, InGame, FullError, Credits,
                             DebugGallery)

std::string_view to_string(GameState s) {
    // Indexed by the enum's value, so the order must match GameState: InGame is 5 and gives
    // names[5]. Values from 9 up give "Unknown".
    static constexpr std::string_view names[] = {"Preload", "Loading",   "Splash",  "MainMenu",    "LevelTransition",
                                                 "InGame",  "FullError", "Credits", "DebugGallery"};
    auto i = static_cast<std::size_t>(s);
    return i < std::size(names) ? names[i] : std::string_view("Unknown");
}

SystemConfigs transition_to_state(GameState target) {
    // The target is captured by value because the system runs long after this call returns.
    return SystemConfigs([target](engine::ecs::ResMut<NextState<GameState>> next) {
               engine::log::debug("duskmere::system::state", "static state transition: {}", to_string(target));
               next->set(target);
           })
        .named(fmt::format("duskmere::system::state::transition_to_state({})", to_string(target)))
        .in_set(StateSet::TransitionToState);
}

void track_state_change(engine::ecs::Res<NextState<GameState>>) {}

void plugin(App& app) {
    init_state(app, GameState::Preload);
    app.insert_resource(PauseMenu{0});
    app.add_systems(OnEnter(GameState::LevelTransition), transition_to_state(GameState::InGame));
    app.add_systems(Update, track_state_change);
}

} // namespace duskmere::system::state
