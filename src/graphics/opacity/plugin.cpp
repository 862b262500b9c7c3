/*
 * Sets up the opacity chain over two schedules: Update moves the tweened value into the source,
 * and PostUpdate spreads it and writes the colours. The appliers are ordered after the hierarchy
 * pass but not among themselves, since each writes a different component.
 */
#include "src/graphics/opacity/plugin.hpp"

#include "engine/app/app.hpp"
#include "engine/ecs/propagate.hpp"
#include "libs/tween/systems.hpp"
#include "src/graphics/opacity/opacity.hpp"

namespace duskmere::graphics::opacity {

void plugin(engine::app::App& app) {
    using engine::app::PostUpdate;
    using engine::app::SystemConfigs;
    using engine::app::Update;
    app.add_systems(Update, &norrick_tween::systems::tick_tweens<TweenTreeOpacity>);
    // The insert hook looks this message store up and stays silent when it is absent.
    app.add_message<TreeOpacityChanged>();
    // Lets the hierarchy pass notice an entity that was moved to another parent, even when no
    // source changed.
    engine::ecs::watch_parent_links(app.world());
    app.add_systems(PostUpdate, &propagate_tree_opacity_hierarchy);
    app.add_systems(Update, &propagate_tree_opacity);
    // After the propagation, so that a change made in Update shows in the same frame.
    app.add_systems(PostUpdate,
                    SystemConfigs(&apply_tree_opacity_sprite).after(&propagate_tree_opacity_hierarchy));
    app.add_systems(
        PostUpdate,
        SystemConfigs(&apply_tree_opacity_background_color).after(&propagate_tree_opacity_hierarchy));
    app.add_systems(PostUpdate,
                    SystemConfigs(&apply_tree_opacity_text).after(&propagate_tree_opacity_hierarchy));
    app.add_systems(PostUpdate,
                    SystemConfigs(&apply_tree_opacity_image_node).after(&propagate_tree_opacity_hierarchy));
}

} // namespace duskmere::graphics::opacity
