#include "src/interface/plugin_group.hpp"

#include "src/interface/components/plugin.hpp"

namespace duskmere::interface {

engine::app::PluginGroupBuilder InterfacePluginGroup::build() {
    engine::app::PluginGroupBuilder b;
    b.add(components::plugin);
    return b;
}

} // namespace duskmere::interface
