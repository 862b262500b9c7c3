#include "src/system/milestones.hpp"

#include "engine/log/log.hpp"
#include "engine/ui/node.hpp"
#include "libs/gridcore/components.hpp"
#include "libs/tween/components.hpp"
#include "src/actors/tags.hpp"
#include "src/gameplay/combat_mode/damage_indicator.hpp"
#include "src/gameplay/combat_mode/player_turn.hpp"
#include "src/gameplay/items/item_store.hpp"
#include "src/gameplay/items/screen_state.hpp"
#include "src/gameplay/movement/processing.hpp"
#include "src/gameplay/selectors/skill.hpp"
#include "src/graphics/opacity/opacity.hpp"
#include "src/interface/ability_grid.hpp"
#include "src/interface/combat_actions_bar.hpp"
#include "src/interface/components/element_map.hpp"
#include "src/interface/transfer_screen/screen.hpp"
#include "src/system/state.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace duskmere::system::milestones {

namespace {

using engine::ecs::Entity;
using engine::ecs::Local;
using engine::ecs::Query;
using engine::ecs::Res;
using engine::ecs::With;
using engine::ecs::Without;
using engine::math::IVec2;
using norrick_gridcore::components::GridArea;
namespace movement = gameplay::movement::processing;

// The last value written, so that a line goes out when the value changes; the first value is
// written too.
template <class T>
struct Last {
    std::optional<T> value;
    bool changed_to(const T& now) {
        if (value && *value == now)
            return false;
        value = now;
        return true;
    }
};

// As Last, but starting from the value a fresh game has (nothing open, nothing marked), which is
// not worth a line.
template <class T>
struct Since {
    T value{};
    bool changed_to(const T& now) {
        if (value == now)
            return false;
        value = now;
        return true;
    }
};

void report_state(Res<engine::app::State<state::GameState>> game, Local<Last<state::GameState>> last) {
    if (last->changed_to(game->value))
        engine::log::debug(LOG_TARGET, "Game state: {}", state::to_string(game->value));
}

// At rest: no step under way and none asked for. A player who walks on the spot is not reported.
void report_player_at_rest(
    Query<Entity, const GridArea&, With<actors::tags::Player>, Without<movement::IsMoving>,
          Without<movement::MovementTarget>, Without<movement::MovementPath>>
        resting,
    Query<Entity, With<actors::tags::Player>> players, Local<Last<std::pair<Entity, IVec2>>> last) {
    if (players.count() != 1)
        return;
    for (auto [player, area] : resting)
        if (last->changed_to({player, IVec2{area.x, area.y}}))
            engine::log::debug(LOG_TARGET, "Player at rest on ({}, {})", area.x, area.y);
}

void report_awaited_player(Query<Entity, With<actors::tags::Player>,
                                 With<gameplay::combat_mode::player_turn::AwaitingPlayerInput>>
                               awaited,
                           Local<Since<bool>> last) {
    if (last->changed_to(!awaited.is_empty()) && last->value)
        engine::log::debug(LOG_TARGET, "Awaiting the player's input");
}

// Risen once every button has ended its slide in: no tween left on it and its foot on the row.
void report_combat_bar(Query<const engine::ui::Node&, const norrick_tween::components::Tweens*,
                             With<interface::combat_actions::CombatAction>>
                           buttons,
                       Local<Since<bool>> last) {
    bool risen = !buttons.is_empty();
    for (auto [node, tweens] : buttons)
        if ((tweens && !tweens->empty()) || node.bottom != engine::ui::Val::px(0.0f))
            risen = false;
    if (last->changed_to(risen))
        engine::log::debug(LOG_TARGET, "Combat action bar {}", risen ? "risen" : "down");
}

void report_screens(std::optional<Res<gameplay::items::interaction::InventoryScreenState>> inventory,
                    std::optional<Res<gameplay::items::interaction::TransferScreenState>> transfer,
                    Query<Entity, With<interface::ability_grid::AbilityGridUi>> grids,
                    Local<Since<bool>> inventory_open, Local<Since<bool>> transfer_open,
                    Local<Since<bool>> grid_open) {
    const auto report = [](Since<bool>& last, bool open, const char* what) {
        if (last.changed_to(open))
            engine::log::debug(LOG_TARGET, "{} {}", what, open ? "open" : "closed");
    };
    report(*inventory_open, inventory && (*inventory)->open, "Inventory screen");
    report(*transfer_open, transfer && (*transfer)->container.has_value(), "Transfer screen");
    report(*grid_open, !grids.is_empty(), "Ability grid");
}

void report_skill_markers(Query<Entity, With<gameplay::selectors::skill::SkillSelector>> tiles,
                          Query<Entity, With<gameplay::selectors::skill::TargetReticle>> targets,
                          Local<Since<std::pair<std::size_t, std::size_t>>> last) {
    const std::pair counts{tiles.count(), targets.count()};
    if (last->changed_to(counts))
        engine::log::debug(LOG_TARGET, "Skill markers on {} tile(s), {} target(s)", counts.first, counts.second);
}

// The texts that float up in a fight ("No Valid Targets", a damage number): gone in a second, so
// they are written down.
void report_combat_texts(engine::ecs::MessageReader<gameplay::combat_mode::damage_indicator::CombatFeedbackText> texts) {
    for (const auto* text : texts.read())
        engine::log::debug(LOG_TARGET, "Combat text \"{}\"", text->text);
}

// The category tab the transfer screen's lists show, by its place from the left ("All" is 0), while
// the screen is open.
void report_transfer_tab(std::optional<Res<gameplay::items::interaction::TransferScreenState>> transfer,
                         std::optional<Res<interface::transfer_screen::TransferListState>> list,
                         Local<Since<std::optional<std::uint8_t>>> last) {
    std::optional<std::uint8_t> tab;
    if (transfer && (*transfer)->container.has_value() && list)
        tab = (*list)->filter;
    if (last->changed_to(tab) && tab)
        engine::log::debug(LOG_TARGET, "Transfer screen tab {}", *tab);
}

// What the player carries, whenever it changes: "2x 'minor_healing_potion', 15 coin(s)".
void report_player_items(
    Query<const gameplay::items::item_store::ItemStore&, With<actors::tags::Player>,
          engine::ecs::Changed<gameplay::items::item_store::ItemStore>>
        stores,
    Local<Last<std::string>> last) {
    for (const auto& store : stores) {
        std::string items;
        for (const auto& stack : store.stacks)
            items += fmt::format("{}x '{}', ", stack.count, stack.item);
        items += fmt::format("{} coin(s)", store.coins);
        if (last->changed_to(items))
            engine::log::debug(LOG_TARGET, "Player carries {}", items);
    }
}

// Shown once the shared tooltip has faded in all the way; each showing fills it afresh, so new
// contents are a new line even when the tooltip never faded out between the two. Hidden once it has
// faded out.
void report_tooltip(std::optional<Res<interface::components::ElementMap>> elements,
                    Query<const graphics::opacity::ComputedTreeOpacity&, const engine::ecs::Children*,
                          const norrick_tween::components::Tweens*>
                        nodes,
                    Local<Since<std::optional<Entity>>> shown) {
    const auto tooltip = elements ? (*elements)->get("tooltip") : std::nullopt;
    const auto found = tooltip ? nodes.get(*tooltip) : std::nullopt;
    if (!found)
        return;
    const auto& [opacity, children, tweens] = *found;
    if (tweens && !tweens->empty())
        return;
    if (opacity.value >= 0.999f && children && !children->entities.empty() &&
        shown->changed_to(children->entities.front()))
        engine::log::debug(LOG_TARGET, "Tooltip shown");
    else if (opacity.value <= 0.001f && shown->changed_to(std::nullopt))
        engine::log::debug(LOG_TARGET, "Tooltip hidden");
}

} // namespace

void plugin(engine::app::App& app) {
    using engine::app::SystemConfigs;
    app.add_systems(engine::app::PostUpdate,
                    engine::app::systems(SystemConfigs(&report_state), SystemConfigs(&report_player_at_rest),
                                         SystemConfigs(&report_awaited_player), SystemConfigs(&report_combat_bar),
                                         SystemConfigs(&report_screens), SystemConfigs(&report_skill_markers),
                                         SystemConfigs(&report_combat_texts), SystemConfigs(&report_player_items),
                                         SystemConfigs(&report_tooltip), SystemConfigs(&report_transfer_tab)));
}

} // namespace duskmere::system::milestones
