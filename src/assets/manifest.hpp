#pragma once
// Images manifests: a small JSON file listing the image, level-project and font files of one
// folder, each with the key the game knows it by.
#include "engine/app/app.hpp"
#include "engine/asset/events.hpp"
#include "engine/asset/loader.hpp"
#include "engine/json/error.hpp"
#include "engine/json/fwd.hpp"
#include "src/assets/setup.hpp"

#include <expected>
#include <string>
#include <unordered_map>
#include <vector>

namespace duskmere::assets::manifest {

using TextMap = std::unordered_map<std::string, std::string>;

struct AssetManifest {
    // Folder of the manifest file inside its source ("sprites/static"); set by the loader.
    std::string folder;
    TextMap images;  // file name (relative to folder) -> key
    TextMap audio;   // kept, never requested
    TextMap ldtk;
    TextMap fonts;
};

// Reads the file body (everything but `folder`).
engine::json::Result read_json(const engine::json::Value& value, AssetManifest& out);

std::expected<AssetManifest, engine::json::Error> parse_asset_manifest(std::string_view text);

struct AssetManifestLoader {
    using Asset = AssetManifest;
    std::vector<std::string> extensions() const { return {"manifest.json"}; }
    std::expected<AssetManifest, engine::json::Error> load(engine::asset::Reader& reader,
                                                           engine::asset::LoadContext& context) const;
};

void delegate_manifest_loading(engine::ecs::MessageReader<engine::asset::AssetEvent<AssetManifest>> events,
                               engine::ecs::Res<engine::asset::Assets<AssetManifest>> manifests,
                               setup::AssetHandlesLoader loader);

void plugin(engine::app::App& app);

} // namespace duskmere::assets::manifest
