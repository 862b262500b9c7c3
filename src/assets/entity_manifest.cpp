/*
 * Turns a list of entity names into asset requests. The loader parses the file into an
 * EntityManifest, and once that is stored its Added event leads delegate_entity_loading to request
 * three files per name.
 */
#include "src/assets/entity_manifest.hpp"

#include "engine/asset/plugin.hpp"
#include "engine/json/read.hpp"
#include "engine/reflect/declare.hpp"

namespace duskmere::assets::entity_manifest {

using engine::json::Error;

DUSKMERE_JSON_RECORD_DEFINE(EntityManifest, (entities, {}))

std::expected<EntityManifest, Error> parse_entity_manifest(std::string_view text) {
    return engine::json::read_text<EntityManifest>(text);
}

std::expected<EntityManifest, Error> EntityManifestLoader::load(engine::asset::Reader& reader,
                                                                engine::asset::LoadContext&) const {
    auto bytes = reader.read_all();
    // A failed read is wrapped as a JSON error, so callers get one error type for reading and
    // parsing alike.
    if (!bytes) return std::unexpected(engine::json::custom(bytes.error()));
    return parse_entity_manifest(bytes->text());
}

void delegate_entity_loading(engine::ecs::MessageReader<engine::asset::AssetEvent<EntityManifest>> events,
                             engine::ecs::Res<engine::asset::Assets<EntityManifest>> manifests,
                             setup::AssetHandlesLoader loader) {
    for (const auto* event : events.read()) {
        // Only the first arrival counts; a later change to a manifest requests nothing.
        if (event->kind != engine::asset::AssetEventKind::Added) continue;
        const EntityManifest* m = manifests->get(event->id);
        // The event carries just an id, and the manifest may no longer be stored when it is read.
        if (!m) continue;
        for (const std::string& name : m->entities) {
            // For the name "slime" this requests entities/slime.png, entities/slime.anim.json and
            // entities/slime.atlas.json, all under the key "slime".
            std::string base = "entities/" + name;
            loader.add_image_asset(base + ".png", name);
            loader.add_assets<engine::anim::AnimationSet>({{base + ".anim.json", name}},
                                                          &setup::AssetHandles::animations);
            loader.add_atlas_asset(base + ".atlas.json", name);
        }
    }
}

void plugin(engine::app::App& app) {
    engine::asset::init_asset<EntityManifest>(app);
    engine::asset::register_asset_loader(app, EntityManifestLoader{});
    app.add_systems(engine::app::Update, delegate_entity_loading);
}

} // namespace duskmere::assets::entity_manifest
