#include "src/assets/manifest.hpp"

#include "engine/asset/plugin.hpp"
#include "engine/json/read.hpp"

#include <cstddef>

namespace duskmere::assets::manifest {

using engine::json::Error;
using engine::json::FieldSpec;
using engine::json::Presence;

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
const FieldSpec MANIFEST_FIELDS[] = {
    {"images", offsetof(AssetManifest, images), &engine::json::read_erased<TextMap>, Presence::Defaulted},
    {"audio", offsetof(AssetManifest, audio), &engine::json::read_erased<TextMap>, Presence::Defaulted},
    {"ldtk", offsetof(AssetManifest, ldtk), &engine::json::read_erased<TextMap>, Presence::Defaulted},
    {"fonts", offsetof(AssetManifest, fonts), &engine::json::read_erased<TextMap>, Presence::Defaulted},
};
#pragma GCC diagnostic pop

} // namespace

std::expected<AssetManifest, Error> parse_asset_manifest(std::string_view text) {
    auto doc = engine::json::parse(text);
    if (!doc) return std::unexpected(std::move(doc.error()));
    AssetManifest out;
    if (auto r = engine::json::read_record(doc->root(), "struct ", "AssetManifest", {}, MANIFEST_FIELDS,
                                           std::size(MANIFEST_FIELDS), sizeof(FieldSpec), &out);
        !r)
        return std::unexpected(std::move(r.error()));
    return out;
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
    manifest->folder = std::string(*parent);
    return manifest;
}

void delegate_manifest_loading(engine::ecs::MessageReader<engine::asset::AssetEvent<AssetManifest>> events,
                               engine::ecs::Res<engine::asset::Assets<AssetManifest>> manifests,
                               setup::AssetHandlesLoader loader) {
    using engine::asset::AssetEventKind;
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    for (const auto* event : events.read()) {
        if (event->kind != AssetEventKind::Added) continue;
        const AssetManifest* m = manifests->get(event->id);
        if (!m) continue;
        auto pairs = [&](const TextMap& map) {
            Pairs out;
            out.reserve(map.size());
            for (const auto& [file, key] : map) out.emplace_back(m->folder + "/" + file, key);
            return out;
        };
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
