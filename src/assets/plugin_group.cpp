/*
 * Groups the asset plugins: setup first, then the two manifest plugins, whose systems request
 * files through its AssetHandlesLoader, and last the texture atlas loader.
 */
#include "src/assets/plugin_group.hpp"

#include "src/assets/entity_manifest.hpp"
#include "src/assets/manifest.hpp"
#include "src/assets/setup.hpp"
#include "src/assets/texture_atlas_loader.hpp"

namespace duskmere::assets {

engine::app::PluginGroupBuilder AssetsPluginGroup::build() {
    engine::app::PluginGroupBuilder b;
    b.add(setup::plugin);
    b.add(manifest::plugin);
    b.add(entity_manifest::plugin);
    b.add(texture_atlas_loader::plugin);
    return b;
}

} // namespace duskmere::assets
