/*
 * Loads the manifest of one asset folder and requests the files it lists. The loader parses the
 * text and adds the folder, which it takes from the manifest's own path. When the stored manifest
 * is announced as Added, delegate_manifest_loading joins folder and file names and passes them on
 * with their keys.
 */
#include "src/assets/manifest.hpp"

#include "engine/asset/plugin.hpp"
#include "engine/json/read.hpp"
#include "engine/reflect/declare.hpp"

namespace duskmere::assets::manifest {

using engine::json::Error;

// The folder member is missing from this list because it does not come from the file; the loader
// fills it in.
DUSKMERE_JSON_RECORD_DEFINE(AssetManifest, (images, {}), (audio, {}), (ldtk, {}), (fonts, {}))

std::expected<AssetManifest, Error> parse_asset_manifest(std::string_view text) {
    return engine::json::read_text<AssetManifest>(text);
}

std::expected<AssetManifest, Error> AssetManifestLoader::load(engine::asset::Reader& reader,
                                                              engine::asset::LoadContext& context) const {
    // Listed files are named relative to the manifest's folder; a manifest at the root has none.
    // That is a refused load, not a stop: the file comes from the asset folder.
    auto parent = context.path().parent();
    if (!parent) return std::unexpected(engine::json::custom("manifest parent path not found"));
    auto bytes = reader.read_all();
    if (!bytes) return std::unexpected(engine::json::custom(bytes.error()));
    auto manifest = parse_asset_manifest(bytes->text());
    if (!manifest) return manifest;
    // Has to happen before the manifest is returned, since every path requested later starts with
    // this folder.
    manifest->folder = std::string(*parent);
    return manifest;
}

void delegate_manifest_loading(engine::ecs::MessageReader<engine::asset::AssetEvent<AssetManifest>> events,
                               engine::ecs::Res<engine::asset::Assets<AssetManifest>> manifests,
                               setup::AssetHandlesLoader loader) {
    using engine::asset::AssetEventKind;
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    for (const auto* event : events.read()) {
        // Other kinds of event are passed over, so a modified manifest does not request its files
        // again.
        if (event->kind != AssetEventKind::Added) continue;
        const AssetManifest* m = manifests->get(event->id);
        if (!m) continue;
        auto pairs = [&](const TextMap& map) {
            Pairs out;
            out.reserve(map.size());
            // With folder "sprites/static", an entry "crate.png" -> "crate" becomes the pair
            // "sprites/static/crate.png", "crate". The map is unordered, so nothing may depend on
            // the order of the requests.
            for (const auto& [file, key] : map) out.emplace_back(m->folder + "/" + file, key);
            return out;
        };
        // The asset type and the member pointer must agree: the pointer names the collection in
        // AssetHandles that the handles are meant for.
        loader.add_assets<engine::asset::Image>(pairs(m->images), &setup::AssetHandles::images);
        loader.add_assets<engine::ldtk::LdtkProject>(pairs(m->ldtk), &setup::AssetHandles::ldtk);
        loader.add_assets<engine::asset::Font>(pairs(m->fonts), &setup::AssetHandles::fonts);
    }
}

void plugin(engine::app::App& app) {
    engine::asset::init_asset<AssetManifest>(app);
    engine::asset::register_asset_loader(app, AssetManifestLoader{});
    app.add_systems(engine::app::Update, delegate_manifest_loading);
}

} // namespace duskmere::assets::manifest
