/*
 * Builds one grid icon as a small tree of UI nodes: a box that holds a frame, the ability's
 * picture and a corner number. The children ignore the pointer, so the tooltip and the click sit
 * on the box. Label, tooltip and picture tint are worked out once from the entry, so an icon
 * doesn't follow later changes of mana or cooldown; that takes a newly built grid. A separate
 * tween entity slides the box up into place.
 */
#include "src/interface/ability_grid/icon.hpp"

#include "engine/app/time.hpp"
#include "engine/picking/events.hpp"
#include "engine/picking/pickable.hpp"
#include "engine/ui/image_node.hpp"
#include "engine/ui/z_index.hpp"
#include "libs/tween/components.hpp"
#include "src/assets/renderable_image.hpp"
#include "src/graphics/opacity/opacity.hpp"
#include "src/interface/ability_grid.hpp"
#include "src/interface/ability_grid/entries.hpp"
#include "src/interface/components/tools/tooltip_manager.hpp"
#include "src/interface/components/tools/tweens.hpp"
#include "src/interface/components/widgets/rich_text.hpp"

#include <fmt/format.h>

namespace duskmere::interface::ability_grid {

using engine::picking::Pickable;
using engine::ui::percent;
using engine::ui::px;

namespace {

// Offset below the icon's place in its row, in pixels. The node and its tween both start from it,
// so the icon doesn't jump when the tween takes over.
constexpr float HIDDEN_BOTTOM = -24.0f;

} // namespace

IconLabel icon_label(const AbilityGridEntry& entry) {
    // The first case that holds wins: an item with 5 units whose ability has 2 turns left shows a
    // red 2, not the count.
    if (entry.cooldown > 0)
        return {fmt::format("{}", entry.cooldown), COOLDOWN_RED};
    if (entry.item_id)
        return {fmt::format("\u00d7{}", entry.count), COUNT_GOLD};
    if (entry.def.costs.mana > 0)
        return {fmt::format("{}", entry.def.costs.mana), MANA_BLUE};
    return {fmt::format("{}", entry.def.costs.action_points), USABLE_TINT};
}

std::string icon_tooltip(const AbilityGridEntry& entry) {
    std::string text = fmt::format("{}\n{} AP", entry.def.name, entry.def.costs.action_points);
    if (entry.def.costs.mana > 0)
        text += fmt::format(", {} MP", entry.def.costs.mana);
    // A running cooldown is named as the reason; the general line is left for entries that are
    // ready but lack points, mana or units.
    if (entry.cooldown > 0)
        text += fmt::format("\nCooldown: {}", entry.cooldown);
    else if (!entry.castable)
        text += "\nCan't cast right now";
    return text;
}

engine::ecs::Entity spawn_ability_icon(engine::ecs::ChildSpawner& row,
                                       components::tools::spawner::ComponentSpawner& spawner,
                                       const AbilityGridEntry& entry, std::size_t fallback_frame,
                                       std::size_t index) {
    const auto& assets = *spawner.assets;
    engine::ui::Node node;
    node.width = px(38.0f);
    node.height = px(38.0f);
    node.padding = engine::ui::UiRect::all(px(3.0f));
    node.align_items = engine::ui::AlignItems::Center;
    node.justify_content = engine::ui::JustifyContent::Center;
    node.position_type = engine::ui::PositionType::Relative;
    node.bottom = px(HIDDEN_BOTTOM);
    engine::ecs::EntityCommands icon = row.spawn(std::move(node), GRID_FILTER);

    using Pop = norrick_tween::Tween<components::tools::tweens::TweenNodeBottom>;
    // Each icon starts 30 ms after the one before: index 7 waits 210 ms and arrives at 530 ms.
    // BackOut overshoots a little before it settles.
    spawner.commands.spawn(
        Pop::between(HIDDEN_BOTTOM, 0.0f, engine::app::Duration::from_secs_f32(0.32f),
                     norrick_tween::EaseKind::BackOut)
            .with_delay(engine::app::Duration::from_millis(static_cast<std::uint64_t>(30 * index))),
        norrick_tween::TweenTarget{icon.id()});

    engine::ecs::ChildSpawner inside(spawner.commands, icon.id());

    // The z-indices stack the parts: frame 10, picture 15, number 20.
    engine::ui::ImageNode frame = assets::setup::panel_active_image(assets, 0);
    frame.color = USABLE_TINT;
    engine::ui::Node frame_node;
    frame_node.position_type = engine::ui::PositionType::Absolute;
    frame_node.width = percent(100.0f);
    frame_node.height = percent(100.0f);
    inside.spawn(std::move(frame), std::move(frame_node), engine::ui::ZIndex{10}, Pickable::IGNORE,
                 GRID_FILTER);

    // An item entry shows the picture of the ability it grants.
    engine::ui::ImageNode picture = assets::setup::renderable_image_node(
        std::optional<gameplay::items::Renderable>(entry.def.icon), assets, fallback_frame);
    picture.color = entry.castable ? USABLE_TINT : UNUSABLE_TINT;
    inside.spawn(std::move(picture), engine::ui::Node{}, engine::ui::ZIndex{15}, Pickable::IGNORE,
                 GRID_FILTER);

    namespace rich_text = components::widgets::rich_text;
    IconLabel label = icon_label(entry);
    rich_text::StyledText text = rich_text::text_style(label.text);
    text.font = "light";
    text.font_size = 6.0f;
    text.color = label.color;
    const engine::ecs::Entity text_entity = rich_text::styled_text(std::move(text), inside, assets);
    engine::ui::Node text_node;
    text_node.position_type = engine::ui::PositionType::Absolute;
    text_node.right = px(1.0f);
    text_node.bottom = px(0.0f);
    // `styled_text` has already spawned the text, so its corner position and layer are added to
    // that entity afterwards.
    spawner.commands.entity(text_entity)
        .insert(std::move(text_node), engine::ui::ZIndex{20}, Pickable::IGNORE, GRID_FILTER);

    components::tools::tooltip_manager::add_text_tooltip(icon, icon_tooltip(entry));
    // The pick is copied into the observer because the entry is gone by the time of a click. An
    // entry that isn't castable gets no observer, so a click on it writes no pick, yet it keeps
    // its tooltip.
    if (entry.castable)
        icon.observe([pick = SelectAbilityEvent{entry.ability_id, entry.item_id}](
                         engine::ecs::On<engine::picking::Pointer<engine::picking::Click>>,
                         engine::ecs::MessageWriter<SelectAbilityEvent> picks) { picks.write(pick); });
    return icon.id();
}

} // namespace duskmere::interface::ability_grid
