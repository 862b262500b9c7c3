/*
 * Builds and removes the bar on changes of the gameplay mode, and holds the tables that give each
 * button its text, icon and delay. Entering combat spawns a root, a row inside it and one button
 * per entry of `ALL`; each button carries its `CombatAction`, which its click observer sends on as
 * a message. No handle to the bar is stored: a later run finds it by the `CombatActionsUi` marker
 * on the root.
 */
#include "src/interface/combat_actions_bar.hpp"
#include "src/assets/renderable_image.hpp"

#include "engine/app/time.hpp"
#include "engine/picking/events.hpp"
#include "engine/picking/pickable.hpp"
#include "engine/ui/image_node.hpp"
#include "engine/ui/z_index.hpp"
#include "libs/tween/components.hpp"
#include "src/assets/setup.hpp"
#include "src/interface/components/tools/tooltip_manager.hpp"
#include "src/interface/components/tools/tweens.hpp"
#include "src/utils/ui.hpp"

#include <array>

namespace duskmere::interface::combat_actions {

using engine::picking::Pickable;
using engine::ui::percent;
using engine::ui::px;

namespace {

// The tables below are read by the enumerator's number, so their order must follow the enum.
constexpr std::array<CombatAction, 6> ALL = {CombatAction::Move,      CombatAction::Attack,
                                             CombatAction::Abilities, CombatAction::Spells,
                                             CombatAction::Items,     CombatAction::EndTurn};
constexpr std::array<const char*, 6> LABELS = {"Move", "Attack", "Abilities", "Sorcery", "Items", "End Turn"};
// Frames do not follow button order: `Spells` is entry 3 and shows frame 2, while `EndTurn` is
// entry 5 and shows frame 3.
constexpr std::array<std::size_t, 6> FRAMES = {0, 1, 4, 2, 5, 3};
constexpr float HIDDEN_BOTTOM = -50.0f;

// A value past the end falls back to 0, so it reads the entries of `Move` instead of running off
// the tables.
std::size_t index_of(CombatAction action) {
    const auto i = static_cast<std::size_t>(action);
    return i < ALL.size() ? i : 0;
}

} // namespace

const char* label(CombatAction action) {
    return LABELS[index_of(action)];
}
std::size_t icon_frame(CombatAction action) {
    return FRAMES[index_of(action)];
}
// Buttons start one after another: `Move` waits 0 s, `Attack` 0.15 s and `EndTurn` 0.75 s.
float slide_in_delay(CombatAction action) {
    return 0.15f * static_cast<float>(index_of(action));
}

engine::ecs::Entity spawn_ui(CombatAction action, engine::ecs::ChildSpawner& parent,
                             const components::tools::spawner::AssetHandles& assets) {
    engine::ui::Node node;
    node.width = px(20.0f);
    node.height = px(20.0f);
    node.padding = engine::ui::UiRect::all(px(3.0f));
    node.flex_direction = engine::ui::FlexDirection::Row;
    node.align_items = engine::ui::AlignItems::Center;
    node.justify_content = engine::ui::JustifyContent::Center;
    // The button starts at the same offset the tween begins from, so it stays lowered during its
    // delay and does not jump when the slide starts.
    node.bottom = px(HIDDEN_BOTTOM);
    engine::ecs::EntityCommands button = parent.spawn(std::move(node), action);

    // Absolute placement takes the panel out of the button's flex layout, so it fills the button
    // without pushing the icon aside.
    engine::ui::Node panel_node;
    panel_node.position_type = engine::ui::PositionType::Absolute;
    panel_node.width = percent(100.0f);
    panel_node.height = percent(100.0f);
    engine::ui::ImageNode panel = assets::setup::panel_active_image(assets, 0);
    engine::ecs::ChildSpawner inside(parent.commands(), button.id());
    inside.spawn(std::move(panel), std::move(panel_node), engine::ui::ZIndex{10}, Pickable::IGNORE);
    // The icon stays pickable: its pointer events bubble up to the button's observers.
    inside.spawn(engine::ui::ImageNode::from_atlas_image(
                     assets.get_image("combat_icons"),
                     engine::ui::TextureAtlas{assets.get_atlas("combat_icons"), icon_frame(action)}),
                 engine::ui::Node{}, engine::ui::ZIndex{15});

    components::tools::tooltip_manager::add_text_tooltip(button, label(action));
    button.observe([action](engine::ecs::On<engine::picking::Pointer<engine::picking::Click>>,
                            engine::ecs::MessageWriter<SelectCombatActionEvent> selected) {
        selected.write(SelectCombatActionEvent{action});
    });

    using Slide = norrick_tween::Tween<components::tools::tweens::TweenNodeBottom>;
    // The tween lives on an entity of its own and names the button as its target; `BackOut`
    // carries it slightly past 0 before it settles. `EndTurn`, with a 0.75 s delay and a 0.5 s
    // slide, comes to rest after 1.25 s.
    parent.commands().spawn(Slide::between(HIDDEN_BOTTOM, 0.0f, engine::app::Duration::from_secs_f32(0.5f),
                                           norrick_tween::EaseKind::BackOut)
                                .with_delay(engine::app::Duration::from_secs_f32(slide_in_delay(action))),
                            norrick_tween::TweenTarget{button.id()});
    return button.id();
}

void manage_combat_actions(engine::ecs::Res<gameplay::mode_manager::GameplayMode> mode,
                           components::tools::spawner::ComponentSpawner spawner,
                           engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<CombatActionsUi>> bars) {
    if (!mode.is_changed())
        return;
    if (mode->value == gameplay::mode_manager::GameplayModeKind::Combat) {
        // A change that leaves the mode at combat finds the bar standing and adds no second one.
        if (!bars.is_empty())
            return;
        utils::ui::NodeTemplate root_template{
            utils::ui::full_screen(),
            {utils::ui::set_field("padding", engine::ui::UiRect::all(px(8.0f))),
             utils::ui::set_field("flex_direction", engine::ui::FlexDirection::Column),
             utils::ui::set_field("justify_content", engine::ui::JustifyContent::FlexEnd),
             utils::ui::set_field("align_items", engine::ui::AlignItems::Center)}};
        const engine::ecs::Entity root =
            utils::ui::spawn_root_node(std::move(root_template), spawner.commands)
                .insert(CombatActionsUi{}, engine::ui::GlobalZIndex{20})
                .id();
        engine::ui::Node row_node;
        row_node.width = percent(100.0f);
        row_node.flex_direction = engine::ui::FlexDirection::Row;
        row_node.column_gap = px(4.0f);
        row_node.align_items = engine::ui::AlignItems::Center;
        row_node.justify_content = engine::ui::JustifyContent::Center;
        engine::ecs::ChildSpawner under_root(spawner.commands, root);
        // The row spans the full width, so it ignores the pointer; otherwise the space beside and
        // between the buttons would catch it.
        const engine::ecs::Entity row = under_root.spawn(std::move(row_node), Pickable::IGNORE).id();
        engine::ecs::ChildSpawner in_row(spawner.commands, row);
        for (CombatAction action : ALL)
            spawn_ui(action, in_row, *spawner.assets);
        return;
    }
    // Modes other than combat end here; without a bar the loop has nothing to do.
    for (engine::ecs::Entity bar : bars)
        spawner.commands.entity(bar).despawn();
}

} // namespace duskmere::interface::combat_actions
