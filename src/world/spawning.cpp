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
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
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

// Sorts `items` by `key`, keeping the order of items with equal keys: one counting pass for each
// byte in which the keys differ, so keys of any size cost at most eight passes.
template <class Key> void sort_by_bytes(std::vector<std::uint32_t>& items, Key key) {
    std::uint64_t some = 0, every = ~std::uint64_t{0};
    for (std::uint32_t i : items) {
        some |= key(i);
        every &= key(i);
    }
    std::vector<std::uint32_t> sorted(items.size());
    for (int shift = 0; shift < 64; shift += 8) {
        if ((((some ^ every) >> shift) & 0xFF) == 0)
            continue;
        std::array<std::uint32_t, 257> start{};
        for (std::uint32_t i : items)
            ++start[((key(i) >> shift) & 0xFF) + 1];
        for (std::size_t b = 1; b < start.size(); ++b)
            start[b] += start[b - 1];
        for (std::uint32_t i : items)
            sorted[start[(key(i) >> shift) & 0xFF]++] = i;
        items.swap(sorted);
    }
}

// Signed values as unsigned ones in the same order.
std::uint64_t ordered_bits(std::int64_t v) {
    return static_cast<std::uint64_t>(v) ^ (std::uint64_t{1} << 63);
}

constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();

// Where a tile lies: its square of the tile size, and its offset within that square.
struct Place {
    std::int64_t sx, sy, ox, oy;
};

// A layer's tiles square by square, squares in order of row and then column, each square's tiles
// in file order.
struct Squares {
    struct Square {
        std::int64_t sx, sy;
        std::uint32_t first, end; // in `order`
        std::int64_t min_ox, max_ox, min_oy, max_oy;
    };
    std::vector<Square> list;
    std::vector<std::uint32_t> order;
    // Per tile: its square, and its rank among that square's tiles.
    std::vector<std::uint32_t> square_of, rank;

    explicit Squares(const std::vector<Place>& places)
        : order(places.size()), square_of(places.size()), rank(places.size()) {
        for (std::uint32_t i = 0; i < order.size(); ++i)
            order[i] = i;
        sort_by_bytes(order, [&](std::uint32_t i) { return ordered_bits(places[i].sx); });
        sort_by_bytes(order, [&](std::uint32_t i) { return ordered_bits(places[i].sy); });
        for (std::uint32_t k = 0; k < order.size(); ++k) {
            const Place& p = places[order[k]];
            if (list.empty() || list.back().sx != p.sx || list.back().sy != p.sy)
                list.push_back(Square{p.sx, p.sy, k, k, p.ox, p.ox, p.oy, p.oy});
            Square& s = list.back();
            s.end = k + 1;
            s.min_ox = std::min(s.min_ox, p.ox);
            s.max_ox = std::max(s.max_ox, p.ox);
            s.min_oy = std::min(s.min_oy, p.oy);
            s.max_oy = std::max(s.max_oy, p.oy);
            square_of[order[k]] = static_cast<std::uint32_t>(list.size() - 1);
            rank[order[k]] = k - s.first;
        }
    }

    std::span<const std::uint32_t> tiles(std::size_t square) const {
        return std::span(order).subspan(list[square].first, list[square].end - list[square].first);
    }
};

// The slot of the square dx, dy away among the eight around a square.
std::size_t neighbour(int dx, int dy) {
    const int k = (dy + 1) * 3 + (dx + 1);
    return static_cast<std::size_t>(k > 4 ? k - 1 : k);
}

// The eight squares around each square (none where a square holds no tile), found by walking each
// row alongside the next.
std::vector<std::array<std::uint32_t, 8>> squares_around(const std::vector<Squares::Square>& squares) {
    std::vector<std::array<std::uint32_t, 8>> around(squares.size());
    for (auto& a : around)
        a.fill(none);
    const auto link = [&](std::size_t q, std::size_t c, int dx, int dy) {
        around[q][neighbour(dx, dy)] = static_cast<std::uint32_t>(c);
        around[c][neighbour(-dx, -dy)] = static_cast<std::uint32_t>(q);
    };
    std::size_t below = 0; // the first square of the row after the current one
    for (std::size_t row = 0; row < squares.size(); row = below) {
        below = row;
        while (below < squares.size() && squares[below].sy == squares[row].sy)
            ++below;
        for (std::size_t q = row; q + 1 < below; ++q)
            if (squares[q + 1].sx == squares[q].sx + 1)
                link(q, q + 1, 1, 0);
        if (below == squares.size() || squares[below].sy != squares[row].sy + 1)
            continue;
        for (std::size_t q = row, c = below; q < below; ++q) {
            while (c < squares.size() && squares[c].sy == squares[below].sy &&
                   squares[c].sx < squares[q].sx - 1)
                ++c;
            for (std::size_t d = c; d < squares.size() && squares[d].sy == squares[below].sy &&
                                    squares[d].sx <= squares[q].sx + 1;
                 ++d)
                link(q, d, static_cast<int>(squares[d].sx - squares[q].sx), 1);
        }
    }
    return around;
}

// One side of a line across a square: offsets past `at` (`past`) or short of it. The default takes
// every offset.
struct Side {
    bool past = true;
    std::int64_t at = -1;

    bool holds(std::int64_t lowest, std::int64_t highest) const { return past ? highest > at : lowest < at; }
};

// For each square, its tiles in file order, each holding its offset down once it is put in: finds
// the last of a square's tiles before a given one whose offset lies on one side of a line, in time
// logarithmic in the square's tiles. The squares' trees share one array.
class OffsetTrees {
  public:
    explicit OffsetTrees(const Squares& squares) {
        std::size_t nodes = 0;
        for (const auto& s : squares.list) {
            base_.push_back(nodes);
            leaves_.push_back(std::bit_ceil(std::size_t{s.end - s.first}));
            nodes += 2 * leaves_.back();
        }
        nodes_.resize(nodes);
        clear();
    }

    void clear() { std::ranges::fill(nodes_, Node{}); }

    void put(std::size_t square, std::size_t rank, std::int32_t offset) {
        Node* tree = nodes_.data() + base_[square];
        for (std::size_t node = rank + leaves_[square]; node > 0; node /= 2) {
            tree[node].lowest = std::min(tree[node].lowest, offset);
            tree[node].highest = std::max(tree[node].highest, offset);
        }
    }

    // The last of the square's tiles (`tiles`, in file order) before tile `before` that holds an
    // offset on `side`.
    std::optional<std::uint32_t> last(std::size_t square, std::span<const std::uint32_t> tiles,
                                      std::uint32_t before, Side side) const {
        return last(nodes_.data() + base_[square], tiles, 1, 0, leaves_[square], before, side);
    }

  private:
    // Offsets within a square are below the tile size, a 32-bit value.
    struct Node {
        std::int32_t lowest = std::numeric_limits<std::int32_t>::max();
        std::int32_t highest = std::numeric_limits<std::int32_t>::min();
    };

    static std::optional<std::uint32_t> last(const Node* tree, std::span<const std::uint32_t> tiles,
                                             std::size_t node, std::size_t from, std::size_t to,
                                             std::uint32_t before, Side side) {
        if (from >= tiles.size() || tiles[from] >= before ||
            !side.holds(tree[node].lowest, tree[node].highest))
            return std::nullopt;
        if (to - from == 1)
            return tiles[from];
        const std::size_t mid = from + (to - from) / 2;
        if (auto found = last(tree, tiles, 2 * node + 1, mid, to, before, side))
            return found;
        return last(tree, tiles, 2 * node, from, mid, before, side);
    }

    std::vector<std::size_t> base_, leaves_;
    std::vector<Node> nodes_;
};

// For each tile and each of the eight squares around its own, the last earlier tile there that it
// overlaps (none where there is none): a tile there overlaps it when its offset lies past the
// tile's on each axis it is off by. Sweeps across the offsets keep the trees holding just the
// tiles past a tile's offset across (or short of it, or all of them); the trees tell the last of
// a square's tiles on the tile's side down.
std::vector<std::uint32_t> overlapped_around(const std::vector<Place>& places, const Squares& squares,
                                             bool across, bool down) {
    const auto around = squares_around(squares.list);
    // Tiles of a square with none around are neither looked for nor look around.
    std::vector<char> lonely(around.size());
    std::ranges::transform(around, lonely.begin(),
                           [](const auto& a) { return std::ranges::count(a, none) == 8; });
    const auto alone = [&](std::uint32_t i) { return lonely[squares.square_of[i]] != 0; };
    std::vector<std::uint32_t> over;
    if (std::ranges::all_of(lonely, [](char l) { return l != 0; }))
        return over;
    over.assign(8 * places.size(), none);
    OffsetTrees trees(squares);
    const auto look = [&](std::uint32_t i, int dx, int dy) {
        const Place& p = places[i];
        const std::uint32_t q = around[squares.square_of[i]][neighbour(dx, dy)];
        if (q == none)
            return;
        const Side side_x = dx == 0 ? Side{} : Side{dx < 0, p.ox};
        const Side side_y = dy == 0 ? Side{} : Side{dy < 0, p.oy};
        const auto& s = squares.list[q];
        if (!side_x.holds(s.min_ox, s.max_ox) || !side_y.holds(s.min_oy, s.max_oy))
            return;
        if (auto found = trees.last(q, squares.tiles(q), i, side_y))
            over[8 * std::size_t{i} + neighbour(dx, dy)] = *found;
    };
    const auto put = [&](std::uint32_t i) {
        if (!alone(i))
            trees.put(squares.square_of[i], squares.rank[i], static_cast<std::int32_t>(places[i].oy));
    };
    std::vector<std::uint32_t> by_x(squares.order);
    sort_by_bytes(by_x, [&](std::uint32_t i) { return static_cast<std::uint64_t>(places[i].ox); });
    // The squares to one side, dx: the tiles of one offset across look before they are put in, so
    // the trees hold those strictly past it.
    const auto sweep = [&](auto first, auto last, int dx) {
        trees.clear();
        while (first != last) {
            auto next = first;
            while (next != last && places[*next].ox == places[*first].ox)
                ++next;
            for (auto it = first; it != next; ++it)
                if (!alone(*it))
                    for (int dy = -1; dy <= 1; ++dy)
                        if (dy == 0 || down)
                            look(*it, dx, dy);
            for (; first != next; ++first)
                put(*first);
        }
    };
    if (across)
        sweep(by_x.rbegin(), by_x.rend(), -1);
    else
        std::ranges::for_each(by_x, put);
    // Every tile is in the trees now: the squares above and below.
    if (down)
        for (std::uint32_t i = 0; i < places.size(); ++i)
            if (!alone(i)) {
                look(i, 0, -1);
                look(i, 0, 1);
            }
    if (across)
        sweep(by_x.begin(), by_x.end(), 1);
    return over;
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
    const std::size_t n = layer.tiles.size();
    if (n == 0)
        return {};
    std::vector<Place> places(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto& tile = layer.tiles[i];
        const auto [off_x, off_y] = off_grid(layer, tile);
        const std::int64_t x = std::int64_t{tile.cell.x} * t + off_x,
                           y = std::int64_t{tile.cell.y} * t + off_y;
        const std::int64_t sx = floor_div(x, size), sy = floor_div(y, size);
        places[i] = Place{sx, sy, x - sx * size, y - sy * size};
    }
    // Tiles of one square all overlap, so each climbs over the one before it there.
    const Squares squares(places);
    // Tiles of neighbouring squares overlap only where offsets differ: on the editor's grid, where
    // every tile lies at one offset in its square, each climbs over its own square's alone.
    const auto spread = [&](std::int64_t Place::*offset) {
        return std::ranges::any_of(places, [&](const Place& p) { return p.*offset != places[0].*offset; });
    };
    const bool across = spread(&Place::ox), down = spread(&Place::oy);
    const std::vector<std::uint32_t> over =
        across || down ? overlapped_around(places, squares, across, down) : std::vector<std::uint32_t>{};
    std::vector<std::uint32_t> levels(n, 0);
    for (std::uint32_t i = 0; i < n; ++i) {
        // A level counts earlier tiles, so it stays far below the limit.
        const std::uint32_t rank = squares.rank[i];
        std::uint32_t level = rank == 0 ? 0 : levels[squares.tiles(squares.square_of[i])[rank - 1]] + 1;
        if (!over.empty())
            for (std::size_t k = 0; k < 8; ++k)
                if (const std::uint32_t j = over[8 * std::size_t{i} + k]; j != none)
                    level = std::max(level, levels[j] + 1);
        levels[i] = level;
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
        // Cells are placed the game's tile size apart whatever the layer's grid, so a layer on
        // another grid does not come out as the editor shows it.
        if (const std::uint32_t game_grid = norrick_gridcore::TILE_SIZE.load();
            std::int64_t{layer.grid_size} != std::int64_t{game_grid})
            engine::log::warn(
                log_target,
                "Layer '{}' of level '{}' lies on a {}-pixel grid; the game places its cells {} "
                "pixels apart, not as the editor shows them",
                layer.identifier, level->identifier, layer.grid_size, game_grid);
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
