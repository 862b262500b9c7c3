#pragma once
// The ability grid's systems: opening, replacing and toggling on the bar's choices, the requests
// to close it, the close itself, the fade-out of a root that goes, and the clean-up on leaving play.
#include "engine/asset/assets.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/input/button_input.hpp"
#include "engine/input/keycode.hpp"
#include "engine/input/mouse.hpp"
#include "src/gameplay/abilities/common.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"
#include "src/interface/ability_grid.hpp"
#include "src/interface/components/tools/spawner.hpp"
#include "src/interface/components/tools/tooltip_manager.hpp"

namespace duskmere::actors::tags {
struct Player;
}
namespace duskmere::gameplay::abilities::ability_def {
struct AbilityDef;
}
namespace duskmere::gameplay::abilities::components {
struct AbilityInventory;
struct AbilityCooldowns;
} // namespace duskmere::gameplay::abilities::components
namespace duskmere::gameplay::entity_stats::combat_stats {
struct ActionPointState;
struct ManaStat;
} // namespace duskmere::gameplay::entity_stats::combat_stats
namespace duskmere::gameplay::items::item_def {
struct ItemDef;
}
namespace duskmere::gameplay::items::item_store {
struct ItemStore;
}
namespace duskmere::gameplay::combat_mode::combat_resolution {
struct Defeated;
}
namespace duskmere::gameplay::combat_mode::transition {
struct CombatState;
}

namespace duskmere::interface::ability_grid {

// The one player whose lists the grid and the bar's tint show; a defeated player has none.
using PlayerLists =
    engine::ecs::Query<engine::ecs::Entity, const gameplay::abilities::components::AbilityInventory&,
                       const gameplay::abilities::components::AbilityCooldowns*,
                       const gameplay::entity_stats::combat_stats::ActionPointState&,
                       const gameplay::entity_stats::combat_stats::ManaStat&,
                       const gameplay::items::item_store::ItemStore&, engine::ecs::With<actors::tags::Player>,
                       engine::ecs::Without<gameplay::combat_mode::combat_resolution::Defeated>>;

using GridRoots = engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<AbilityGridUi>>;

// The "combat_icons" cell of a grid kind's button, shown by icons without a picture.
std::size_t fallback_frame(combat_actions::CombatAction kind);
// The ability category the Abilities button (skills) or the Spells button lists.
gameplay::abilities::common::AbilityCategory listed_category(combat_actions::CombatAction kind);

// Whether the turn is the player's: only then can anything the grid offers be used.
bool players_turn(const gameplay::combat_mode::transition::CombatState& state, engine::ecs::Entity player);

// A grid opens only on the player's turn; outside it a grid button only closes.
void rebuild_ability_grid(
    engine::ecs::MessageReader<combat_actions::SelectCombatActionEvent> choices,
    engine::ecs::ResMut<OpenAbilityGrid> open, engine::ecs::MessageWriter<CloseAbilityGrid> close,
    GridRoots roots, components::tools::spawner::ComponentSpawner spawner,
    engine::ecs::Res<engine::asset::Assets<gameplay::abilities::ability_def::AbilityDef>> abilities,
    engine::ecs::Res<engine::asset::Assets<gameplay::items::item_def::ItemDef>> items, PlayerLists players,
    engine::ecs::Res<gameplay::combat_mode::transition::CombatState> state);

// An open grid closes when the player's turn ends (Space ends it with the grid up).
void close_grid_when_the_turn_passes(
    engine::ecs::Res<OpenAbilityGrid> open,
    engine::ecs::Res<gameplay::combat_mode::transition::CombatState> state,
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<actors::tags::Player>> players,
    engine::ecs::MessageWriter<CloseAbilityGrid> close);

void close_grid_on_selection(engine::ecs::MessageReader<SelectAbilityEvent> picks,
                             engine::ecs::MessageWriter<CloseAbilityGrid> close);

void close_grid_on_cancel(engine::ecs::Res<OpenAbilityGrid> open,
                          engine::ecs::Res<engine::input::ButtonInput<engine::input::KeyCode>> keys,
                          engine::ecs::Res<engine::input::ButtonInput<engine::input::MouseButton>> mouse,
                          engine::ecs::MessageWriter<CloseAbilityGrid> close);

void close_grid_on_combat_exit(engine::ecs::Res<gameplay::mode_manager::GameplayMode> mode,
                               engine::ecs::Res<OpenAbilityGrid> open,
                               engine::ecs::MessageWriter<CloseAbilityGrid> close);

void close_ability_grid(engine::ecs::MessageReader<CloseAbilityGrid> requests,
                        engine::ecs::ResMut<OpenAbilityGrid> open,
                        components::tools::tooltip_manager::TooltipManager tooltip, GridRoots roots);

// Observer: a root that received `FadingOut` fades to nothing, takes the pointer no more, with all it
// holds, and is despawned 0.2 s later.
void fade_grid_out(engine::ecs::On<engine::ecs::OnAdd<FadingOut>> added, engine::ecs::Commands commands);

// OnExit(InGame): no grid outlives play, open or fading, and none counts as open afterwards.
void clear_ability_grid_on_exit(
    engine::ecs::Commands commands, engine::ecs::ResMut<OpenAbilityGrid> open,
    engine::ecs::Query<engine::ecs::Entity,
                       engine::ecs::Or<engine::ecs::With<AbilityGridUi>, engine::ecs::With<FadingOut>>>
        roots);

} // namespace duskmere::interface::ability_grid
