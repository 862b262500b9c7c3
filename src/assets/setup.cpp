/*
 * Fills AssetHandles with handles for the game's files and moves the game state on as they load.
 * On entering Preload, two systems request files through AssetHandlesLoader, which stores each
 * handle at once, whether or not its file has loaded. preload_splash then polls one image, and in
 * Loading check_loading_complete polls whole maps through check_load_state before comparing their
 * keys with required_keys. A failure in Loading goes to LoadErrors and the FullError state, while
 * a failed splash image or a missing code-named key stops the program.
 */
#include "src/assets/setup.hpp"

#include "engine/log/log.hpp"
#include "src/assets/entity_manifest.hpp"
#include "src/assets/manifest.hpp"
#include "src/gameplay/abilities/ability_def.hpp"
#include "src/gameplay/abilities/status/def.hpp"
#include "src/gameplay/items/item_def.hpp"
#include "src/system/state.hpp"

#include <fmt/format.h>

namespace duskmere::assets::setup {

using engine::asset::AssetServer;
using engine::asset::Font;
using engine::asset::Image;
using engine::asset::LoadState;
using engine::asset::TextureAtlasLayout;
using engine::ecs::Res;
using engine::ecs::ResMut;
using system::state::GameState;

namespace {
constexpr std::string_view TARGET = "duskmere::assets::setup";
}

// fetch_or_stop dereferences its iterator straight after this call, so control must not come back
// from here. The known keys are printed in the map's own iteration order, which is unspecified.
void missing_key(std::string_view kind, std::string_view key, const std::vector<std::string>& known) {
    engine::log::fatal(fmt::format("\n\nTried to fetch {} asset with a missing key: {}.\nPossible keys: {}\n\n", kind,
                                   key, fmt::join(known, ", ")));
}

namespace {

// False when the check must stop here (a failure); clears `loaded` for a map still loading.
template <class T>
bool visit_map(const HandleMap<T>& map, std::string_view kind, const AssetServer& server,
               AssetHandles::LoadCheck& check) {
    LoadState state = fold_load_states(map, server);
    if (state.is_loaded()) return true;
    if (state.is_failed()) {
        // The error quotes paths and texts from data files.
        check.error = fmt::format("Failed to load {} assets: {}", kind,
                                  engine::log::printable(state.error() ? state.error()->message : "unknown error"));
        // The same text is logged and kept in the check, so the error screen can show the line
        // that stands in the log.
        engine::log::error(TARGET, "{}", check.error);
        check.failed = true;
        return false;
    }
    // Still pending. Returning true lets the caller go on to the next maps, where a failure may
    // already be known: with images pending and a font failed, the check reports the failure at
    // once instead of waiting for the images.
    check.loaded = false;
    return true;
}

} // namespace

// Starts from "loaded", which a pending map can only clear. A failure returns early without
// clearing it: if all images are loaded and a font has failed, both `loaded` and `failed` are
// true, so callers must test `failed` first.
AssetHandles::LoadCheck AssetHandles::check_load_state(const AssetServer& server) const {
    LoadCheck check{true, false, {}};
    if (!visit_map(images, "image", server, check)) return check;
    if (!visit_map(fonts, "fonts", server, check)) return check;
    if (!visit_map(ldtk, "ldtk", server, check)) return check;
    if (!visit_map(atlas, "atlas", server, check)) return check;
    if (!visit_map(manifest, "manifest", server, check)) return check;
    // Definition files are not waited for: a bad one leaves only its own definitions out.
    visit_map(entity_manifest, "entity_manifest", server, check);
    // The result of the last visit needs no test because no map follows it; a failed entity
    // manifest is still reported through `check.failed`.
    return check;
}

// ---- the registry loader ---------------------------------------------------------------------

Handle<Image> AssetHandlesLoader::add_image_asset(std::string path, std::string_view key) {
    // add_assets returns one handle per pair, so front() is valid for this one-element list. A key
    // that is already in the map gets the new handle in place of the old one. The three functions
    // below work the same way.
    return add_assets<Image>({{std::move(path), std::string(key)}}, &AssetHandles::images).front();
}

Handle<TextureAtlasLayout> AssetHandlesLoader::add_atlas_asset(std::string path, std::string_view key) {
    return add_assets<TextureAtlasLayout>({{std::move(path), std::string(key)}}, &AssetHandles::atlas).front();
}

Handle<Font> AssetHandlesLoader::add_static_asset(std::string_view path, std::string_view key) {
    return add_assets<Font>({{std::string(path), std::string(key)}}, &AssetHandles::fonts).front();
}

Handle<manifest::AssetManifest> AssetHandlesLoader::add_manifest_asset(std::string_view path, std::string_view key) {
    return add_assets<manifest::AssetManifest>({{std::string(path), std::string(key)}}, &AssetHandles::manifest)
        .front();
}

void AssetHandlesLoader::add_spritesheet(std::string_view base_path, std::string_view key) {
    // Using one key in both maps is what lets a caller build an atlas image from a single name.
    // For "spritesheets/icons" under "icons", the files requested are "spritesheets/icons.png" and
    // "spritesheets/icons.atlas.json".
    add_image_asset(fmt::format("{}.png", base_path), key);
    add_atlas_asset(fmt::format("{}.atlas.json", base_path), key);
}

void AssetHandlesLoader::add_grid_atlas(std::string_view key, TextureAtlasLayout layout) {
    // The layout is complete when it is added, so there is no load to wait for, and the handle
    // comes from the layout collection instead of a server request.
    Handle<TextureAtlasLayout> handle = atlas->add(std::move(layout));
    (*storage).atlas.insert_or_assign(std::string(key), std::move(handle));
}

// ---- registration ----------------------------------------------------------------------------

void asset_registration(AssetHandlesLoader loader) {
    using engine::math::UVec2;
    // Only layouts are made here, and this function itself requests no image under these three
    // keys. required_keys lists each of them under both images and atlas, so the matching images
    // must be registered elsewhere before loading can complete.
    loader.add_grid_atlas("panel_active", TextureAtlasLayout::from_grid(UVec2{14, 14}, 2, 1));
    loader.add_grid_atlas("button_basic", TextureAtlasLayout::from_grid(UVec2{12, 13}, 4, 1));
    loader.add_grid_atlas("cursors", TextureAtlasLayout::from_grid(UVec2{32, 32}, 4, 1));

    // preload_splash fetches this key with a stopping accessor, so the registration has to stay in
    // the entry to Preload.
    loader.add_assets<Image>({{"splash_logo.png", "splash_logo"}}, &AssetHandles::images);

    loader.add_static_asset("fonts/merlin.otf", "default");
    loader.add_static_asset("fonts/merlin-light.otf", "light");

    // The level project ("maps/duskmere.ldtk" under "duskmere") is registered here by the
    // level-project module, which owns its asset type.

    loader.add_spritesheet("spritesheets/structures_interior", "structures_interior");
    loader.add_spritesheet("spritesheets/structures_exterior", "structures_exterior");
    loader.add_spritesheet("spritesheets/duskmere_lands", "duskmere_lands");
    loader.add_spritesheet("spritesheets/icons", "icons");
    loader.add_spritesheet("spritesheets/combat_icons", "combat_icons");
    loader.add_spritesheet("spritesheets/ability_icons", "ability_icons");

    // add_spritesheet does not fit these: from the base "spritesheets/structures_interior.normal"
    // it would ask for "structures_interior.normal.atlas.json", while the layout wanted is
    // "structures_interior.atlas.json". Image and layout are therefore listed separately, under
    // equal keys.
    loader.add_assets<Image>({{"spritesheets/structures_interior.normal.png", "structures_interior_normal"},
                              {"spritesheets/structures_exterior.normal.png", "structures_exterior_normal"},
                              {"spritesheets/duskmere_lands.normal.png", "duskmere_lands_normal"}},
                             &AssetHandles::images);
    // The normal maps share their sheets' layout files, so two keys hold one loaded layout.
    loader.add_assets<TextureAtlasLayout>(
        {{"spritesheets/structures_interior.atlas.json", "structures_interior_normal"},
         {"spritesheets/structures_exterior.atlas.json", "structures_exterior_normal"},
         {"spritesheets/duskmere_lands.atlas.json", "duskmere_lands_normal"}},
        &AssetHandles::atlas);

    // Template and item files follow here, each registered by the module that owns its asset type.
    gameplay::abilities::ability_def::register_ability_files(loader);
    loader.add_assets<gameplay::abilities::status::def::StatusEffectDefIndex>({{"statuses/core.status.json", "core"}},
                                                                             &AssetHandles::status_files);
    gameplay::items::item_def::register_item_files(loader, {{"items/core.item.json", "core_items"}});
}

void preload_manifest_assets(AssetHandlesLoader loader) {
    // Each list needs a key of its own, since a repeated key would replace the earlier handle and
    // check_load_state would no longer see that list.
    loader.add_manifest_asset("sprites/interface/images.manifest.json", "interface_sprites");
    loader.add_manifest_asset("sprites/abilities/images.manifest.json", "ability_sprites");
    loader.add_manifest_asset("sprites/static/images.manifest.json", "static_sprites");
    loader.add_assets<entity_manifest::EntityManifest>({{"entities/entities.json", "entities"}},
                                                       &AssetHandles::entity_manifest);
}

// ---- the loading sequence --------------------------------------------------------------------

void preload_splash(Res<AssetHandles> handles, Res<AssetServer> server, ResMut<engine::app::NextState<GameState>> next) {
    Handle<Image> logo = handles->get_image("splash_logo");
    LoadState state = server->get_load_state(engine::asset::UntypedAssetId(logo.id()));
    // While the logo is still loading neither branch is taken, and the system looks again on its
    // next run in Preload.
    if (state.is_loaded()) {
        next->set(GameState::Splash);
    } else if (state.is_failed()) {
        engine::log::fatal(fmt::format("Failed to load splash logo: {}",
                                       state.error() ? state.error()->message : std::string("unknown error")));
    }
}

// Built on the first call and shared from then on, so the returned reference stays valid. When
// code starts to fetch a new fixed key with a stopping accessor, add the key here too; otherwise
// its absence shows only when that fetch stops the program.
const RequiredKeys& required_keys() {
    static const RequiredKeys keys = [] {
        RequiredKeys k;
        k.images = {"splash_logo",
                    "panel_active",
                    "panel_decorated",
                    "button_basic",
                    "cursors",
                    "tile_indicator_small",
                    "coins",
                    "combat_icons",
                    "drops_loot_bag",
                    "large_stat_container",
                    "large_stat_container_bg",
                    "stat_bar_remains",
                    "stat_bar_neutral",
                    "human"};
        // Numbering starts at 1: the loop adds "menu_layer_1" to "menu_layer_16", which brings the
        // 14 names above to 30 image keys.
        for (int i = 1; i <= 16; ++i) k.images.push_back(fmt::format("menu_layer_{}", i));
        k.atlas = {"panel_active", "button_basic", "cursors", "combat_icons", "human"};
        k.animations = {"human"};
        k.fonts = {"default", "light"};
        return k;
    }();
    return keys;
}

// Tests only that a key is present, not that its asset has loaded, so check_loading_complete calls
// it after the load check has passed.
std::vector<std::string> missing_required_keys(const AssetHandles& handles) {
    std::vector<std::string> out;
    const RequiredKeys& keys = required_keys();
    // A generic lambda, because each map holds a different handle type. A key wanted in several
    // maps is reported once for each map that lacks it: "human" can give an image, an atlas and an
    // animation line.
    auto check = [&](const auto& map, const std::vector<std::string>& wanted, std::string_view kind) {
        for (const auto& key : wanted)
            if (!map.contains(key)) out.push_back(fmt::format("Missing required {} asset: {}", kind, key));
    };
    check(handles.images, keys.images, "image");
    check(handles.atlas, keys.atlas, "atlas");
    check(handles.animations, keys.animations, "animation");
    check(handles.fonts, keys.fonts, "font");
    return out;
}

void check_loading_complete(Res<AssetHandles> handles, Res<AssetServer> server,
                            ResMut<engine::app::NextState<GameState>> next, ResMut<LoadErrors> errors) {
    auto check = handles->check_load_state(*server);
    // Must come before the `loaded` test, as a failed check may still have `loaded` set.
    if (check.failed) {
        errors->lines = {std::move(check.error)};
        next->set(GameState::FullError);
        return;
    }
    // Not an error: the state stays Loading and the check is repeated on the next run. Testing for
    // missing keys before this point would report images whose manifest has not arrived yet.
    if (!check.loaded) return;
    // Screens fetch these keys with the stopping accessors; a content error must end in the
    // error screen, not in a stop at the first menu frame.
    auto missing = missing_required_keys(*handles);
    if (!missing.empty()) {
        for (const auto& line : missing) engine::log::error(TARGET, "{}", line);
        errors->lines = std::move(missing);
        next->set(GameState::FullError);
        return;
    }
    next->set(GameState::MainMenu);
}

void plugin(engine::app::App& app) {
    using engine::app::in_state;
    using engine::app::OnEnter;
    using engine::app::SystemConfigs;
    using engine::app::Update;
    // The registry starts empty, so a stopping accessor called before the Preload entry systems
    // have run ends the program.
    app.insert_resource(AssetHandles{});
    app.init_resource<LoadErrors>();
    app.add_systems(OnEnter(GameState::Preload), preload_manifest_assets);
    app.add_systems(OnEnter(GameState::Preload), asset_registration);
    app.add_systems(Update, SystemConfigs(preload_splash).run_if(in_state(GameState::Preload)));
    // In the frame a manifest arrives, its listed files are requested by the delegations; the
    // check must see those requests, or it finds every map loaded too early.
    app.add_systems(Update, SystemConfigs(check_loading_complete)
                                .run_if(in_state(GameState::Loading))
                                .after(manifest::delegate_manifest_loading)
                                .after(entity_manifest::delegate_entity_loading));
}

} // namespace duskmere::assets::setup
