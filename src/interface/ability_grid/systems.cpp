/*
 * Opens, swaps and closes the ability grid in answer to messages, input and the state of combat.
 * The closing triggers only write `CloseAbilityGrid`; one system answers it, clears
 * `OpenAbilityGrid` and retires the root. Retiring swaps the root's marker for `FadingOut`, whose
 * arrival starts the observer that fades the tree and schedules its despawn. `OpenAbilityGrid` and
 * the root marker describe the same grid and must change together. Swapping one kind for another
 * skips the message and retires the old root directly, and leaving play despawns the roots at
 * once.
 */
#include "src/interface/ability_grid/systems.hpp"

#include "engine/app/time.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/picking/pickable.hpp"
#include "engine/ui/z_index.hpp"
#include "libs/tween/commands.hpp"
#include "src/actors/tags.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/abilities/ability_def.hpp"
#include "src/gameplay/abilities/components.hpp"
#include "src/gameplay/combat_mode/combat_resolution.hpp"
#include "src/gameplay/combat_mode/transition.hpp"
#include "src/gameplay/entity_stats/combat_stats.hpp"
#include "src/gameplay/items/item_def.hpp"
#include "src/gameplay/items/item_store.hpp"
#include "src/graphics/opacity/opacity.hpp"
#include "src/interface/ability_grid/entries.hpp"
#include "src/interface/ability_grid/icon.hpp"
#include "src/interface/combat_actions_bar.hpp"
#include "src/system/defer.hpp"
#include "src/utils/ui.hpp"

namespace duskmere::interface::ability_grid {

using combat_actions::CombatAction;
using engine::ecs::Entity;
using engine::picking::Pickable;
using engine::ui::px;

namespace {

// Shared by the fade and the delayed despawn: with a shorter delay a root would vanish half-faded,
// with a longer one it would linger unseen.
constexpr float FADE_SECONDS = 0.2f;
constexpr std::size_t ROW_LENGTH = 5;

void fade_to(engine::ecs::Commands& commands, Entity target, float end) {
    norrick_tween::commands::update_tween(commands,
                                          norrick_tween::UpdateTween<graphics::opacity::TweenTreeOpacity>{
                                              .target = target,
                                              .user_data = norrick_tween::UserDataUpdate::clear(),
                                              .end = end,
                                              .duration = engine::app::Duration::from_secs_f32(FADE_SECONDS),
                                              .easing = norrick_tween::EaseKind::Linear,
                                          });
}

// Losing `AbilityGridUi` takes the root out of `GridRoots`, so a later close doesn't retire it
// again; gaining `FadingOut` triggers `fade_grid_out`.
void retire(engine::ecs::Commands& commands, Entity root) {
    commands.entity(root).remove<AbilityGridUi>().insert(FadingOut{});
}

// The short row goes first: the root stacks its rows from the bottom, so it ends up on top.
std::vector<std::size_t> row_lengths(std::size_t entries) {
    std::vector<std::size_t> rows;
    // 12 entries give rows of 2, 5 and 5; 10 give 5 and 5 without an empty row; none give no rows.
    if (entries % ROW_LENGTH != 0)
        rows.push_back(entries % ROW_LENGTH);
    for (std::size_t i = 0; i < entries / ROW_LENGTH; ++i)
        rows.push_back(ROW_LENGTH);
    return rows;
}

Entity spawn_grid(components::tools::spawner::ComponentSpawner& spawner,
                  const std::vector<AbilityGridEntry>& entries, std::size_t fallback) {
    using utils::ui::set_field;
    // The root starts at opacity 0 in each of its opacity components, so that it isn't drawn at
    // full strength before the fade has run.
    Entity root =
        utils::ui::spawn_root_node(
            utils::ui::NodeTemplate{
                utils::ui::full_screen(),
                {set_field("flex_direction", engine::ui::FlexDirection::Column),
                 set_field("justify_content", engine::ui::JustifyContent::FlexEnd),
                 set_field("align_items", engine::ui::AlignItems::Center),
                 set_field("padding", engine::ui::UiRect::new_(px(0.0f), px(0.0f), px(0.0f), px(40.0f))),
                 set_field("row_gap", px(4.0f))}},
            spawner.commands)
            .insert(AbilityGridUi{}, engine::ui::GlobalZIndex{10},
                    graphics::opacity::ComputedTreeOpacity{0.0f}, graphics::opacity::TreeOpacitySource{0.0f},
                    graphics::opacity::TreeOpacity{0.0f}, GRID_FILTER)
            .id();
    fade_to(spawner.commands, root, 1.0f);

    engine::ecs::ChildSpawner rows(spawner.commands, root);
    std::size_t index = 0;
    // `index` runs on across the rows. Their lengths add up to the number of entries, so
    // `entries[index]` stays in range: with 12 entries the top row takes 0 and 1, the next 2 to 6,
    // the last 7 to 11.
    for (std::size_t length : row_lengths(entries.size())) {
        engine::ui::Node row_node;
        row_node.flex_direction = engine::ui::FlexDirection::Row;
        row_node.column_gap = px(4.0f);
        row_node.align_items = engine::ui::AlignItems::Center;
        row_node.justify_content = engine::ui::JustifyContent::Center;
        const Entity row = rows.spawn(std::move(row_node), Pickable::IGNORE, GRID_FILTER).id();
        engine::ecs::ChildSpawner icons(spawner.commands, row);
        for (std::size_t i = 0; i < length; ++i, ++index)
            spawn_ability_icon(icons, spawner, entries[index], fallback, index);
    }
    return root;
}

} // namespace

std::size_t fallback_frame(CombatAction kind) {
    return combat_actions::icon_frame(kind);
}

gameplay::abilities::common::AbilityCategory listed_category(CombatAction kind) {
    using gameplay::abilities::common::AbilityCategory;
    // Any kind but `Abilities` gives `Spell`, `Items` included, so callers must deal with the
    // items first.
    return kind == CombatAction::Abilities ? AbilityCategory::Skill : AbilityCategory::Spell;
}

bool players_turn(const gameplay::combat_mode::transition::CombatState& state, Entity player) {
    return state.current_turn == player;
}

void rebuild_ability_grid(
    engine::ecs::MessageReader<combat_actions::SelectCombatActionEvent> choices,
    engine::ecs::ResMut<OpenAbilityGrid> open, engine::ecs::MessageWriter<CloseAbilityGrid> close,
    GridRoots roots, components::tools::spawner::ComponentSpawner spawner,
    engine::ecs::Res<engine::asset::Assets<gameplay::abilities::ability_def::AbilityDef>> abilities,
    engine::ecs::Res<engine::asset::Assets<gameplay::items::item_def::ItemDef>> items, PlayerLists players,
    engine::ecs::Res<gameplay::combat_mode::transition::CombatState> state) {
    std::optional<CombatAction> chosen;
    // Only the last choice read counts, and the loop uses up the earlier ones with it: Abilities
    // followed by Spells opens just the spells.
    for (const auto* choice : choices.read())
        chosen = choice->action;
    if (!chosen)
        return;
    const CombatAction kind = *chosen;
    const std::optional<CombatAction> current = open.get().kind;
    if (kind != CombatAction::Abilities && kind != CombatAction::Spells && kind != CombatAction::Items) {
        if (current)
            close.write(CloseAbilityGrid{});
        return;
    }
    // The button of the open grid works as a toggle. `open` is left as it is here;
    // `close_ability_grid` clears it when it answers the request.
    if (current == kind) {
        close.write(CloseAbilityGrid{});
        return;
    }
    // `single` yields nothing when there is no player or the player is defeated; the choice is
    // then dropped.
    auto player = players.single();
    if (!player)
        return;
    auto [entity, inventory, cooldowns, action_points, mana, store] = *player;
    if (!players_turn(*state, entity)) {
        if (current)
            close.write(CloseAbilityGrid{});
        return;
    }

    const std::vector<AbilityGridEntry> entries =
        kind == CombatAction::Items
            ? collect_item_entries(store.stacks, *spawner.assets, *abilities, *items, action_points.value,
                                   mana.value.current, cooldowns)
            : collect_ability_entries(
                  inventory.abilities, listed_category(kind), *spawner.assets, *abilities, action_points.value, mana.value.current, cooldowns);
    // With nothing to list no empty grid is opened, and a grid of another kind closes instead of
    // staying up: choosing Items without a usable item takes down the spells.
    if (entries.empty()) {
        if (current)
            close.write(CloseAbilityGrid{});
        return;
    }
    // The swap must not go through `CloseAbilityGrid`: the close runs after this system and would
    // reset the new kind. The old roots are retired here instead; the new one is spawned after the
    // loop and isn't among them.
    open->kind = kind;
    for (Entity root : roots)
        retire(spawner.commands, root);
    spawn_grid(spawner, entries, fallback_frame(kind));
}

void close_grid_on_selection(engine::ecs::MessageReader<SelectAbilityEvent> picks,
                             engine::ecs::MessageWriter<CloseAbilityGrid> close) {
    if (picks.is_empty())
        return;
    picks.clear();
    close.write(CloseAbilityGrid{});
}

void close_grid_on_cancel(engine::ecs::Res<OpenAbilityGrid> open,
                          engine::ecs::Res<engine::input::ButtonInput<engine::input::KeyCode>> keys,
                          engine::ecs::Res<engine::input::ButtonInput<engine::input::MouseButton>> mouse,
                          engine::ecs::MessageWriter<CloseAbilityGrid> close) {
    if (!open->kind)
        return;
    if (keys->just_pressed(engine::input::KeyCode::Escape) ||
        mouse->just_pressed(engine::input::MouseButton::Right))
        close.write(CloseAbilityGrid{});
}

void close_grid_when_the_turn_passes(
    engine::ecs::Res<OpenAbilityGrid> open,
    engine::ecs::Res<gameplay::combat_mode::transition::CombatState> state,
    engine::ecs::Query<Entity, engine::ecs::With<actors::tags::Player>> players,
    engine::ecs::MessageWriter<CloseAbilityGrid> close) {
    if (!open->kind)
        return;
    // A missing player counts as a turn that has passed. Unlike `PlayerLists`, this query doesn't
    // leave out a defeated player, so for one only the turn decides.
    const auto player = players.single();
    if (!player || !players_turn(*state, *player))
        close.write(CloseAbilityGrid{});
}

void close_grid_on_combat_exit(engine::ecs::Res<gameplay::mode_manager::GameplayMode> mode,
                               engine::ecs::Res<OpenAbilityGrid> open,
                               engine::ecs::MessageWriter<CloseAbilityGrid> close) {
    // The change test ties the request to the mode being written, so it answers the switch to
    // Explore and not each frame spent there.
    if (mode.is_changed() && mode->value == gameplay::mode_manager::GameplayModeKind::Explore && open->kind)
        close.write(CloseAbilityGrid{});
}

void close_ability_grid(engine::ecs::MessageReader<CloseAbilityGrid> requests,
                        engine::ecs::ResMut<OpenAbilityGrid> open,
                        components::tools::tooltip_manager::TooltipManager tooltip, GridRoots roots) {
    if (requests.is_empty())
        return;
    // Several systems may ask in the same frame; draining all the requests at once makes that a
    // single close.
    requests.clear();
    if (open.get().kind)
        open->kind.reset();
    // An icon may have left the tooltip up.
    tooltip.hide_tooltip();
    for (Entity root : roots)
        retire(tooltip.commands, root);
}

void fade_grid_out(engine::ecs::On<engine::ecs::OnAdd<FadingOut>> added, engine::ecs::Commands commands) {
    fade_to(commands, added.entity(), 0.0f);
    system::defer::schedule_despawn(commands, added.entity(), FADE_SECONDS);
    // A grid on its way out is only drawn: its icons neither pick nor show tooltips, and a click on
    // the map beneath reaches the marker or tile there.
    commands.queue([root = added.entity()](engine::ecs::World& world) {
        // The queued command runs later, when the root may already have been despawned, for
        // instance by `clear_ability_grid_on_exit`.
        if (!world.contains(root))
            return;
        world.insert(root, Pickable::IGNORE);
        // The icons sit below the rows, so the whole tree is walked, not just the root's children.
        for (const Entity node : engine::ecs::descendants(world, root))
            world.insert(node, Pickable::IGNORE);
    });
}

void clear_ability_grid_on_exit(
    engine::ecs::Commands commands, engine::ecs::ResMut<OpenAbilityGrid> open,
    engine::ecs::Query<engine::ecs::Entity,
                       engine::ecs::Or<engine::ecs::With<AbilityGridUi>, engine::ecs::With<FadingOut>>>
        roots) {
    // No `CloseAbilityGrid` is sent: the state is reset and the roots are despawned right here,
    // without a fade, so the clean-up doesn't depend on another system running afterwards.
    if (open.get().kind)
        open->kind.reset();
    for (Entity root : roots)
        commands.entity(root).despawn();
}

} // namespace duskmere::interface::ability_grid
