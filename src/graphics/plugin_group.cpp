/*
 * Collects the five graphics plugins in one builder. Effects that fade, scale or sort by height
 * depend on the opacity, tweens and y-sort entries.
 */
#include "src/graphics/plugin_group.hpp"

#include "src/graphics/debugging/plugin.hpp"
#include "src/graphics/lighting/plugin.hpp"
#include "src/graphics/opacity/plugin.hpp"
#include "src/graphics/tweens/plugin.hpp"
#include "src/graphics/y_sort.hpp"

namespace duskmere::graphics {

engine::app::PluginGroupBuilder GraphicsPluginGroup::build() {
    engine::app::PluginGroupBuilder b;
    b.add(lighting::plugin);
    b.add(debugging::plugin);
    b.add(tweens::plugin);
    b.add(opacity::plugin);
    b.add(y_sort::plugin);
    return b;
}

} // namespace duskmere::graphics
