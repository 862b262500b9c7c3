#include "src/graphics/plugin_group.hpp"

#include "src/graphics/opacity/plugin.hpp"
#include "src/graphics/tweens/plugin.hpp"

namespace duskmere::graphics {

engine::app::PluginGroupBuilder GraphicsPluginGroup::build() {
    engine::app::PluginGroupBuilder b;
    // Lighting, debug drawing and y-sorting (rows one, two and five) join as they are built.
    b.add(tweens::plugin);
    b.add(opacity::plugin);
    return b;
}

} // namespace duskmere::graphics
