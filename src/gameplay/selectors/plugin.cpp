/*
 * Connects the selectors to the app: message types, the systems that read them, and the observers
 * that prepare removal. Spawning runs in `Update`, the turn-end clean-up and the request log in
 * `PostUpdate`.
 */
#include "src/gameplay/selectors/plugin.hpp"

#include "engine/app/app.hpp"
#include "src/gameplay/combat_mode/manager.hpp"
#include "src/gameplay/selectors/framework.hpp"
#include "src/gameplay/selectors/movement.hpp"
#include "src/gameplay/selectors/movement_markers.hpp"
#include "src/gameplay/selectors/skill.hpp"

namespace duskmere::gameplay::selectors {

void plugin(engine::app::App& app) {
    app.add_message<movement::SpawnMoveSelector>();
    app.add_message<skill::SpawnSkillSelector>();
    app.add_message<movement::MoveSelectorSelected>();
    app.add_message<movement::MoveSelectorPathSelected>();
    app.add_message<skill::SkillSelectorSelected>();
    app.add_message<DespawnLinkedSelectors>();
    // Read here to clear the player's markers; the combat turn writes it.
    app.add_message<combat_mode::manager::TurnEnded>();
    app.add_systems(engine::app::Update, engine::app::systems(&movement::spawn_movement_selector_set,
                                                              &skill::spawn_skill_selector_set));
    app.add_systems(engine::app::PostUpdate, engine::app::systems(&movement::despawn_player_movement_selector,
                                                                  &movement::log_spawn_move_selector));
    // These react to `SelectorTarget` and `SelectorSets` being added, so a new kind of set needs
    // no removal code of its own. Pointer handlers are not registered here; the spawners attach
    // them to each marker.
    app.add_observer(&attach_selector_despawn_observer);
    app.add_observer(&attach_linked_selector_despawn_observer);
}

} // namespace duskmere::gameplay::selectors
