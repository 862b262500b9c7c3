/*
 * Gathers the spawning plugins into one group: template files, area triggers and the progress kept
 * between levels.
 */
#include "src/spawning/plugin_group.hpp"

#include "src/spawning/areas.hpp"
#include "src/spawning/progress.hpp"
#include "src/spawning/template_file.hpp"

namespace duskmere::spawning {

engine::app::PluginGroupBuilder SpawningPluginGroup::build() {
    engine::app::PluginGroupBuilder b;
    b.add(template_file::SpawnTemplateFilePlugin{});
    b.add(areas::plugin);
    b.add(progress::plugin);
    return b;
}

} // namespace duskmere::spawning
