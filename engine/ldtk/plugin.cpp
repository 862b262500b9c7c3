/*
 * Loads LDtk projects as assets and answers lookups of their levels and tilesets. The loader
 * parses the bytes, then fills in the image handle and atlas layout of the tilesets that have a
 * picture; a read or parse error ends the load with its text. MapQuery walks the loaded projects
 * on every lookup and hands out pointers into the asset store, so do not keep them across changes
 * to it.
 */
#include "engine/ldtk/plugin.hpp"

#include "engine/asset/plugin.hpp"
#include "engine/render/plugin.hpp"

namespace engine::ldtk {

std::expected<LdtkProject, std::string> LdtkLoader::load(asset::Reader& reader, asset::LoadContext& context) const {
    auto bytes = reader.read_all();
    if (!bytes) return std::unexpected(bytes.error());
    auto project = parse_project(bytes->text(), context.path());
    if (!project) return std::unexpected(project.error());
    // parse_project refuses a repeated uid, so the labels built here cannot collide within one
    // project.
    for (auto& tileset : project->tilesets)
        if (tileset.image_path) {
            tileset.image = context.load<asset::Image>(*tileset.image_path);
            tileset.layout = context.add_labeled_asset(fmt::format("tileset{}", tileset.uid), tileset.atlas_layout());
        }
    return project;
}

void LdtkPlugin::build(app::App& app) {
    asset::init_asset<LdtkProject>(app);
    asset::register_asset_loader(app, LdtkLoader{});
}

void add_camera_lock_system(app::App& app, app::SystemConfigs lock, app::Condition condition) {
    app.add_systems(app::PostUpdate, std::move(lock)
                                         .run_if(std::move(condition))
                                         .after(render::RenderSystems::CameraUpdate)
                                         .before(app::TransformSystems::Propagate));
}

const Level* MapQuery::active_level() const {
    if (!active) return nullptr;
    return level((*active)->identifier);
}

const Level* MapQuery::level(std::string_view identifier) const {
    for (auto entry : *projects)
        if (const Level* l = entry.value.level(identifier)) return l;
    return nullptr;
}

const Tileset* MapQuery::tileset(std::string_view name) const {
    if (active) {
        for (auto entry : *projects)
            if (entry.value.level((*active)->identifier)) {
                if (const Tileset* t = entry.value.tileset(name)) return t;
                break;
            }
    }
    for (auto entry : *projects)
        if (const Tileset* t = entry.value.tileset(name)) return t;
    return nullptr;
}

const Tileset* MapQuery::tileset_of(const Level& level, const Layer& layer) const {
    // The level is matched by address, since two projects may share an identifier: a copy of a
    // level finds nothing.
    for (auto entry : *projects)
        if (entry.value.level(level.identifier) == &level)
            return entry.value.tileset_of(layer);
    return nullptr;
}

} // namespace engine::ldtk
