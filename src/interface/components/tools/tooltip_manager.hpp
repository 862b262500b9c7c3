#pragma once
// Shows and hides the shared tooltip (element id "tooltip") from any system or observer: one line
// of text, or a title with a rich-text description and label/value rows. Every change is a
// deferred command; with no tooltip on screen nothing happens.
#include "engine/ecs/ecs.hpp"
#include "engine/picking/events.hpp"
#include "engine/ui/computed_node.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/ui_scale.hpp"
#include "engine/window/window.hpp"
#include "src/interface/components/element_map.hpp"
#include "src/interface/components/widgets/tooltip.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace duskmere::interface::components::tools::tooltip_manager {

using assets::setup::AssetHandles;
using widgets::tooltip::FollowMouse;

struct TooltipContent {
    std::string title;
    std::string description;                               // rich-text markup; empty: no description
    std::vector<std::pair<std::string, std::string>> rows; // label, value
    bool operator==(const TooltipContent&) const = default;
};

// On the tooltip while it explains an element under the pointer: that element. An element that is
// despawned under a resting pointer (the combat bar when a fight ends) never sends its pointer-out,
// so `hide_orphaned_tooltip` fades the tooltip out once its element is gone.
struct TooltipOwner {
    engine::ecs::Entity element;
    bool operator==(const TooltipOwner&) const = default;
};

struct TooltipManager {
    engine::ecs::Res<ElementMap> el_map;
    engine::ecs::Res<AssetHandles> ui;
    engine::ecs::Commands commands;

    // Replaces the tooltip's content with one line of text and fades it in; with an owner, the
    // tooltip lasts no longer than that element.
    void show_tooltip(std::string text, std::optional<engine::ecs::Entity> owner = std::nullopt);
    // Replaces the content with a title, description and rows and fades it in.
    void show_tooltip_content(const TooltipContent& content,
                              std::optional<engine::ecs::Entity> owner = std::nullopt);
    // Fades the tooltip out; its content stays until the next show.
    void hide_tooltip();

  private:
    void fade(engine::ecs::Entity tooltip, float to);
    void own(engine::ecs::Entity tooltip, std::optional<engine::ecs::Entity> owner);
};
ENGINE_SYSTEM_PARAM(TooltipManager, el_map, ui, commands)

// Update: fades out a tooltip whose element no longer exists.
void hide_orphaned_tooltip(TooltipManager tooltip,
                           engine::ecs::Query<engine::ecs::Entity, const TooltipOwner&> shown,
                           engine::ecs::Query<engine::ecs::Entity> alive);

// The cursor in logical pixels while it is inside the window (physical position within the
// physical size), else nothing.
std::optional<engine::math::Vec2> window_cursor_position(const engine::window::Window& window);

// Update: places every node with `FollowMouse` beside the cursor, inside the window.
void adjust_tooltip_offset(
    engine::ecs::Query<const engine::window::Window&, engine::ecs::With<engine::window::PrimaryWindow>>
        windows,
    engine::ecs::Res<engine::ui::UiScale> scale,
    engine::ecs::Query<engine::ecs::Mut<engine::ui::Node>, const engine::ui::ComputedNode&,
                       const FollowMouse&>
        nodes);

// The hover pair of an element that explains itself with a fixed text: pointer-over shows a copy
// of the text (owned by the element), pointer-out hides the tooltip.
void add_text_tooltip(engine::ecs::EntityCommands& element, std::string text);

} // namespace duskmere::interface::components::tools::tooltip_manager
