/*
 * Carries a level request through to activation: one system asks for the LevelTransition state,
 * and the handler turns the pending NextLevel into the engine's ActiveLevel.
 */
#include "src/world/definitions.hpp"

#include "engine/log/log.hpp"

namespace duskmere::world::definitions {

DUSKMERE_REFLECT_TUPLE_DEFINE(NextLevel, value)
DUSKMERE_REFLECT_TUPLE_DEFINE(TargetSpawn, value)
DUSKMERE_REFLECT_DEFINE(LevelRoot)
DUSKMERE_REFLECT_DEFINE(LevelLinked)

void next_level_responder(engine::ecs::ResMut<NextState<GameState>> next) { next->set(GameState::LevelTransition); }

void level_transition_handler(std::optional<engine::ecs::Res<NextLevel>> next_level,
                              engine::ecs::ResMut<NextState<GameState>> next, engine::ecs::Commands commands) {
    // With no pending request there is nothing to activate, so the game goes to the main menu.
    if (!next_level) {
        next->set(GameState::MainMenu);
        return;
    }
    const std::string& identifier = (*next_level)->value;
    engine::log::info("duskmere::world::definitions", "Transitioning to next level: {}", identifier);
    commands.insert_resource(engine::ldtk::ActiveLevel{identifier, false});
    // Spends the request, so a later transition without a new one takes the main menu branch.
    commands.remove_resource<NextLevel>();
}

bool no_existing_roots(engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<LevelRoot>> roots) {
    return roots.is_empty();
}

} // namespace duskmere::world::definitions
