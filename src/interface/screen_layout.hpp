#pragma once
// The shape the menu-like screens share: a full-screen column centred both ways holding a shadowed
// title over a framed panel of stacked buttons.
#include "engine/ecs/ecs.hpp"
#include "src/interface/components/tools/spawner.hpp"
#include "src/interface/components/widgets/rich_text.hpp"

namespace duskmere::interface::screen_layout {

using components::tools::spawner::ComponentSpawner;

// A root node filling the screen that centres its children in a column, `row_gap` pixels apart
// when given.
engine::ecs::EntityCommands spawn_centred_root(ComponentSpawner& spawner, std::optional<float> row_gap = {});
// The title with the screens' drop shadow.
void spawn_screen_title(components::widgets::rich_text::UiTextStyle title, engine::ecs::ChildSpawner& parent,
                        ComponentSpawner& spawner);
// The framed panel the buttons go into, `top_margin` pixels below what precedes it; returns the panel.
engine::ecs::Entity spawn_button_panel(float top_margin, engine::ecs::ChildSpawner& parent,
                                       ComponentSpawner& spawner);

} // namespace duskmere::interface::screen_layout
