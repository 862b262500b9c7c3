/*
 * Queues a floating panel with a text badge inside it and returns the panel's entity, so the
 * caller can add further components. titled_panel only fills a TooltipWidget from its arguments
 * and forwards to spawn, so both ways in give the same panel.
 */
#include "src/interface/components/widgets/tooltip.hpp"
#include "src/assets/renderable_image.hpp"

#include "engine/picking/pickable.hpp"
#include "engine/ui/image_node.hpp"
#include "engine/ui/z_index.hpp"
#include "src/assets/setup.hpp"
#include "src/graphics/opacity/opacity.hpp"
#include "src/interface/components/element_map.hpp"
#include "src/utils/ui.hpp"

namespace duskmere::interface::components::widgets::tooltip {

using engine::ui::px;

engine::ecs::Entity TooltipWidget::spawn(engine::ecs::Commands& commands, const AssetHandles& assets) const {
    engine::ui::ImageNode image = assets::setup::panel_active_image(assets, 0);
    image.color = engine::render::Color::linear_rgba(1.0f, 1.0f, 1.0f, 1.0f);
    engine::ui::Node node;
    node.position_type = engine::ui::PositionType::Absolute;
    node.min_width = px(16.0f);
    node.min_height = px(16.0f);

    // All three opacity components start at zero while the image colour set above stays opaque
    // white, so hiding the panel is left to opacity alone.
    engine::ecs::EntityCommands panel = commands.spawn(
        ElementID{id}, engine::ui::GlobalZIndex{100}, engine::picking::Pickable::IGNORE,
        graphics::opacity::ComputedTreeOpacity{0.0f}, graphics::opacity::TreeOpacitySource{0.0f},
        graphics::opacity::TreeOpacity{0.0f}, std::move(image), std::move(node), FollowMouse{offset});
    // The badge is a child of the panel, so the panel has to be spawned first to give its id.
    engine::ecs::ChildSpawner inside(commands, panel.id());
    utils::ui::spawn_text_badge(inside, text, assets);
    return panel.id();
}

engine::ecs::Entity titled_panel(engine::ecs::Commands& commands, const AssetHandles& assets,
                                 std::string_view id, std::string_view text, engine::math::Vec2 offset) {
    return TooltipWidget{std::string(id), std::string(text), offset}.spawn(commands, assets);
}

} // namespace duskmere::interface::components::widgets::tooltip
