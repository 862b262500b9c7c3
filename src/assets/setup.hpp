#pragma once
// The asset registry: every asset the game uses is requested once, at start, and its handle kept
// under a short key. Code elsewhere never names a file; it asks AssetHandles for a key.
#include "engine/anim/fwd.hpp"
#include "engine/app/app.hpp"
#include "engine/app/state.hpp"
#include "engine/asset/asset_server.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/font.hpp"
#include "engine/asset/image.hpp"
#include "engine/asset/texture_atlas_layout.hpp"
#include "engine/ecs/ecs.hpp"

#include <concepts>
#include <cstdint>
#include <fmt/format.h>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace duskmere::system::state {
enum class GameState : std::uint8_t;
}

// The definition maps hold their owners' asset types; the owning modules define them.
namespace engine::ldtk {
struct LdtkProject;
}
namespace duskmere::spawning::template_file {
struct SpawnTemplateFile;
struct SpawnTemplateFileIndex;
} // namespace duskmere::spawning::template_file
namespace duskmere::gameplay::abilities::ability_def {
struct AbilityDef;
struct AbilityDefIndex;
} // namespace duskmere::gameplay::abilities::ability_def
namespace duskmere::gameplay::abilities::status::def {
struct StatusEffectDef;
struct StatusEffectDefIndex;
} // namespace duskmere::gameplay::abilities::status::def
namespace duskmere::gameplay::items::item_def {
struct ItemDef;
struct ItemDefIndex;
} // namespace duskmere::gameplay::items::item_def
namespace duskmere::assets::manifest {
struct AssetManifest;
}
namespace duskmere::assets::entity_manifest {
struct EntityManifest;
}

namespace duskmere::assets::setup {

using engine::asset::Handle;

template <class T>
using HandleMap = std::unordered_map<std::string, Handle<T>>;

// Stops the program: a code-named key that was never registered is a programming error.
// The message lists the keys the map does hold.
[[noreturn]] void missing_key(std::string_view kind, std::string_view key, const std::vector<std::string>& known);

template <class T>
std::vector<std::string> keys_of(const HandleMap<T>& map) {
    std::vector<std::string> out;
    out.reserve(map.size());
    for (const auto& [k, _] : map) out.push_back(k);
    return out;
}

template <class T>
Handle<T> fetch_or_stop(const HandleMap<T>& map, std::string_view kind, std::string key) {
    auto it = map.find(key);
    if (it == map.end()) missing_key(kind, key, keys_of(map));
    return it->second;
}

template <class T>
std::optional<Handle<T>> fetch(const HandleMap<T>& map, std::string_view key) {
    auto it = map.find(std::string(key));
    if (it == map.end()) return std::nullopt;
    return it->second;
}

// The loaded asset behind `key`, or null when the key is unknown or its asset is not loaded (yet).
template <class T>
const T* loaded(const HandleMap<T>& map, const engine::asset::Assets<T>& assets, std::string_view key) {
    const auto handle = fetch(map, key);
    return handle ? assets.get(handle->id()) : nullptr;
}

// The state of a whole map: the first entry, in the map's iteration order, that is not fully
// loaded (own, direct or recursive dependencies) decides it, so a failure behind a still-loading
// entry shows only once that entry has loaded. Weak handles and ids the server does not know are
// skipped; an empty map is loaded.
template <class T>
engine::asset::LoadState fold_load_states(const HandleMap<T>& map, const engine::asset::AssetServer& server) {
    for (const auto& [key, handle] : map) {
        if (handle.is_weak()) continue;
        auto states = server.get_load_states(engine::asset::UntypedAssetId(handle.id()));
        if (!states) continue;
        const engine::asset::LoadState& first = states->first_not_loaded();
        if (!first.is_loaded()) return first;
    }
    return engine::asset::LoadState::loaded();
}

// A key that is not text but renders as text (an id type, a number).
template <class K>
concept RenderedKey = !std::convertible_to<const K&, std::string_view> && fmt::is_formattable<K>::value;

struct AssetHandles {
    HandleMap<engine::asset::Image> images;
    HandleMap<engine::asset::TextureAtlasLayout> atlas;
    HandleMap<engine::anim::AnimationSet> animations;
    HandleMap<engine::asset::Font> fonts;
    HandleMap<engine::ldtk::LdtkProject> ldtk;
    HandleMap<spawning::template_file::SpawnTemplateFile> spawn_template_file;
    HandleMap<spawning::template_file::SpawnTemplateFileIndex> template_files;
    HandleMap<gameplay::abilities::ability_def::AbilityDef> abilities;
    HandleMap<gameplay::abilities::ability_def::AbilityDefIndex> ability_files;
    HandleMap<gameplay::abilities::status::def::StatusEffectDef> statuses;
    HandleMap<gameplay::abilities::status::def::StatusEffectDefIndex> status_files;
    HandleMap<gameplay::items::item_def::ItemDef> items;
    HandleMap<gameplay::items::item_def::ItemDefIndex> item_files;
    HandleMap<manifest::AssetManifest> manifest;
    HandleMap<entity_manifest::EntityManifest> entity_manifest;

    // Code-named keys: a missing one stops the program with the known keys listed.
    Handle<engine::asset::Image> get_image(std::string_view key) const {
        return fetch_or_stop(images, "images", std::string(key));
    }
    template <RenderedKey K>
    Handle<engine::asset::Image> get_image(const K& key) const {
        return get_image(fmt::format("{}", key));
    }
    Handle<engine::asset::TextureAtlasLayout> get_atlas(std::string_view key) const {
        return fetch_or_stop(atlas, "atlas", std::string(key));
    }
    template <RenderedKey K>
    Handle<engine::asset::TextureAtlasLayout> get_atlas(const K& key) const {
        return get_atlas(fmt::format("{}", key));
    }
    Handle<engine::asset::Font> get_font(std::string_view key) const {
        return fetch_or_stop(fonts, "fonts", std::string(key));
    }
    template <RenderedKey K>
    Handle<engine::asset::Font> get_font(const K& key) const {
        return get_font(fmt::format("{}", key));
    }
    Handle<engine::anim::AnimationSet> get_animation(std::string_view key) const {
        return fetch_or_stop(animations, "animations", std::string(key));
    }
    template <RenderedKey K>
    Handle<engine::anim::AnimationSet> get_animation(const K& key) const {
        return get_animation(fmt::format("{}", key));
    }
    Handle<spawning::template_file::SpawnTemplateFile> get_spawn_template_file(std::string_view key) const {
        return fetch_or_stop(spawn_template_file, "spawn_template_file", std::string(key));
    }
    template <RenderedKey K>
    Handle<spawning::template_file::SpawnTemplateFile> get_spawn_template_file(const K& key) const {
        return get_spawn_template_file(fmt::format("{}", key));
    }

    // Keys that come from data files: absence is an ordinary answer, not a stop.
    std::optional<Handle<engine::asset::Image>> try_get_image(std::string_view key) const {
        return fetch(images, key);
    }
    std::optional<Handle<engine::asset::TextureAtlasLayout>> try_get_atlas(std::string_view key) const {
        return fetch(atlas, key);
    }
    std::optional<Handle<engine::asset::Font>> try_get_font(std::string_view key) const { return fetch(fonts, key); }
    std::optional<Handle<engine::anim::AnimationSet>> try_get_animation(std::string_view key) const {
        return fetch(animations, key);
    }
    std::optional<Handle<spawning::template_file::SpawnTemplateFile>>
    try_get_spawn_template_file(std::string_view key) const {
        return fetch(spawn_template_file, key);
    }

    // The loaded and failed flags of the maps the loading sequence waits for (images, fonts, ldtk,
    // atlas, manifest, entity_manifest); a failure is logged once per call.
    struct LoadCheck {
        bool loaded = false;
        bool failed = false;
        std::string error; // the line logged for the failure, fit for a log line
    };
    LoadCheck check_load_state(const engine::asset::AssetServer& server) const;
};

// Requests files and stores their handles under keys in one step.
struct AssetHandlesLoader {
    engine::ecs::ResMut<AssetHandles> storage;
    engine::ecs::Res<engine::asset::AssetServer> server;
    engine::ecs::ResMut<engine::asset::Assets<engine::asset::TextureAtlasLayout>> atlas;

    // Requests each (path, key) pair as a T and stores the handle under the key in `map`.
    template <class T>
    std::vector<Handle<T>> add_assets(const std::vector<std::pair<std::string, std::string>>& pairs,
                                      HandleMap<T> AssetHandles::*map) {
        std::vector<Handle<T>> out;
        out.reserve(pairs.size());
        for (const auto& [path, key] : pairs) {
            Handle<T> handle = server->load<T>(path);
            ((*storage).*map).insert_or_assign(key, handle);
            out.push_back(std::move(handle));
        }
        return out;
    }

    Handle<engine::asset::Image> add_image_asset(std::string path, std::string_view key);
    Handle<engine::asset::TextureAtlasLayout> add_atlas_asset(std::string path, std::string_view key);
    Handle<engine::asset::Font> add_static_asset(std::string_view path, std::string_view key);
    Handle<manifest::AssetManifest> add_manifest_asset(std::string_view path, std::string_view key);
    // "<base>.png" into images and "<base>.atlas.json" into atlas, both under `key`.
    void add_spritesheet(std::string_view base_path, std::string_view key);
    // A layout built in code; no file is read.
    void add_grid_atlas(std::string_view key, engine::asset::TextureAtlasLayout layout);
};
ENGINE_SYSTEM_PARAM(AssetHandlesLoader, storage, server, atlas)

// Entry of Preload: the fixed list of files the game knows at build time.
void asset_registration(AssetHandlesLoader loader);
// Entry of Preload: the images manifests and the entity manifest.
void preload_manifest_assets(AssetHandlesLoader loader);

// Preload: waits for the splash image alone, then moves to Splash.
void preload_splash(engine::ecs::Res<AssetHandles> handles, engine::ecs::Res<engine::asset::AssetServer> server,
                    engine::ecs::ResMut<engine::app::NextState<system::state::GameState>> next);
// Why the loading sequence gave up: the error lines it logged, kept for the error screen.
struct LoadErrors {
    std::vector<std::string> lines;
};

// Loading: MainMenu once everything waited for has loaded (and every code-named key exists),
// FullError on a failure, with the lines of the failure in LoadErrors.
void check_loading_complete(engine::ecs::Res<AssetHandles> handles,
                            engine::ecs::Res<engine::asset::AssetServer> server,
                            engine::ecs::ResMut<engine::app::NextState<system::state::GameState>> next,
                            engine::ecs::ResMut<LoadErrors> errors);

// The keys code asks for by name; the load is incomplete without them.
struct RequiredKeys {
    std::vector<std::string> images;
    std::vector<std::string> atlas;
    std::vector<std::string> animations;
    std::vector<std::string> fonts;
};
const RequiredKeys& required_keys();
// One line per code-named key missing from its map, in the order of `required_keys`.
std::vector<std::string> missing_required_keys(const AssetHandles& handles);

void plugin(engine::app::App& app);

} // namespace duskmere::assets::setup

namespace duskmere::assets {
using setup::AssetHandles;
using setup::AssetHandlesLoader;
} // namespace duskmere::assets
