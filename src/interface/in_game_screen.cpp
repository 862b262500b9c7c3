/*
 * Builds the HUD on entry to play and registers what runs beside it. spawn_in_game_screen makes
 * two separate roots, the tooltip and a full-screen node, and in_game_hud_layout fills the second
 * with a top row and a hidden interaction prompt. Both roots go when InGame is left, but the
 * prompt's state is a resource that outlives them, so reset_interact_prompt puts it back to its
 * default on the same exit.
 */
#include "src/interface/in_game_screen.hpp"
#include "src/assets/renderable_image.hpp"

#include "engine/app/state.hpp"
#include "engine/picking/pickable.hpp"
#include "engine/ui/image_node.hpp"
#include "engine/ui/z_index.hpp"
#include "src/assets/setup.hpp"
#include "src/graphics/opacity/opacity.hpp"
#include "src/interface/ability_grid.hpp"
#include "src/interface/combat_actions.hpp"
#include "src/interface/combat_actions_bar.hpp"
#include "src/interface/components/element_map.hpp"
#include "src/interface/components/tools/interact_prompt_manager.hpp"
#include "src/interface/components/widgets/tooltip.hpp"
#include "src/interface/inventory_screen/plugin.hpp"
#include "src/interface/stat_bar.hpp"
#include "src/interface/transfer_screen/plugin.hpp"
#include "src/system/state.hpp"
#include "src/utils/ui.hpp"

namespace duskmere::interface::in_game_screen {

using engine::picking::Pickable;
using engine::render::Color;
using engine::ui::percent;
using engine::ui::px;
using system::state::GameState;

void spawn_in_game_screen(ComponentSpawner spawner) {
    // The tooltip leaves with the HUD: otherwise each entry into the game would add a root, and one
    // left shown would stay on screen in the menus.
    const engine::ecs::Entity tooltip = components::widgets::tooltip::titled_panel(
        spawner.commands, *spawner.assets, "tooltip", "", engine::math::Vec2{20.0f, 20.0f});
    spawner.commands.entity(tooltip).insert(engine::app::DespawnOnExit<GameState>{GameState::InGame});

    // Only the root needs DespawnOnExit, as its children are despawned with it. The tooltip is no
    // child of this root and so carries its own.
    engine::ecs::EntityCommands root =
        utils::ui::spawn_root_node(utils::ui::NodeTemplate{utils::ui::full_screen()}, spawner.commands);
    root.insert(engine::app::DespawnOnExit<GameState>{GameState::InGame});
    in_game_hud_layout(root, spawner);
}

void in_game_hud_layout(engine::ecs::EntityCommands& root, ComponentSpawner& spawner) {
    using utils::ui::set_field;
    engine::ecs::ChildSpawner under_root(spawner.commands, root.id());

    // The top row holds the framed square and, right of it, the column of bars. Its column gap of
    // -1 px makes the two overlap by one pixel.
    engine::ui::Node top_base;
    top_base.align_items = engine::ui::AlignItems::Center;
    engine::ecs::EntityCommands top = utils::ui::spawn_child_node(
        utils::ui::NodeTemplate{top_base,
                                {set_field("width", percent(100.0f)), set_field("column_gap", px(-1.0f)),
                                 set_field("align_items", engine::ui::AlignItems::FlexStart),
                                 set_field("margin", engine::ui::UiRect::all(px(2.0f)))}},
        under_root);
    engine::ecs::ChildSpawner in_top(spawner.commands, top.id());

    // The size overrides go to the outer, framed node, not to the content node that spawn_panel
    // returns. The same split is why the z-index below has to be set through the content's parent.
    utils::ui::PanelTemplate square;
    square.active = true;
    square.outer_overrides = {set_field("width", px(24.0f)), set_field("height", px(24.0f))};
    engine::ecs::EntityCommands square_content =
        utils::ui::spawn_panel(std::move(square), in_top, *spawner.assets);
    // The panel hands back its content node; the z-index goes on the framed node around it, once
    // the spawn is applied.
    spawner.commands.queue([content = square_content.id()](engine::ecs::World& world) {
        // The command runs later, so it captures only the entity id and no reference to a local.
        // Content without a parent at that time is left as it is.
        if (const auto* link = world.get<engine::ecs::ChildOf>(content))
            world.insert(link->parent, engine::ui::ZIndex{10});
    });

    engine::ui::Node column_base;
    column_base.flex_direction = engine::ui::FlexDirection::Column;
    column_base.row_gap = px(2.0f);
    engine::ecs::EntityCommands column = utils::ui::spawn_child_node(
        utils::ui::NodeTemplate{column_base,
                                {set_field("width", percent(100.0f)), set_field("row_gap", px(0.0f))}},
        in_top);
    // Both bars are children of one column, so the order of these two calls puts health above
    // mana.
    stat_bar::spawn_stat_bar(
        stat_bar::StatBar{"100", std::nullopt, percent(32.0f), Color::srgb(0.682f, 0.137f, 0.204f)}.with_name(
            "health_bar"),
        column, spawner);
    stat_bar::spawn_stat_bar(
        stat_bar::StatBar{"100", std::nullopt, percent(25.0f), Color::srgb(0.302f, 0.396f, 0.706f)}.with_name(
            "mana_bar"),
        column, spawner);

    // The prompt hangs from the root and is placed absolutely, so it takes no space from the top
    // row and its 2 px offsets count from the root's lower left corner.
    engine::ui::ImageNode image = assets::setup::panel_active_image(*spawner.assets, 1);
    image.color = Color::linear_rgba(1.0f, 1.0f, 1.0f, 1.0f);
    engine::ui::Node prompt_node;
    prompt_node.position_type = engine::ui::PositionType::Absolute;
    prompt_node.left = px(2.0f);
    prompt_node.bottom = px(2.0f);
    prompt_node.min_width = px(16.0f);
    prompt_node.min_height = px(16.0f);
    // The id is the constant of interact_prompt_manager, so both sides name the prompt by the same
    // string. Its global z-index of 50 places it below the tooltip, which has 100. It ignores the
    // pointer because a node at zero opacity could still catch clicks.
    under_root.spawn(
        components::ElementID{std::string(components::tools::interact_prompt_manager::INTERACT_PROMPT_ID)},
        engine::ui::GlobalZIndex{50}, Pickable::IGNORE, graphics::opacity::ComputedTreeOpacity{0.0f},
        graphics::opacity::TreeOpacitySource{0.0f}, graphics::opacity::TreeOpacity{0.0f}, std::move(image),
        std::move(prompt_node));
}

// The next entry into play spawns a new prompt at zero opacity, and state kept from the last visit
// would not match it. The comparison comes first so that a state already at its default is not
// written and not marked as changed.
void reset_interact_prompt(
    engine::ecs::ResMut<components::tools::interact_prompt_manager::InteractPromptState> state) {
    if (state.get() != components::tools::interact_prompt_manager::InteractPromptState{})
        *state = components::tools::interact_prompt_manager::InteractPromptState{};
}

// The two halves of the condition on manage_combat_actions are joined by "or": during InGame it
// runs in every mode, and outside InGame it still runs while the mode is explore, which gives it
// the chance to clear the bar after play has ended. In the main menu with any other mode it is
// skipped.
void plugin(engine::app::App& app) {
    app.init_resource<components::tools::interact_prompt_manager::InteractPromptState>();
    app.add_message<combat_actions::SelectCombatActionEvent>();
    app.add_plugins(ability_grid::plugin);
    app.add_plugins(inventory_screen::plugin);
    app.add_plugins(transfer_screen::plugin);
    app.add_systems(engine::app::OnEnter(GameState::InGame), &spawn_in_game_screen);
    app.add_systems(engine::app::OnExit(GameState::InGame), &reset_interact_prompt);
    // The bar's images are loaded only once play has begun, so it is built only in play; it goes
    // with the return to explore, which leaving play brings too.
    app.add_systems(
        engine::app::Update,
        engine::app::SystemConfigs(&combat_actions::manage_combat_actions)
            .run_if(engine::app::or_(engine::app::in_state(GameState::InGame),
                                     engine::app::Condition(&gameplay::mode_manager::is_explore_mode))));
}

} // namespace duskmere::interface::in_game_screen
