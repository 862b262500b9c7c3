/*
 * Wires the level flow into the app's schedules, each system gated by a state or by a resource
 * change. Entering Preload requests the level project; later a changed NextLevel runs its
 * responder, and a changed ActiveLevel asks for InGame. The level is then built by spawn_level,
 * either on entry to InGame or, when ActiveLevel changes during play, from Update.
 */
#include "src/world/plugin.hpp"

#include "engine/app/state.hpp"
#include "src/system/state.hpp"
#include "src/world/definitions.hpp"
#include "src/world/groups.hpp"
#include "src/world/spawning.hpp"

namespace duskmere::world {

using engine::app::Condition;
using engine::app::SystemConfigs;
using engine::ldtk::ActiveLevel;
using system::state::GameState;

namespace {
Condition active_level_added() {
    // Taking the resource as optional lets the condition run while no ActiveLevel exists; it is
    // then false.
    return Condition([](std::optional<engine::ecs::Res<ActiveLevel>> level) { return level && level->is_added(); })
        .named("active_level_added");
}
} // namespace

void register_level_project(assets::AssetHandlesLoader loader) {
    loader.add_assets<engine::ldtk::LdtkProject>({{"maps/duskmere.ldtk", "duskmere"}}, &assets::AssetHandles::ldtk);
}

void plugin(engine::app::App& app) {
    // spawn_level takes this resource as a plain ResMut, not an optional, so it must exist before
    // a level is built.
    app.init_resource<groups::EntityGroups>();
    app.add_systems(engine::app::Update,
                    SystemConfigs(&definitions::next_level_responder)
                        .run_if(engine::app::resource_exists_and_changed<definitions::NextLevel>()));
    app.add_systems(engine::app::Update, system::state::transition_to_state(GameState::InGame)
                                             .run_if(engine::app::resource_exists_and_changed<ActiveLevel>()));
    // Rebuilds in play, when the state is already InGame. A level just added is left out here.
    app.add_systems(engine::app::Update,
                    SystemConfigs(&spawning::spawn_level)
                        .run_if(engine::app::and_(engine::app::and_(engine::app::in_state(GameState::InGame),
                                                                    engine::app::resource_exists_and_changed<ActiveLevel>()),
                                                  engine::app::not_(active_level_added()))));
    // Skipped while a level root still stands, so entry does not build a second time.
    app.add_systems(engine::app::OnEnter(GameState::InGame),
                    SystemConfigs(&spawning::spawn_level)
                        .run_if(engine::app::and_(engine::app::resource_exists<ActiveLevel>(),
                                                  Condition(&definitions::no_existing_roots))));
    // After the shell's own request on this entry, so that "no level wanted" returns to the menu.
    app.add_systems(engine::app::OnEnter(GameState::LevelTransition),
                    SystemConfigs(&definitions::level_transition_handler).after(system::state::StateSet::TransitionToState));
    app.add_systems(engine::app::OnEnter(GameState::Preload),
                    SystemConfigs(&register_level_project).after(&assets::setup::asset_registration));
}

} // namespace duskmere::world
