#pragma once
// A headless app with the world and spawning plugins, sprite keys registered in code, and level
// projects either loaded from the embedded set or built from text.
#include "../assets/support.hpp"
#include "engine/anim/anim.hpp"
#include "engine/asset/image.hpp"
#include "engine/asset/texture_atlas_layout.hpp"
#include "engine/ldtk/plugin.hpp"
#include "engine/log/log.hpp"
#include "libs/gridcore/tile_size.hpp"
#include "src/spawning/plugin_group.hpp"
#include "src/world/definitions.hpp"
#include "src/world/plugin.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <optional>
#include <set>

#include <string>
#include <vector>

namespace world_test {

using engine::app::App;
using duskmere::system::state::GameState;

inline void register_sprite_set(App& app, const std::string& key) {
    auto& world = app.world();
    auto image = world.resource_mut<engine::asset::Assets<engine::asset::Image>>().add(
        engine::asset::Image::filled(32, 8, {255, 255, 255, 255}));
    auto layout = world.resource_mut<engine::asset::Assets<engine::asset::TextureAtlasLayout>>().add(
        engine::asset::TextureAtlasLayout::from_grid(engine::math::UVec2{8, 8}, 4, 1));
    engine::anim::AnimationSet set;
    set.animations["idle"] = engine::anim::FrameList{{0, 1}, 0.2f};
    set.animations["walk"] = engine::anim::FrameList{{2, 3}, 0.1f};
    auto anims = world.resource_mut<engine::asset::Assets<engine::anim::AnimationSet>>().add(std::move(set));
    auto& handles = world.resource_mut<duskmere::assets::AssetHandles>();
    handles.images.insert_or_assign(key, image);
    handles.atlas.insert_or_assign(key, layout);
    handles.animations.insert_or_assign(key, anims);
}

inline void register_image(App& app, const std::string& key) {
    auto image = app.world().resource_mut<engine::asset::Assets<engine::asset::Image>>().add(
        engine::asset::Image::filled(8, 8, {255, 255, 255, 255}));
    app.world().resource_mut<duskmere::assets::AssetHandles>().images.insert_or_assign(key, image);
}

// Everything the shipped templates, the player and the shipped tilesets draw.
inline void register_game_sprites(App& app) {
    for (const char* key : {"human", "beholder", "trollest", "swamp_orc_hunter", "swamp_orc_blade", "orc_shaman",
                            "wolf", "diablo", "flame", "alchemist", "structures_interior", "structures_exterior",
                            "duskmere_lands"})
        register_sprite_set(app, key);
    register_image(app, "test_chest");
}

inline App make_world_app(const assets_test::TempDir& dir) {
    norrick_gridcore::TILE_SIZE = 8;
    App app = assets_test::make_app(dir.path(), false);
    app.init_resource<duskmere::assets::AssetHandles>();
    app.add_plugins(engine::anim::AnimationAssetPlugin{}, engine::ldtk::LdtkPlugin{},
                    duskmere::spawning::SpawningPluginGroup{}, duskmere::world::plugin);
    return app;
}

// Adds a project read from `text` to the store, as if it had loaded: a tileset whose picture's
// name has an image registered draws with that image and its own layout, as the loader gives it.
inline void add_project(App& app, const std::string& text) {
    auto project = engine::ldtk::parse_project(text, *engine::asset::AssetPath::parse("maps/test.ldtk"));
    ASSERT_TRUE(project) << project.error();
    const auto& images = app.world().resource<duskmere::assets::AssetHandles>().images;
    for (auto& tileset : project->tilesets)
        if (auto image = images.find(tileset.name); image != images.end()) {
            tileset.image = image->second;
            tileset.layout = app.world().resource_mut<engine::asset::Assets<engine::asset::TextureAtlasLayout>>().add(
                tileset.atlas_layout());
        }
    auto handle = app.world().resource_mut<engine::asset::Assets<engine::ldtk::LdtkProject>>().add(std::move(*project));
    app.world().resource_mut<duskmere::assets::AssetHandles>().ldtk.insert_or_assign("test", handle);
}

inline GameState state_of(App& app) { return app.world().resource<engine::app::State<GameState>>().value; }

template <class... Filter>
std::size_t count(App& app) {
    std::size_t n = 0;
    for (auto e : engine::ecs::Query<engine::ecs::Entity, Filter...>(app.world(), 0, app.world().change_tick())) {
        (void)e;
        ++n;
    }
    return n;
}

template <class C, class... Filter>
std::vector<std::pair<engine::ecs::Entity, C>> all(App& app) {
    std::vector<std::pair<engine::ecs::Entity, C>> out;
    for (auto [e, c] :
         engine::ecs::Query<engine::ecs::Entity, const C&, Filter...>(app.world(), 0, app.world().change_tick()))
        out.emplace_back(e, c);
    return out;
}

// A small project: one tileset "lands" and levels given as JSON texts of {identifier, pxWid, pxHei,
// layerInstances}. `levels` is spliced into the "levels" array.
inline std::string project_with(const std::string& levels) {
    return R"({"jsonVersion": "1.5.3", "externalLevels": false, "worlds": [],
  "defs": {"layers": [{"uid": 1, "uiFilterTags": []}, {"uid": 2, "uiFilterTags": ["above"]}],
    "tilesets": [{"uid": 10, "identifier": "lands", "relPath": "../spritesheets/lands.png", "pxWid": 32, "pxHei": 8,
      "tileGridSize": 8, "customData": [{"tileId": 2, "data": "{\"animation\": {\"frames\": [2, 3], \"frame_secs\": 0.5}}"},
                                        {"tileId": 3, "data": "{\"animation\": {\"frames\": \"bad\"}}"}]}]},
  "levels": [)" + levels + "]}";
}

// An entity instance of a level; `fields` is the JSON of its fieldInstances array.
inline std::string entity(const std::string& identifier, const std::string& iid, int gx, int gy,
                          const std::string& fields = "[]", int w = 8, int h = 8) {
    return R"({"__identifier": ")" + identifier + R"(", "iid": ")" + iid + R"(", "__grid": [)" + std::to_string(gx) +
           ", " + std::to_string(gy) + R"(], "px": [)" + std::to_string(gx * 8) + ", " + std::to_string(gy * 8) +
           R"(], "width": )" + std::to_string(w) + R"(, "height": )" + std::to_string(h) +
           R"(, "fieldInstances": )" + fields + "}";
}

inline std::string field(const std::string& name, const std::string& json_value) {
    return R"({"__identifier": ")" + name + R"(", "__value": )" + json_value + "}";
}

// A level with an entity layer (its entities) over a tile layer, `w` x `h` cells.
inline std::string level(const std::string& identifier, int w, int h, const std::string& entities,
                         const std::string& tiles = "[]", bool above = false) {
    const std::string cells = R"("__cWid": )" + std::to_string(w) + R"(, "__cHei": )" + std::to_string(h) +
                              R"(, "__gridSize": 8)";
    return R"({"identifier": ")" + identifier + R"(", "iid": ")" + identifier + R"(", "pxWid": )" +
           std::to_string(w * 8) + R"(, "pxHei": )" + std::to_string(h * 8) + R"(, "layerInstances": [
      {"__identifier": "entities", "__type": "Entities", )" + cells +
           R"(, "__tilesetRelPath": null, "layerDefUid": 1, "intGridCsv": [], "gridTiles": [], "autoLayerTiles": [],
       "entityInstances": [)" + entities + R"(]},
      {"__identifier": "ground", "__type": "Tiles", )" + cells +
           R"(, "__tilesetRelPath": "../spritesheets/lands.png", "layerDefUid": )" + (above ? "2" : "1") +
           R"(, "intGridCsv": [], "gridTiles": )" + tiles + R"(, "autoLayerTiles": [], "entityInstances": []}]})";
}

// Steps frames, waiting for the asset workers in between.
inline void frames(App& app, int n) {
    for (int i = 0; i < n; ++i) assets_test::settle_and_update(app);
}

} // namespace world_test
