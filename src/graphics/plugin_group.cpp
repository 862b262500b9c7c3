#include "src/graphics/plugin_group.hpp"

#include "src/graphics/tweens/plugin.hpp"

namespace duskmere::graphics {

engine::app::PluginGroupBuilder GraphicsPluginGroup::build() {
    engine::app::PluginGroupBuilder b;
    b.add(tweens::plugin);
    return b;
}

} // namespace duskmere::graphics
