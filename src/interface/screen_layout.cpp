/*
 * Builds the three pieces of a menu-like screen: a centring root, a shadowed title and a framed
 * button panel. A screen spawns the root first, because the other two need a ChildSpawner to be
 * placed under. Nothing is kept between calls; entities go out through the spawner's commands, and
 * its assets serve the title and the panel.
 */
#include "src/interface/screen_layout.hpp"

#include "engine/ui/node.hpp"
#include "src/assets/setup.hpp"
#include "src/utils/ui.hpp"

namespace duskmere::interface::screen_layout {

using engine::render::Color;
using engine::ui::AlignItems;
using engine::ui::FlexDirection;
using engine::ui::JustifyContent;
using engine::ui::UiRect;
using engine::ui::Val;
using utils::ui::set_field;

namespace {
constexpr Color TITLE_SHADOW = Color::srgb(0.18f, 0.133f, 0.184f);
}

engine::ecs::EntityCommands spawn_centred_root(ComponentSpawner& spawner, std::optional<float> row_gap) {
    utils::ui::NodeOverrides overrides{set_field("flex_direction", FlexDirection::Column),
                                       set_field("justify_content", JustifyContent::Center),
                                       set_field("align_items", AlignItems::Center)};
    // Without a gap no override is added, so the row gap stays whatever the full-screen template
    // gives.
    if (row_gap)
        overrides.push_back(set_field("row_gap", Val::px(*row_gap)));
    return utils::ui::spawn_root_node(utils::ui::NodeTemplate{utils::ui::full_screen(), std::move(overrides)},
                                      spawner.commands);
}

void spawn_screen_title(components::widgets::rich_text::UiTextStyle title, engine::ecs::ChildSpawner& parent,
                        ComponentSpawner& spawner) {
    // Replaces any shadow the caller had set on the style, which keeps the titles alike.
    title.shadow_color = TITLE_SHADOW;
    title.shadow_offset = {-3.0f, 3.0f};
    components::widgets::rich_text::styled_text(std::move(title), parent, *spawner.assets);
}

engine::ecs::Entity spawn_button_panel(float top_margin, engine::ecs::ChildSpawner& parent,
                                       ComponentSpawner& spawner) {
    // The content overrides arrange the buttons inside the frame, while the margin goes on the
    // outer node. A top_margin of 20 gives a rect of 0, 0, 20, 0, so only the top side moves.
    utils::ui::PanelTemplate panel =
        utils::ui::panel_node()
            .with_content_overrides({set_field("padding", UiRect::all(Val::px(15.0f))),
                                     set_field("flex_direction", FlexDirection::Column),
                                     set_field("align_items", AlignItems::Stretch),
                                     set_field("row_gap", Val::px(4.0f))})
            .with_outer_overrides({set_field(
                "margin", UiRect::new_(Val::px(0.0f), Val::px(0.0f), Val::px(top_margin), Val::px(0.0f)))});
    return utils::ui::spawn_panel(std::move(panel), parent, *spawner.assets).id();
}

} // namespace duskmere::interface::screen_layout
