/*
 * Gathers the system plugins into one builder, adding state first, then the camera, deferred
 * countdowns and debug gallery, and returns it by value.
 */
#include "src/system/plugin_group.hpp"

#include "src/system/camera/plugin.hpp"
#include "src/system/debug_gallery/plugin.hpp"
#include "src/system/defer.hpp"
#include "src/system/state.hpp"

namespace duskmere::system {

engine::app::PluginGroupBuilder SystemPluginGroup::build() {
    engine::app::PluginGroupBuilder b;
    b.add(state::plugin);
    b.add(camera::plugin);
    b.add(defer::plugin);
    b.add(debug_gallery::plugin);
    return b;
}

} // namespace duskmere::system
