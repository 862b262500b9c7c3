#pragma once
// The asset server inside an App.
//
//     app.add_plugins(EmbeddedAssetPlugin{&register_embedded_assets_registry}, AssetPlugin{});
//     init_asset<AbilityDefIndex>(app);
//     register_asset_loader(app, AbilityDefLoader{});
//
// AssetPlugin inserts the AssetServer resource and the stores of the engine's asset types, and
// publishes finished loads once per frame, in PreUpdate: one exclusive system applies every
// store's changes and sends the AssetEvent<T> and load-failed messages, so all Update systems of
// a frame see the same loaded assets.
#include "engine/app/app.hpp"
#include "engine/asset/asset_server.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/embedded_assets.hpp"

#include <memory>
#include <string>
#include <vector>

namespace engine::asset {

// Systems that read asset events or stores in PreUpdate order themselves
// `.after(AssetSystems::Publish)`; from Update on, everything is published.
enum class AssetSystems { Publish };

// The embedded file set, as a resource for the asset plugin to find.
struct EmbeddedAssetSet {
    std::shared_ptr<const EmbeddedAssets> files;
};

// Makes the embedded file set the default asset source, with the disk folder as fallback.
// It must be added before AssetPlugin.
struct EmbeddedAssetPlugin {
    void (*register_files)(EmbeddedAssets&) = nullptr;
    void build(app::App& app);
};

struct AssetPlugin {
    // The disk folder; a relative path is taken beside the executable.
    std::string file_path = "assets";
    // Load threads; 0 sizes the pool from the machine.
    unsigned worker_threads = 0;
    void build(app::App& app);
};

namespace detail {

using StorePublisher = void (*)(ecs::World&);
struct AssetPublishers {
    std::vector<std::pair<TypeKey, StorePublisher>> stores;
};

template <class T>
void publish_store(ecs::World& world) {
    auto* store = world.get_resource<Assets<T>>();
    if (!store) return;
    store->apply_queued();
    auto events = store->take_events();
    auto failed = store->take_failed();
    // Only a store that actually changed counts as changed for change detection.
    if (!events.empty()) world.resource_mut<Assets<T>>();
    for (auto& e : events) world.write_message(std::move(e));
    for (auto& f : failed) world.write_message(std::move(f));
}

void require_asset_plugin(app::App& app, std::string_view what);
void add_publisher(app::App& app, TypeKey type, StorePublisher publisher);

} // namespace detail

// The publish point, added to PreUpdate by AssetPlugin.
void publish_assets(ecs::World& world);

// Registers T as an asset type: its store Assets<T>, its AssetEvent<T> and
// AssetLoadFailedEvent<T> messages, and its place in the publish point. Idempotent.
template <class T>
void init_asset(app::App& app) {
    detail::require_asset_plugin(app, "init_asset");
    auto& world = app.world();
    auto provider = world.resource<AssetServer>().register_asset<T>();
    if (!world.has_resource<Assets<T>>()) world.insert_resource(Assets<T>(std::move(provider)));
    app.add_message<AssetEvent<T>>();
    app.add_message<AssetLoadFailedEvent<T>>();
    detail::add_publisher(app, type_key<T>(), &detail::publish_store<T>);
}

template <AssetLoader L>
void register_asset_loader(app::App& app, L loader) {
    detail::require_asset_plugin(app, "register_asset_loader");
    app.world().resource<AssetServer>().register_loader(std::move(loader));
}

} // namespace engine::asset
