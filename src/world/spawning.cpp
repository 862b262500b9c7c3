#include "src/world/spawning.hpp"

#include "engine/anim/anim.hpp"
#include "engine/app/state.hpp"
#include "engine/json/read.hpp"
#include "engine/log/log.hpp"
#include "engine/picking/pickable.hpp"
#include "engine/render/sprite.hpp"
#include "libs/gridcore/components.hpp"
#include "libs/gridcore/tile_size.hpp"
#include "src/spawning/areas.hpp"
#include "src/spawning/spawnable.hpp"

#include <cmath>
#include <limits>
#include <unordered_map>

namespace duskmere::world::spawning {

using engine::ldtk::EntityInstance;
using engine::math::IVec2;
using norrick_gridcore::components::GridArea;

namespace {

constexpr const char* log_target = "duskmere::world::spawning";

std::int32_t saturate(std::int64_t v) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Truncates toward zero, saturating at the 32-bit limits; NaN gives 0.
std::int32_t float_to_i32(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

float tile_size() { return static_cast<float>(norrick_gridcore::TILE_SIZE.load()); }

// How far the editor draws a tile from its cell, in pixels: its place off the grid within the cell
// plus the layer's offset. Zero for the usual tile, so its centre stays the cell's centre exactly.
struct TileShift {
    float right = 0.0f;
    float down = 0.0f;
};

TileShift tile_shift(const engine::ldtk::Layer& layer, const engine::ldtk::Tile& tile) {
    const std::int64_t grid = layer.grid_size;
    const std::int64_t x = std::int64_t{tile.px.x} - std::int64_t{tile.cell.x} * grid + layer.px_offset.x;
    const std::int64_t y = std::int64_t{tile.px.y} - std::int64_t{tile.cell.y} * grid + layer.px_offset.y;
    return {static_cast<float>(x), static_cast<float>(y)};
}

// The depth steps a layer's tiles may climb above the layer's own depth: they stay below the next
// layer's, 0.01 up, and each step is a few float steps even at the depth of the layers above.
constexpr std::uint32_t max_stack_level = 99;
constexpr float stack_step = 0.01f / 128.0f;

// How high each tile of a layer sits in its stack: one above the highest earlier tile it may
// overlap, so that a later tile is drawn over an earlier one as in the editor. Tiles that do not
// overlap share a depth and cost no depth steps. Overlap is judged by squares of a tile's size:
// a tile touches at most four of them, and two tiles that overlap share one.
std::vector<std::uint32_t> stack_levels(const engine::ldtk::Layer& layer, std::int32_t tile_px) {
    const std::int64_t size = std::max(tile_px, 1);
    const auto square = [size](std::int64_t p) { return p >= 0 ? p / size : -((-p + size - 1) / size); };
    std::unordered_map<std::uint64_t, std::uint32_t> top; // square -> highest level drawn in it
    std::vector<std::uint32_t> levels;
    levels.reserve(layer.tiles.size());
    for (const auto& tile : layer.tiles) {
        const std::int64_t x0 = square(tile.px.x), x1 = square(std::int64_t{tile.px.x} + size - 1);
        const std::int64_t y0 = square(tile.px.y), y1 = square(std::int64_t{tile.px.y} + size - 1);
        const auto key = [](std::int64_t x, std::int64_t y) {
            return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) |
                   static_cast<std::uint32_t>(y);
        };
        std::uint32_t level = 0;
        for (std::int64_t y = y0; y <= y1; ++y)
            for (std::int64_t x = x0; x <= x1; ++x)
                if (auto it = top.find(key(x, y)); it != top.end())
                    level = std::max(level, std::min(it->second + 1, max_stack_level));
        for (std::int64_t y = y0; y <= y1; ++y)
            for (std::int64_t x = x0; x <= x1; ++x)
                top.insert_or_assign(key(x, y), level);
        levels.push_back(level);
    }
    return levels;
}

} // namespace

IVec2 entity_cell(const EntityInstance& entity) {
    if (entity.grid.size() != 2) return IVec2{0, 0};
    return IVec2{saturate(entity.grid[0]), saturate(entity.grid[1])};
}

std::optional<GridArea> transition_rect(const EntityInstance& entity, std::int32_t level_px_hei) {
    if (entity.px.size() < 2) return std::nullopt;
    const std::int64_t px = saturate(entity.px[0]);
    const std::int64_t py = saturate(entity.px[1]);
    const std::int64_t w = entity.width;
    const std::int64_t h = entity.height;
    const std::int32_t bottom = saturate(static_cast<std::int64_t>(level_px_hei) - (py + h));
    const float top = static_cast<float>(h) + static_cast<float>(bottom);
    const float left = static_cast<float>(px);
    const float right = static_cast<float>(w) + static_cast<float>(px);
    const float t = tile_size();
    const std::int32_t x0 = float_to_i32(std::min(left, right) / t);
    const std::int32_t x1 = float_to_i32(std::max(left, right) / t);
    const std::int32_t y0 = float_to_i32(std::min(static_cast<float>(bottom), top) / t);
    const std::int32_t y1 = float_to_i32(std::max(static_cast<float>(bottom), top) / t);
    return GridArea{std::min(x0, x1), std::min(y0, y1), saturate(std::abs(static_cast<std::int64_t>(x1) - x0)),
                    saturate(std::abs(static_cast<std::int64_t>(y1) - y0))};
}

void spawn_level(engine::ecs::Commands commands, engine::ldtk::MapQuery map,
                 engine::ecs::Res<engine::ldtk::ActiveLevel> active,
                 std::optional<engine::ecs::Res<definitions::TargetSpawn>> target_spawn,
                 engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<definitions::LevelRoot>> roots,
                 engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<definitions::LevelLinked>> linked,
                 engine::ecs::ResMut<groups::EntityGroups> groups) {
    using system::state::GameState;
    if (!active->dirty && !roots.is_empty()) return;

    for (auto root : roots) commands.entity(root).despawn();
    for (auto e : linked) commands.entity(e).despawn();
    groups->clear();

    const engine::ldtk::Level* level = map.level(active->identifier);
    if (!level) {
        engine::log::error(log_target, "Level '{}' not found in the level project", active->identifier);
        return;
    }

    // The root first, so that the tiles can name it as their parent; children keep spawn order.
    auto root = commands.spawn(engine::ecs::Name(fmt::format("Level [{}]", level->identifier)),
                               engine::app::DespawnOnExit<GameState>{GameState::InGame}, definitions::LevelRoot{},
                               engine::render::Visibility::Inherited, engine::ecs::Transform{});
    const float t = tile_size();
    for (const auto& layer : level->layers) {
        // The editor hides the layer; what it holds besides tiles is read from the level as usual.
        if (!layer.visible)
            continue;
        // By the layer's own tileset (its uid): several tilesets may cut up one picture differently.
        const engine::ldtk::Tileset* tileset = map.tileset_of(*level, layer);
        if (!tileset) continue;
        if (!tileset->image.is_strong() || !tileset->layout.is_strong()) {
            engine::log::error(log_target, "Tileset '{}' (uid {}) of layer '{}' has no image; the layer is skipped",
                               tileset->identifier, tileset->uid, layer.identifier);
            continue;
        }
        const float base = layer.has_tag("above") ? 350.0f : 50.0f;
        const float z = base + static_cast<float>(layer.order) / 100.0f;
        const std::vector<std::uint32_t> stack = stack_levels(layer, tileset->tile_grid_size);
        for (std::size_t i = 0; i < layer.tiles.size(); ++i) {
            const auto& tile = layer.tiles[i];
            const std::int64_t row = static_cast<std::int64_t>(layer.c_hei) - 1 - tile.cell.y;
            const TileShift shift = tile_shift(layer, tile);
            const float cx = static_cast<float>(tile.cell.x) * t + t * 0.5f + shift.right;
            const float cy = static_cast<float>(row) * t + t * 0.5f - shift.down;
            engine::render::Sprite sprite = engine::render::Sprite::from_atlas_image(
                tileset->image,
                engine::render::TextureAtlas{tileset->layout, static_cast<std::size_t>(std::max(tile.id, 0))});
            sprite.flip_x = tile.flip_x;
            sprite.flip_y = tile.flip_y;
            sprite.color = engine::render::Color::WHITE.with_alpha(tile.alpha * layer.opacity);
            const float tile_z = z + static_cast<float>(stack[i]) * stack_step;
            auto entity = commands.spawn(std::move(sprite), engine::ecs::Transform::from_xyz(cx, cy, tile_z),
                                         engine::picking::Pickable::IGNORE, engine::ecs::ChildOf{root.id()});
            const auto& data = tileset->custom(tile.id);
            if (const auto* animation = data.is_object() ? data.find("animation") : nullptr) {
                if (auto frames = engine::json::read<engine::anim::FrameList>(*animation))
                    entity.insert(std::move(*frames));
            }
        }
    }

    std::unordered_map<std::string, IVec2> locations;
    for (const auto& e : level->entities) {
        if (e.identifier != "location") continue;
        const auto& name = e.field("name");
        if (name.is_string()) locations.insert_or_assign(std::string(name.as_string()), entity_cell(e));
    }

    IVec2 start{0, 0};
    bool placed = false;
    if (target_spawn) {
        if (auto it = locations.find((*target_spawn)->value); it != locations.end()) {
            start = it->second;
            placed = true;
        }
    }
    if (!placed) {
        for (const auto& e : level->entities)
            if (e.identifier == "spawn_point") {
                start = entity_cell(e);
                break;
            }
    }
    duskmere::spawning::queue_spawn(commands, std::make_unique<duskmere::spawning::PlayerSpawn>(false, start));

    for (const auto& e : level->entities) {
        if (e.identifier != "transition") continue;
        auto rect = transition_rect(e, level->px_hei);
        if (!rect) {
            engine::log::warn(log_target, "Transition '{}' has no complete pixel position; skipped", e.iid);
            continue;
        }
        const auto& map_name = e.field("map_name");
        const auto& location = e.field("location");
        if (!map_name.is_string() || !location.is_string()) continue;
        using duskmere::spawning::areas::AreaEffect;
        using duskmere::spawning::areas::AreaTriggerEdge;
        commands.spawn(definitions::LevelLinked{}, *rect,
                       AreaEffect{gameplay::explore_mode::transition::MapTransition{std::string(map_name.as_string()),
                                                                                    std::string(location.as_string())}},
                       AreaTriggerEdge::Enter);
    }

    for (const auto& e : level->entities) {
        if (e.identifier != "spawn_template") continue;
        const auto& name = e.field("name");
        if (!name.is_string()) continue;
        duskmere::spawning::queue_spawn(commands, std::make_unique<duskmere::spawning::TemplateSpawn>(
                                                      std::string(name.as_string()), e.iid, false, entity_cell(e)));
    }

    for (const auto& e : level->entities) {
        if (e.identifier != "entity_group") continue;
        const auto& list = e.field("entities");
        if (!list.is_array()) continue;
        std::vector<std::string> members;
        bool readable = true;
        for (const auto& item : list.items()) {
            const auto* iid = item.is_object() ? item.find("entityIid") : nullptr;
            if (!iid || !iid->is_string()) {
                readable = false;
                break;
            }
            members.emplace_back(iid->as_string());
        }
        if (!readable) continue;
        for (const auto& member : members) groups->link(member, e.iid);
    }
}

} // namespace duskmere::world::spawning
