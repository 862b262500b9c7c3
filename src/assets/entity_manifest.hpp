#pragma once
// The entity manifest: the names of the entity art sets under "entities/", each a sprite sheet
// (N.png), an atlas layout (N.atlas.json) and an animation set (N.anim.json).
#include "engine/app/app.hpp"
#include "engine/asset/events.hpp"
#include "engine/asset/loader.hpp"
#include "engine/json/error.hpp"
#include "engine/json/fwd.hpp"
#include "src/assets/setup.hpp"

#include <expected>
#include <string>
#include <vector>

namespace duskmere::assets::entity_manifest {

struct EntityManifest {
    std::vector<std::string> entities;
};

engine::json::Result read_json(const engine::json::Value& value, EntityManifest& out);

std::expected<EntityManifest, engine::json::Error> parse_entity_manifest(std::string_view text);

struct EntityManifestLoader {
    using Asset = EntityManifest;
    std::vector<std::string> extensions() const { return {"entities.json"}; }
    std::expected<EntityManifest, engine::json::Error> load(engine::asset::Reader& reader,
                                                            engine::asset::LoadContext& context) const;
};

void delegate_entity_loading(engine::ecs::MessageReader<engine::asset::AssetEvent<EntityManifest>> events,
                             engine::ecs::Res<engine::asset::Assets<EntityManifest>> manifests,
                             setup::AssetHandlesLoader loader);

void plugin(engine::app::App& app);

} // namespace duskmere::assets::entity_manifest
