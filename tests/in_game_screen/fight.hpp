#pragma once
// A fight on the first level for the screens' road tests: the player stands beside the Goblin Blade
// until combat starts, is given health enough to outlast it, and waits for its own turn.
#include "../item_screens/game.hpp"
#include "libs/gridcore/components.hpp"
#include "src/gameplay/combat_mode/player_turn.hpp"
#include "src/gameplay/entity_stats/combat_stats.hpp"

namespace in_game_screen_test {

struct Fight {
    engine::ecs::Entity blade = engine::ecs::Entity::PLACEHOLDER;
    norrick_gridcore::components::GridArea blade_at{}; // where the blade stood when the fight began
};

inline bool awaits_input(item_screens_test::Game& g, engine::ecs::Entity player) {
    return g.world().get<duskmere::gameplay::combat_mode::player_turn::AwaitingPlayerInput>(player) !=
           nullptr;
}

// Empty (a placeholder blade) when there is no blade or the player's turn never comes.
inline Fight fight_beside_the_blade(item_screens_test::Game& g) {
    namespace gp = duskmere::gameplay;
    using norrick_gridcore::components::GridArea;
    Fight fight;
    for (auto [e, name] : engine::ecs::Query<engine::ecs::Entity, const engine::ecs::Name&,
                                             engine::ecs::With<duskmere::actors::tags::Creep>>(
             g.world(), 0, g.world().change_tick()))
        if (name.value == "Goblin Blade")
            fight.blade = e;
    if (fight.blade == engine::ecs::Entity::PLACEHOLDER)
        return {};
    fight.blade_at = *g.world().get<GridArea>(fight.blade);
    const engine::ecs::Entity player = g.player();
    const GridArea at = fight.blade_at;
    const bool fighting = g.run_until(
        [&] {
            *g.world().get_mut<GridArea>(player) = GridArea{at.x - 1, at.y, 1, 1};
            return g.world().resource<gp::mode_manager::GameplayMode>().value ==
                   gp::mode_manager::GameplayModeKind::Combat;
        },
        10);
    if (!fighting)
        return {};
    g.world().get_mut<gp::entity_stats::combat_stats::HealthStat>(player)->value =
        gp::entity_stats::combat_stats::StatValue::full(1000);
    if (!g.run_until([&] { return awaits_input(g, player); }, 200))
        return {};
    return fight;
}

} // namespace in_game_screen_test
