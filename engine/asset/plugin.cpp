/*
 * Wires the asset server into an App and publishes finished loads. Building AssetPlugin chooses
 * the byte sources, inserts the server, and then registers the engine's own types and loaders,
 * which need that server resource. An embedded file set reaches the server only as a resource
 * looked up during that build. From then on publish_assets drains the server's failures and runs
 * the publisher of each registered store.
 */
#include "engine/asset/plugin.hpp"

#include "engine/asset/asset_path.hpp"
#include "engine/asset/font.hpp"
#include "engine/asset/image.hpp"
#include "engine/asset/texture_atlas_layout.hpp"
#include "engine/log/log.hpp"

#include <filesystem>

namespace engine::asset {

namespace {
constexpr std::string_view log_target = "engine::asset";
}

void EmbeddedAssetPlugin::build(app::App& app) {
    if (app.world().has_resource<AssetServer>())
        log::fatal("EmbeddedAssetPlugin must be added before AssetPlugin: the asset server has already chosen its "
                   "default source");
    auto files = std::make_shared<EmbeddedAssets>();
    if (register_files) register_files(*files);
    app.insert_resource(EmbeddedAssetSet{std::move(files)});
}

void AssetPlugin::build(app::App& app) {
    auto& world = app.world();
    std::filesystem::path folder(file_path);
    // An absolute path is used as given, while "assets" for a program in /opt/game becomes
    // /opt/game/assets, whatever the current directory is.
    if (folder.is_relative()) folder = executable_folder() / folder;
    std::shared_ptr<const AssetReader> disk = std::make_shared<FileAssetReader>(folder);

    AssetServerSettings settings;
    settings.worker_threads = worker_threads;
    if (const auto* embedded = world.get_resource<EmbeddedAssetSet>(); embedded && embedded->files) {
        auto in_memory = std::make_shared<EmbeddedAssetReader>(embedded->files);
        settings.sources.default_source = std::make_shared<FallbackAssetReader>(in_memory, disk);
        // The same reader serves under its own name without the disk behind it, so a path naming
        // this source fails when the set lacks the file.
        settings.sources.named["embedded"] = in_memory;
        log::debug(log_target, "{} embedded files, disk fallback {}", embedded->files->size(), folder.string());
    } else {
        settings.sources.default_source = disk;
    }
    // Registered in both cases, so a path can name the disk copy even where an embedded file would
    // win.
    settings.sources.named["disk"] = disk;
    app.insert_resource(AssetServer(std::move(settings)));
    // Must come before the init_asset calls below, because add_publisher fetches this resource to
    // append to it.
    app.init_resource<detail::AssetPublishers>();
    app.add_message<UntypedAssetLoadFailedEvent>();
    app.add_systems(app::PreUpdate, app::SystemConfigs(&publish_assets).in_set(AssetSystems::Publish));

    init_asset<Image>(app);
    init_asset<Font>(app);
    init_asset<TextureAtlasLayout>(app);
    register_asset_loader(app, ImageLoader{});
    register_asset_loader(app, ImageLoader::normal_maps());
    register_asset_loader(app, FontLoader{});
}

void publish_assets(ecs::World& world) {
    auto* server = world.get_resource<AssetServer>();
    if (!server) return;
    for (auto& failure : server->update()) {
        // The text is taken before the next line moves the failure into its message.
        log::error(log_target, "{}", failure.error_text());
        world.write_message(std::move(failure));
    }
    const auto* publishers = world.get_resource<detail::AssetPublishers>();
    if (!publishers) return;
    // Copied: a publisher runs user code (destructors of released assets) that must not see the
    // list change under it.
    auto stores = publishers->stores;
    for (auto& [type, publish] : stores) publish(world);
}

namespace detail {

void require_asset_plugin(app::App& app, std::string_view what) {
    if (!app.world().has_resource<AssetServer>())
        log::fatal(fmt::format("{} needs the AssetPlugin: add it to the app first", what));
}

void add_publisher(app::App& app, TypeKey type, StorePublisher publisher) {
    auto& list = app.world().resource<AssetPublishers>().stores;
    // Keeps one entry per type, so a repeated init_asset<T> does not publish the same store twice
    // in a frame.
    for (const auto& [t, p] : list)
        if (t == type) return;
    list.emplace_back(type, publisher);
}

} // namespace detail

} // namespace engine::asset
