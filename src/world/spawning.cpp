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

#include <algorithm>
#include <bit>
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

// A tile's place off the editor's grid within its cell, in pixels right and down: zero for the
// usual tile.
std::pair<std::int64_t, std::int64_t> off_grid(const engine::ldtk::Layer& layer,
                                               const engine::ldtk::Tile& tile) {
    const std::int64_t grid = layer.grid_size;
    return {std::int64_t{tile.px.x} - std::int64_t{tile.cell.x} * grid,
            std::int64_t{tile.px.y} - std::int64_t{tile.cell.y} * grid};
}

// How far the editor draws a tile from its cell, in pixels: its place off the grid within the cell
// plus the layer's offset. Zero for the usual tile, so its centre stays the cell's centre exactly.
struct TileShift {
    float right = 0.0f;
    float down = 0.0f;
};

TileShift tile_shift(const engine::ldtk::Layer& layer, const engine::ldtk::Tile& tile) {
    const auto [x, y] = off_grid(layer, tile);
    return {static_cast<float>(x + layer.px_offset.x), static_cast<float>(y + layer.px_offset.y)};
}

std::int64_t floor_div(std::int64_t p, std::int64_t d) {
    const std::int64_t q = p / d;
    return (p % d != 0 && p < 0) ? q - 1 : q;
}

// The floats from z up to next_z (not counting it): how many stack levels a layer at depth z can
// keep apart below the next layer. Positive floats order as their bits do. About 2,600 for a band
// of 0.01 at depth 50 and 320 at depth 350.
std::uint64_t depth_room(float z, float next_z) {
    if (!(z > 0.0f) || !(next_z > z) || !std::isfinite(next_z))
        return 0;
    return std::bit_cast<std::uint32_t>(next_z) - std::bit_cast<std::uint32_t>(z);
}

} // namespace

std::vector<std::uint32_t> stack_levels(const engine::ldtk::Layer& layer, std::int32_t tile_px,
                                        std::uint32_t cell_size) {
    // Where each tile is drawn relative to the layer, rows counted down: its cell on the game's grid
    // plus its place off the editor's grid. The layer's offset and the half-cell centring are the
    // same for all its tiles and left out. 32-bit cells and sizes keep this inside 64 bits.
    const std::int64_t t = std::min<std::uint32_t>(cell_size, std::numeric_limits<std::int32_t>::max());
    // Every tile of a layer is drawn as a square of its tileset's tile size; two overlap when their
    // places differ by less than that on both axes (touching edges do not overlap).
    const std::int64_t size = std::max(tile_px, 1);
    struct Placed {
        std::int64_t x, y;
        std::uint32_t level;
    };
    // Tiles by the square of the tile size their place falls in. Two tiles of one square overlap,
    // so each square's list climbs strictly: the last tile of a list that overlaps a new one is the
    // highest it overlaps there. A tile on the place of an earlier one of its square hides it for
    // every later tile, so a list keeps one tile per place and a tile looks at most at nine lists
    // of at most size^2 tiles (one or two in the editor's stacks).
    struct SquareHash {
        std::size_t operator()(const std::pair<std::int64_t, std::int64_t>& k) const noexcept {
            return std::hash<std::int64_t>{}(k.first * 0x9E3779B97F4A7C15ull ^ k.second);
        }
    };
    std::unordered_map<std::pair<std::int64_t, std::int64_t>, std::vector<Placed>, SquareHash> squares;
    // A neighbouring square can hold an overlapping tile only on the sides a place is off its own
    // square's corner.
    const auto reach = [size](std::int64_t offset, int side) {
        return side == 0 || (side < 0 ? offset < size - 1 : offset > 0);
    };
    std::vector<std::uint32_t> levels;
    levels.reserve(layer.tiles.size());
    for (const auto& tile : layer.tiles) {
        const auto [off_x, off_y] = off_grid(layer, tile);
        const Placed here{std::int64_t{tile.cell.x} * t + off_x, std::int64_t{tile.cell.y} * t + off_y, 0};
        const std::int64_t sx = floor_div(here.x, size), sy = floor_div(here.y, size);
        std::uint32_t level = 0;
        for (int dy = -1; dy <= 1; ++dy) {
            if (!reach(here.y - sy * size, dy))
                continue;
            for (int dx = -1; dx <= 1; ++dx) {
                if (!reach(here.x - sx * size, dx))
                    continue;
                const auto it = squares.find({sx + dx, sy + dy});
                if (it == squares.end())
                    continue;
                // Going back a list only falls: past the level found so far nothing can raise it.
                for (auto p = it->second.rbegin(); p != it->second.rend() && p->level >= level; ++p)
                    if (std::abs(p->x - here.x) < size && std::abs(p->y - here.y) < size) {
                        // A level counts earlier tiles, so it stays far below the limit.
                        level = p->level + 1;
                        break;
                    }
            }
        }
        auto& list = squares[{sx, sy}];
        std::erase_if(list, [&](const Placed& p) { return p.x == here.x && p.y == here.y; });
        list.push_back(Placed{here.x, here.y, level});
        levels.push_back(level);
    }
    return levels;
}

float stack_depth(float z, float next_z, std::uint32_t level, std::uint64_t level_count) {
    const std::uint64_t room = depth_room(z, next_z);
    if (room <= 1 || level_count <= 1)
        return z;
    const std::uint64_t step = level_count <= room ? std::uint64_t{level} * room / level_count
                                                   : std::min<std::uint64_t>(level, room - 1);
    return std::bit_cast<float>(static_cast<std::uint32_t>(std::bit_cast<std::uint32_t>(z) + step));
}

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
        const float next_z = base + static_cast<float>(std::uint64_t{layer.order} + 1) / 100.0f;
        const std::vector<std::uint32_t> stack =
            stack_levels(layer, tileset->tile_grid_size, norrick_gridcore::TILE_SIZE.load());
        const std::uint64_t levels = stack.empty() ? 0 : std::uint64_t{*std::ranges::max_element(stack)} + 1;
        if (levels > depth_room(z, next_z))
            engine::log::warn(
                log_target,
                "Layer '{}' of level '{}' stacks tiles {} deep; {} depths lie below the next layer, "
                "so the top ones share one",
                layer.identifier, level->identifier, levels, depth_room(z, next_z));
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
            const float tile_z = stack_depth(z, next_z, stack[i], levels);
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
        // Scoped like the root: the next spawn clears them on a rebuild in play, the scope when play ends.
        commands.spawn(definitions::LevelLinked{}, engine::app::DespawnOnExit<GameState>{GameState::InGame},
                       *rect,
                       AreaEffect{gameplay::explore_mode::transition::MapTransition{
                           std::string(map_name.as_string()), std::string(location.as_string())}},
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
