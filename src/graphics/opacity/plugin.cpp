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
    // The hierarchy step leaves its result for `take_inherited_tree_opacity` to apply; the appliers
    // follow so that a change made in Update shows in the same frame.
    app.add_systems(PostUpdate,
                    engine::app::chain(&propagate_tree_opacity_hierarchy, &take_inherited_tree_opacity));
    app.add_systems(Update, &propagate_tree_opacity);
    app.add_systems(PostUpdate,
                    SystemConfigs(&apply_tree_opacity_sprite).after(&take_inherited_tree_opacity));
    app.add_systems(PostUpdate,
                    SystemConfigs(&apply_tree_opacity_background_color).after(&take_inherited_tree_opacity));
    app.add_systems(PostUpdate, SystemConfigs(&apply_tree_opacity_text).after(&take_inherited_tree_opacity));
    app.add_systems(PostUpdate,
                    SystemConfigs(&apply_tree_opacity_image_node).after(&take_inherited_tree_opacity));
}

} // namespace duskmere::graphics::opacity
