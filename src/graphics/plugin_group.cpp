#include "src/graphics/plugin_group.hpp"

#include "src/graphics/tweens/plugin.hpp"
#include "src/graphics/y_sort.hpp"

namespace duskmere::graphics {

engine::app::PluginGroupBuilder GraphicsPluginGroup::build() {
    engine::app::PluginGroupBuilder b;
    b.add(tweens::plugin);
    b.add(y_sort::plugin);
    return b;
}

} // namespace duskmere::graphics
