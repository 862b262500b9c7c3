/*
 * Turns the text of an LDtk project into an LdtkProject, checking it on the way and refusing it
 * with a message that carries line and column where known. Layer definitions and tilesets are read
 * before levels, because layers resolve both by uid. The first refusal ends the whole parse. Field
 * values and custom tile data are not copied but stay pointers into the parsed JSON, which the
 * project keeps alive through `documents`. The lookups at the end go through indexes of positions,
 * so levels and tilesets must keep their order once read.
 */
#include "engine/ldtk/project.hpp"

#include "engine/json/batch.hpp"
#include "engine/json/error.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <span>
#include <tuple>

namespace engine::ldtk {

namespace {

using json::Value;

std::string at(const Value& where, std::string_view message) {
    if (where.line() == 0) return std::string(message);
    return fmt::format("{} at line {} column {}", message, where.line(), where.column());
}

template <class T>
using Got = std::expected<T, std::string>;

// On success the pointer is never null, which is why callers dereference the result twice without
// a check. The value it points at may still be a JSON null, and it lives only as long as the
// document.
Got<const Value*> member(const Value& object, std::string_view key) {
    if (!object.is_object()) return std::unexpected(at(object, fmt::format("expected an object holding `{}`", key)));
    const Value* v = object.find(key);
    if (!v) return std::unexpected(at(object, fmt::format("missing field `{}`", key)));
    return v;
}

// Non-negative tokens arrive as UInt and negative ones as Int, so both kinds are accepted. A UInt
// above the signed maximum is refused instead of wrapping to a negative number, and 3.0 is refused
// because it is a Float token.
Got<std::int64_t> as_i64(const Value& v, std::string_view what) {
    if (v.type() == json::Type::Int) return v.as_int();
    if (v.type() == json::Type::UInt && v.as_uint() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return static_cast<std::int64_t>(v.as_uint());
    return std::unexpected(at(v, fmt::format("`{}` must be an integer", what)));
}

// Reading through 64 bits first gives the two failures separate messages: 3000000000 is "out of
// range", 1.5 "must be an integer".
Got<std::int32_t> as_i32(const Value& v, std::string_view what) {
    auto i = as_i64(v, what);
    if (!i) return std::unexpected(i.error());
    if (*i < std::numeric_limits<std::int32_t>::min() || *i > std::numeric_limits<std::int32_t>::max())
        return std::unexpected(at(v, fmt::format("`{}` is out of range", what)));
    return static_cast<std::int32_t>(*i);
}

// An optional integer member: `fallback` when the object lacks it.
Got<std::int32_t> optional_int_field(const Value& object, std::string_view key, std::int32_t fallback) {
    // The fallback covers absence only: a member that is present but null or fractional is refused
    // by as_i32.
    const Value* v = object.is_object() ? object.find(key) : nullptr;
    if (!v)
        return fallback;
    return as_i32(*v, key);
}

Got<std::int32_t> int_field(const Value& object, std::string_view key) {
    auto v = member(object, key);
    if (!v) return std::unexpected(v.error());
    return as_i32(**v, key);
}

// Returns an owned copy, so the result does not depend on the document's lifetime.
Got<std::string> string_field(const Value& object, std::string_view key) {
    auto v = member(object, key);
    if (!v) return std::unexpected(v.error());
    if (!(*v)->is_string()) return std::unexpected(at(**v, fmt::format("`{}` must be a string", key)));
    return std::string((*v)->as_string());
}

// A string or null.
Got<std::optional<std::string>> nullable_string_field(const Value& object, std::string_view key) {
    // The key itself is still required; only an explicit null gives the empty optional.
    auto v = member(object, key);
    if (!v) return std::unexpected(v.error());
    if ((*v)->is_null()) return std::optional<std::string>{};
    if (!(*v)->is_string()) return std::unexpected(at(**v, fmt::format("`{}` must be a string or null", key)));
    return std::optional<std::string>(std::string((*v)->as_string()));
}

// The span views the document's own array, so nothing is copied and it must not outlive the
// document.
Got<std::span<const Value>> array_field(const Value& object, std::string_view key) {
    auto v = member(object, key);
    if (!v) return std::unexpected(v.error());
    if (!(*v)->is_array()) return std::unexpected(at(**v, fmt::format("`{}` must be an array", key)));
    return (*v)->items();
}

// One bad element refuses the whole list; the message names the list's key but points at the
// element.
Got<std::vector<std::int64_t>> int_list(const Value& object, std::string_view key) {
    auto items = array_field(object, key);
    if (!items) return std::unexpected(items.error());
    std::vector<std::int64_t> out;
    out.reserve(items->size());
    for (const Value& item : *items) {
        auto i = as_i64(item, key);
        if (!i) return std::unexpected(i.error());
        out.push_back(*i);
    }
    return out;
}

// "../spritesheets/duskmere_lands.png" -> "duskmere_lands".
std::string stem_of(std::string_view path) {
    auto slash = path.find_last_of("/\\");
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    auto dot = path.rfind('.');
    // Only the last extension goes, so "a.b.png" gives "a.b". A dot in first place is no
    // extension: ".png" stays whole instead of becoming an empty name.
    if (dot != std::string_view::npos && dot != 0) path = path.substr(0, dot);
    return std::string(path);
}

Got<LayerType> layer_type(const Value& object) {
    auto type = string_field(object, "__type");
    if (!type) return std::unexpected(type.error());
    if (*type == "IntGrid") return LayerType::IntGrid;
    if (*type == "Entities") return LayerType::Entities;
    if (*type == "Tiles") return LayerType::Tiles;
    if (*type == "AutoLayer") return LayerType::AutoLayer;
    // string_field has already found `__type`, so this second find cannot return null.
    return std::unexpected(at(*object.find("__type"), fmt::format("unknown layer type \"{}\"", *type)));
}

// The part of a layer definition that its layers take over: the tags, and the offset that is added
// when a layer does not state its total offset.
struct LayerDef {
    std::vector<std::string> tags;
    math::IVec2 px_offset;
};

// Clamps to the 32-bit limits, so a far-off pixel position sticks at the edge instead of wrapping
// round to the other side.
std::int32_t saturate(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// Rounded down, as the editor places a tile left of or above the origin in the cell before it.
std::int64_t floor_div(std::int64_t p, std::int64_t grid) {
    // C++ division rounds toward zero, so a negative position with a remainder needs one less:
    // with a grid of 16, -1 gives 0 and is corrected to -1, while -16 divides evenly and stays -1.
    // `grid` must be positive; read_level checks that before any tile is read.
    const std::int64_t q = p / grid;
    return (p % grid != 0 && p < 0) ? q - 1 : q;
}

// An optional number between 0 and 1 ("a" of a tile, "__opacity" of a layer); 1 when absent.
Got<float> opacity_field(const Value& object, std::string_view key, std::string_view owner) {
    const Value* v = object.find(key);
    if (!v)
        return 1.0f;
    if (!v->is_number())
        return std::unexpected(at(*v, fmt::format("{} `{}` must be a number", owner, key)));
    const double opacity = v->as_double();
    // Written as a negated range so that NaN, which fails both comparisons, would be refused too.
    if (!(opacity >= 0.0 && opacity <= 1.0))
        return std::unexpected(at(*v, fmt::format("{} `{}` must lie between 0 and 1", owner, key)));
    return static_cast<float>(opacity);
}

// A tile's flip bits ("f") and opacity ("a"), each optional: hand-written projects may leave them out.
std::expected<void, std::string> read_tile_look(const Value& tile, Tile& out) {
    if (const Value* f = tile.find("f")) {
        auto bits = as_i64(*f, "f");
        if (!bits)
            return std::unexpected(bits.error());
        // Two bits are in use: 1 flips x, 2 flips y, 3 flips both. Without `f` the tile keeps its
        // default flips.
        if (*bits < 0 || *bits > 3)
            return std::unexpected(at(*f, "a tile's `f` must be 0, 1, 2 or 3"));
        out.flip_x = (*bits & 1) != 0;
        out.flip_y = (*bits & 2) != 0;
    }
    auto alpha = opacity_field(tile, "a", "a tile's");
    if (!alpha)
        return std::unexpected(alpha.error());
    out.alpha = *alpha;
    return {};
}

// Appends to `out` without clearing it, because read_level gathers two lists into the same vector.
// `grid_size` must be positive, as each pixel position is divided by it.
std::expected<void, std::string> read_tiles(const Value& layer, std::string_view key, std::int32_t grid_size,
                                            std::vector<Tile>& out) {
    auto items = array_field(layer, key);
    if (!items) return std::unexpected(items.error());
    for (const Value& tile : *items) {
        auto px = int_list(tile, "px");
        if (!px) return std::unexpected(px.error());
        if (px->size() != 2) return std::unexpected(at(tile, "a tile's `px` must hold two integers"));
        auto t = int_field(tile, "t");
        if (!t) return std::unexpected(t.error());
        // The division happens in 64 bits and only its result is clamped; clamping first would
        // move far-off tiles into the wrong cell. With a grid of 16, pixel 24 falls in cell 1 and
        // pixel -8 in cell -1.
        auto cell = [&](std::int64_t p) { return saturate(floor_div(p, grid_size)); };
        // The pixel position is kept beside the cell, since a tile need not sit exactly on the
        // grid.
        Tile read{math::IVec2{cell((*px)[0]), cell((*px)[1])}, *t,
                  math::IVec2{saturate((*px)[0]), saturate((*px)[1])}};
        if (auto look = read_tile_look(tile, read); !look)
            return std::unexpected(look.error());
        out.push_back(read);
    }
    return {};
}

// Keeps the fields in file order, repeated names included; field_value then answers with the first
// match.
Got<FieldInstances> read_fields(const Value& object) {
    auto fields = array_field(object, "fieldInstances");
    if (!fields)
        return std::unexpected(fields.error());
    FieldInstances out;
    out.reserve(fields->size());
    for (const Value& f : *fields) {
        auto name = string_field(f, "__identifier");
        if (!name)
            return std::unexpected(name.error());
        auto value = member(f, "__value");
        if (!value)
            return std::unexpected(value.error());
        // The name is owned, but the value is a pointer into the parsed tree. It stays valid only
        // while the project holds that document.
        out.push_back(FieldInstance{std::move(*name), *value});
    }
    return out;
}

// Every member read here is required, so one incomplete entity refuses its level and with it the
// project.
Got<EntityInstance> read_entity(const Value& e) {
    EntityInstance out;
    auto identifier = string_field(e, "__identifier");
    if (!identifier) return std::unexpected(identifier.error());
    out.identifier = std::move(*identifier);
    auto iid = string_field(e, "iid");
    if (!iid) return std::unexpected(iid.error());
    out.iid = std::move(*iid);
    auto grid = int_list(e, "__grid");
    if (!grid) return std::unexpected(grid.error());
    out.grid = std::move(*grid);
    auto px = int_list(e, "px");
    if (!px) return std::unexpected(px.error());
    out.px = std::move(*px);
    auto w = int_field(e, "width");
    if (!w) return std::unexpected(w.error());
    auto h = int_field(e, "height");
    if (!h) return std::unexpected(h.error());
    out.width = *w;
    out.height = *h;
    auto fields = read_fields(e);
    if (!fields) return std::unexpected(fields.error());
    out.fields = std::move(*fields);
    return out;
}

// What a level needs of the project's definitions.
struct Definitions {
    // Both maps are keyed by uid. The second gives a position in the project's tileset list, which
    // stays right when that vector grows or moves, as a pointer would not.
    std::unordered_map<std::int64_t, LayerDef> layers;
    std::unordered_map<std::int64_t, std::size_t> tileset_by_uid;
    // Borrowed from the project being built, for layers that name their tileset only by picture.
    // It must be set before read_level runs.
    const NameIndex* tileset_by_name = nullptr;
};

// Walks `layerInstances` twice: first to fill the layers, numbered from the bottom, then to
// collect the entities of all layers into one list in file order. The definitions must be complete
// by now, as an unknown layer or tileset uid is refused.
Got<Level> read_level(const Value& l, const Definitions& defs) {
    Level level;
    auto identifier = string_field(l, "identifier");
    if (!identifier) return std::unexpected(identifier.error());
    level.identifier = std::move(*identifier);
    auto iid = string_field(l, "iid");
    if (!iid) return std::unexpected(iid.error());
    level.iid = std::move(*iid);
    auto w = int_field(l, "pxWid");
    if (!w) return std::unexpected(w.error());
    auto h = int_field(l, "pxHei");
    if (!h) return std::unexpected(h.error());
    level.px_wid = *w;
    level.px_hei = *h;
    // Older hand-written projects have no level fields; the editor always writes the list.
    if (l.is_object() && l.find("fieldInstances")) {
        auto fields = read_fields(l);
        if (!fields)
            return std::unexpected(fields.error());
        level.fields = std::move(*fields);
    }

    auto instances = member(l, "layerInstances");
    if (!instances) return std::unexpected(instances.error());
    // A level kept in its own file has null here, so null gets its own message before the general
    // array check.
    if ((*instances)->is_null())
        return std::unexpected(at(l, fmt::format("level \"{}\" is stored in an external file, which is not supported",
                                                 level.identifier)));
    if (!(*instances)->is_array()) return std::unexpected(at(**instances, "`layerInstances` must be an array"));

    auto items = (*instances)->items();
    // The file lists the top layer first; numbering starts at the bottom.
    level.layers.resize(items.size());
    // Slots are filled from the back: of three layers, the first in the file lands in slot 2 with
    // order 2, and the last in slot 0 with order 0. The resize above makes the slots exist
    // beforehand.
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Value& li = items[i];
        Layer& layer = level.layers[items.size() - 1 - i];
        layer.order = static_cast<std::uint32_t>(items.size() - 1 - i);
        auto lid = string_field(li, "__identifier");
        if (!lid) return std::unexpected(lid.error());
        layer.identifier = std::move(*lid);
        // Every refusal of a layer's own values names the level and the layer.
        const std::string name =
            fmt::format("level \"{}\": layer \"{}\"", level.identifier, layer.identifier);
        auto type = layer_type(li);
        if (!type) return std::unexpected(type.error());
        layer.type = *type;
        // The grid size must be known and positive before read_tiles is called below, because tile
        // cells are found by dividing by it.
        for (auto [key, dest] : {std::pair{"__cWid", &layer.c_wid}, std::pair{"__cHei", &layer.c_hei},
                                 std::pair{"__gridSize", &layer.grid_size}}) {
            auto v = int_field(li, key);
            if (!v) return std::unexpected(v.error());
            *dest = *v;
        }
        if (layer.grid_size <= 0)
            return std::unexpected(at(li, fmt::format("{}: `__gridSize` must be positive", name)));
        // Negative counts would pass the IntGrid size check below when their product matches.
        if (layer.c_wid < 0 || layer.c_hei < 0)
            return std::unexpected(
                at(li, fmt::format("{} has a negative cell count {} x {}", name, layer.c_wid, layer.c_hei)));
        // Required but nullable. The picture's stem is kept as the layer's tileset name even when
        // the uid below decides which tileset is used.
        auto tileset = nullable_string_field(li, "__tilesetRelPath");
        if (!tileset) return std::unexpected(tileset.error());
        if (*tileset) layer.tileset_name = stem_of(**tileset);
        auto def_uid = int_field(li, "layerDefUid");
        if (!def_uid) return std::unexpected(def_uid.error());
        auto def = defs.layers.find(*def_uid);
        if (def == defs.layers.end())
            return std::unexpected(
                at(li, fmt::format("{} names the unknown layer definition {}", name, *def_uid)));
        // Copied rather than referenced: the definitions are gone once parse_project returns.
        layer.tags = def->second.tags;
        // The owner text only has to last for this call, so the temporary string is enough. The
        // message then reads: level "A": layer "B": `__opacity` must be a number.
        auto opacity = opacity_field(li, "__opacity", name + ":");
        if (!opacity)
            return std::unexpected(opacity.error());
        layer.opacity = *opacity;
        // Without the member the layer keeps its default visibility; a null is refused like any
        // other value that is not a bool.
        if (const Value* visible = li.find("visible")) {
            if (!visible->is_bool())
                return std::unexpected(
                    at(*visible, fmt::format("{}: `visible` must be true or false", name)));
            layer.visible = visible->as_bool();
        }

        // The file names the tileset by uid; only projects without uids fall back to the picture's name.
        if (const Value* uid = li.find("__tilesetDefUid")) {
            // A null uid says that the layer has no tileset, and the picture's name is then not
            // tried. The name fallback belongs to the missing key alone.
            if (!uid->is_null()) {
                auto id = as_i64(*uid, "__tilesetDefUid");
                if (!id)
                    return std::unexpected(id.error());
                auto found = defs.tileset_by_uid.find(*id);
                if (found == defs.tileset_by_uid.end())
                    return std::unexpected(
                        at(*uid, fmt::format("{} names the unknown tileset {}", name, *id)));
                layer.tileset = found->second;
            }
        } else if (layer.tileset_name) {
            // Unlike an unknown uid, an unknown name is no error: the layer just stays without a
            // tileset.
            if (auto found = defs.tileset_by_name->find(*layer.tileset_name);
                found != defs.tileset_by_name->end())
                layer.tileset = found->second;
        }

        // The total offset already includes the definition's share, so it is used as it stands and
        // nothing is added. One of the two members is enough to choose this branch; the other then
        // counts as 0.
        if (li.find("__pxTotalOffsetX") || li.find("__pxTotalOffsetY")) {
            auto x = optional_int_field(li, "__pxTotalOffsetX", 0);
            if (!x)
                return std::unexpected(x.error());
            auto y = optional_int_field(li, "__pxTotalOffsetY", 0);
            if (!y)
                return std::unexpected(y.error());
            layer.px_offset = math::IVec2{*x, *y};
        } else {
            auto x = optional_int_field(li, "pxOffsetX", 0);
            if (!x)
                return std::unexpected(x.error());
            auto y = optional_int_field(li, "pxOffsetY", 0);
            if (!y)
                return std::unexpected(y.error());
            // Without totals the layer's own offset and its definition's are summed: 4 on the
            // layer and -16 in the definition give -12. Adding in 64 bits keeps two extreme values
            // from overflowing before the clamp.
            layer.px_offset = math::IVec2{saturate(std::int64_t{*x} + def->second.px_offset.x),
                                          saturate(std::int64_t{*y} + def->second.px_offset.y)};
        }

        // The list must be present for every layer type, but it may be empty.
        auto csv = int_list(li, "intGridCsv");
        if (!csv) return std::unexpected(csv.error());
        layer.int_grid.reserve(csv->size());
        for (std::int64_t v : *csv) {
            if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
                return std::unexpected(
                    at(li, fmt::format("{}: an `intGridCsv` value is out of range", name)));
            layer.int_grid.push_back(static_cast<std::int32_t>(v));
        }
        // An empty list passes whatever the cell counts are; otherwise there must be one value per
        // cell, so 3 x 2 cells need exactly 6. Both counts are known to be non-negative here,
        // which makes the casts to an unsigned type sound.
        if (!layer.int_grid.empty() &&
            layer.int_grid.size() != static_cast<std::size_t>(layer.c_wid) * static_cast<std::size_t>(layer.c_hei))
            return std::unexpected(at(li, fmt::format("{} has {} IntGrid values for {} x {} cells", name,
                                                      layer.int_grid.size(), layer.c_wid, layer.c_hei)));
        // Both kinds of tile end up in one list, the `gridTiles` entries always ahead of the
        // `autoLayerTiles` ones. Swapping the two calls would change the order that users of the
        // layer see.
        if (auto r = read_tiles(li, "gridTiles", layer.grid_size, layer.tiles); !r) return std::unexpected(r.error());
        if (auto r = read_tiles(li, "autoLayerTiles", layer.grid_size, layer.tiles); !r)
            return std::unexpected(r.error());
    }
    // Entities in file order, so walk the file's list again front to back.
    for (const Value& li : items) {
        // Asked of every layer, whatever its type, so even a tile layer must carry the list, empty
        // or not.
        auto entities = array_field(li, "entityInstances");
        if (!entities) return std::unexpected(entities.error());
        for (const Value& e : *entities) {
            auto entity = read_entity(e);
            if (!entity) return std::unexpected(entity.error());
            level.entities.push_back(std::move(*entity));
        }
    }
    return level;
}

// Tiles more than this in one tileset, or in all tilesets of a project together, are refused: every
// tileset's layout keeps a rectangle per tile, and grids taken from a data file must not cost
// gigabytes.
constexpr std::int64_t max_tileset_tiles = std::int64_t{1} << 20;

// The grid tile ids count on: spacing, padding and the tiles across and down. Hand-written
// projects may leave out all but the tile size; the counts then follow from the picture's size.
std::expected<void, std::string> read_tileset_grid(const Value& t, Tileset& out) {
    // Uses the tileset's identifier, so read_tileset must have filled it in before calling here.
    const auto refuse = [&](std::string_view why) {
        return std::unexpected(at(t, fmt::format("tileset \"{}\" {}", out.identifier, why)));
    };
    if (out.tile_grid_size <= 0)
        return refuse("needs a positive `tileGridSize`");
    for (auto [key, dest] : {std::pair{"spacing", &out.spacing}, std::pair{"padding", &out.padding}}) {
        auto v = optional_int_field(t, key, 0);
        if (!v)
            return std::unexpected(v.error());
        if (*v < 0)
            return refuse(fmt::format("has a negative `{}`", key));
        *dest = *v;
    }
    // n tiles with n - 1 gaps take n * tile + (n - 1) * spacing + 2 * padding pixels; solving for
    // n adds one spacing back. A picture 72 wide with tiles of 16, spacing 2 and padding 1 gives
    // (72 - 2 + 2) / 18 = 4. The step cannot be zero because the tile size is positive and the
    // spacing not negative, both checked above. A picture smaller than its padding counts as 0
    // tiles.
    const auto count = [&](std::int64_t px) {
        const std::int64_t step = std::int64_t{out.tile_grid_size} + out.spacing;
        return std::max<std::int64_t>(0, (px - 2 * std::int64_t{out.padding} + out.spacing) / step);
    };
    for (auto [key, px, dest] : {std::tuple{"__cWid", out.px_wid, &out.c_wid}, std::tuple{"__cHei", out.px_hei, &out.c_hei}}) {
        // A count written in the file wins over the computed one, since tile ids are counted on
        // the file's grid.
        auto v = optional_int_field(t, key, saturate(count(px)));
        if (!v)
            return std::unexpected(v.error());
        if (*v < 0)
            return refuse(fmt::format("has a negative `{}`", key));
        *dest = *v;
    }
    // Multiplied in 64 bits, because two valid 32-bit counts can overflow 32. The limit itself is
    // allowed: 1024 x 1024 tiles just pass.
    if (std::int64_t{out.c_wid} * out.c_hei > max_tileset_tiles)
        return refuse(fmt::format("has {} x {} tiles; at most {} are read", out.c_wid, out.c_hei, max_tileset_tiles));
    return {};
}

// Besides returning the tileset, this may append to `documents` the document that its custom data
// points into. The identifier, tile size and picture size have to be read first, as
// read_tileset_grid relies on them.
Got<Tileset> read_tileset(const Value& t, const asset::AssetPath& project_path,
                          std::vector<std::shared_ptr<const json::Document>>& documents) {
    Tileset out;
    auto identifier = string_field(t, "identifier");
    if (!identifier) return std::unexpected(identifier.error());
    out.identifier = std::move(*identifier);
    for (auto [key, dest] : {std::pair{"uid", &out.uid}, std::pair{"tileGridSize", &out.tile_grid_size},
                             std::pair{"pxWid", &out.px_wid}, std::pair{"pxHei", &out.px_hei}}) {
        auto v = int_field(t, key);
        if (!v) return std::unexpected(v.error());
        *dest = *v;
    }
    if (auto grid = read_tileset_grid(t, out); !grid)
        return std::unexpected(grid.error());
    auto rel = nullable_string_field(t, "relPath");
    if (!rel) return std::unexpected(rel.error());
    if (*rel) {
        auto resolved = project_path.resolve(**rel);
        if (!resolved)
            return std::unexpected(at(*t.find("relPath"), fmt::format("tileset \"{}\": {}", out.identifier,
                                                                      resolved.error())));
        out.image_path = std::move(*resolved);
        out.name = stem_of(**rel);
    } else {
        // Without a picture the identifier serves as the name, so the tileset can still be looked
        // up by name.
        out.name = out.identifier;
    }
    auto custom = array_field(t, "customData");
    if (!custom) return std::unexpected(custom.error());
    // Two parallel lists: the text at position i belongs to the tile id at position i. The texts
    // are views into the project's main document, which outlives this function.
    std::vector<std::int32_t> ids;
    std::vector<std::string_view> texts;
    ids.reserve(custom->size());
    texts.reserve(custom->size());
    for (const Value& entry : *custom) {
        auto id = int_field(entry, "tileId");
        if (!id) return std::unexpected(id.error());
        auto data = member(entry, "data");
        if (!data) return std::unexpected(data.error());
        if (!(*data)->is_string())
            return std::unexpected(at(**data, "`data` must be a string"));
        ids.push_back(*id);
        texts.push_back((*data)->as_string());
    }
    // Leaves early so that no empty document is made and kept for a tileset without custom data.
    if (texts.empty())
        return out;
    // Custom data is free text in the editor; only JSON is meaningful to the game. Tilesets may
    // carry tens of thousands of entries, so they share one document rather than one each.
    auto batch = json::parse_each(texts);
    // The values are taken from the shared document, the same one that is handed to `documents`,
    // so their addresses hold for as long as the project keeps it.
    auto owned = std::make_shared<const json::Document>(std::move(batch.document));
    auto values = owned->root().items();
    out.custom_data.reserve(ids.size());
    // An entry whose `parsed` flag is false is skipped without an error, and custom() later
    // answers null for its tile. If a tile id is listed twice, the later parsed entry wins.
    for (std::size_t i = 0; i < ids.size() && i < values.size(); ++i)
        if (batch.parsed[i])
            out.custom_data[ids[i]] = &values[i];
    // Hands over the last reference held here; without it the pointers in `custom_data` would
    // dangle on return.
    documents.push_back(std::move(owned));
    return out;
}

} // namespace

// Gives the same spellings that layer_type accepts. The final "?" is reached only by a value
// outside the enumeration; a new layer type needs a case here and a comparison there.
std::string_view to_string(LayerType type) {
    switch (type) {
    case LayerType::IntGrid: return "IntGrid";
    case LayerType::Entities: return "Entities";
    case LayerType::Tiles: return "Tiles";
    case LayerType::AutoLayer: return "AutoLayer";
    }
    return "?";
}

// One shared null that lives until the program ends, so lookups can return a reference even when
// nothing was found.
const json::Value& null_value() {
    static const json::Value null;
    return null;
}

// A linear search in which the first match wins. A field that is absent and one written as null
// both answer is_null(), so callers cannot tell them apart by value.
const json::Value& field_value(const FieldInstances& fields, std::string_view identifier) {
    for (const auto& f : fields)
        if (f.identifier == identifier) return *f.value;
    return null_value();
}

const json::Value& EntityInstance::field(std::string_view identifier) const {
    return field_value(fields, identifier);
}

const json::Value& Level::field(std::string_view identifier) const {
    return field_value(fields, identifier);
}

// Compares exactly, including case.
bool Layer::has_tag(std::string_view tag) const {
    for (const auto& t : tags)
        if (t == tag) return true;
    return false;
}

// Searches from the bottom layer up, so if two layers share an identifier the lower one is
// returned.
const Layer* Level::layer(std::string_view identifier) const {
    for (const auto& l : layers)
        if (l.identifier == identifier) return &l;
    return nullptr;
}

// Answers null both for a tile without custom data and for one whose text was not read as JSON.
const json::Value& Tileset::custom(std::int32_t tile_id) const {
    auto it = custom_data.find(tile_id);
    return it == custom_data.end() ? null_value() : *it->second;
}

asset::TextureAtlasLayout Tileset::atlas_layout() const {
    // A negative number turned unsigned would become huge, -1 giving 4294967295, so negatives
    // count as 0.
    const auto u = [](std::int32_t v) { return static_cast<std::uint32_t>(std::max(v, 0)); };
    auto layout = asset::TextureAtlasLayout::from_grid(math::UVec2{u(tile_grid_size), u(tile_grid_size)}, u(c_wid),
                                                       u(c_hei), math::UVec2{u(spacing), u(spacing)},
                                                       math::UVec2{u(padding), u(padding)});
    // The grid can cover less than the picture, as 4 tiles of 16 do in 70 pixels, so the layout's
    // size is set to that of the whole picture.
    layout.size = math::UVec2{u(px_wid), u(px_hei)};
    return layout;
}

// Returns a pointer into `levels`, valid until that vector changes or the project is destroyed.
const Level* LdtkProject::level(std::string_view identifier) const {
    auto it = level_index.find(identifier);
    return it == level_index.end() ? nullptr : &levels[it->second];
}

// Looks up the picture's stem, or the identifier of a tileset without a picture. Where tilesets
// share a name, the first in the file answers.
const Tileset* LdtkProject::tileset(std::string_view name) const {
    auto it = tileset_index.find(name);
    return it == tileset_index.end() ? nullptr : &tilesets[it->second];
}

// At most one can match, because parse_project refuses a repeated uid.
const Tileset* LdtkProject::tileset_by_uid(std::int32_t uid) const {
    for (const auto& t : tilesets)
        if (t.uid == uid)
            return &t;
    return nullptr;
}

// The layer stores a position in this project's own list, so it must come from this project. The
// range check turns a position beyond the list into null, but cannot notice a layer of another
// project whose position happens to fit.
const Tileset* LdtkProject::tileset_of(const Layer& layer) const {
    if (!layer.tileset || *layer.tileset >= tilesets.size())
        return nullptr;
    return &tilesets[*layer.tileset];
}

// The steps depend on each other: version first, then layer definitions, then tilesets, and levels
// last, since layers are resolved against both.
std::expected<LdtkProject, std::string> parse_project(std::string_view text, const asset::AssetPath& project_path) {
    auto parsed = json::parse(text);
    if (!parsed) return std::unexpected(parsed.error().to_string());
    auto doc = std::make_shared<const json::Document>(std::move(*parsed));
    const Value& root = doc->root();

    LdtkProject project;
    // Field values of levels and entities point into this tree, so the project itself must keep it
    // alive.
    project.documents.push_back(doc);

    auto version = string_field(root, "jsonVersion");
    if (!version) return std::unexpected(version.error());
    // The trailing dot matters: "1.5.3" passes, while "1.50.0" and a bare "1.5" are refused.
    if (!version->starts_with("1.5."))
        return std::unexpected(at(*root.find("jsonVersion"),
                                  fmt::format("unsupported LDtk version \"{}\" (1.5.x expected)", *version)));
    project.json_version = *version;

    auto external = member(root, "externalLevels");
    if (!external) return std::unexpected(external.error());
    if ((*external)->is_bool() && (*external)->as_bool())
        return std::unexpected(at(**external, "levels in external files are not supported"));

    // Multi-world projects keep their levels under "worlds"; one world is all the game knows.
    std::span<const Value> levels;
    // A missing or empty `worlds` falls through to the `levels` of the root.
    if (const Value* worlds = root.find("worlds"); worlds && worlds->is_array() && worlds->size() > 0) {
        if (worlds->size() > 1)
            return std::unexpected(at(*worlds, fmt::format("the project has {} worlds; only one is supported",
                                                           worlds->size())));
        auto l = array_field(worlds->items()[0], "levels");
        if (!l) return std::unexpected(l.error());
        levels = *l;
    } else {
        auto l = array_field(root, "levels");
        if (!l) return std::unexpected(l.error());
        levels = *l;
    }

    auto defs = member(root, "defs");
    if (!defs) return std::unexpected(defs.error());
    Definitions definitions;
    // The index is still empty here and is filled by the tileset loop below, before any level
    // reads it. `project` must therefore stay in place until the levels are done.
    definitions.tileset_by_name = &project.tileset_index;
    auto layers = array_field(**defs, "layers");
    if (!layers) return std::unexpected(layers.error());
    for (const Value& def : *layers) {
        auto uid = int_field(def, "uid");
        if (!uid) return std::unexpected(uid.error());
        LayerDef out;
        // Tags are optional and read leniently: a value that is not an array, or an element that
        // is not a string, is passed over.
        if (const Value* tags = def.find("uiFilterTags"); tags && tags->is_array())
            for (const Value& tag : tags->items())
                if (tag.is_string()) out.tags.emplace_back(tag.as_string());
        auto x = optional_int_field(def, "pxOffsetX", 0);
        if (!x)
            return std::unexpected(x.error());
        auto y = optional_int_field(def, "pxOffsetY", 0);
        if (!y)
            return std::unexpected(y.error());
        out.px_offset = math::IVec2{*x, *y};
        // If two layer definitions share a uid, the later one replaces the earlier.
        definitions.layers[*uid] = std::move(out);
    }
    auto tilesets = array_field(**defs, "tilesets");
    if (!tilesets) return std::unexpected(tilesets.error());
    for (const Value& t : *tilesets) {
        auto tileset = read_tileset(t, project_path, project.documents);
        if (!tileset) return std::unexpected(tileset.error());
        // Layers name their tileset by uid: a second tileset of one uid could never be reached.
        if (auto [first, added] = definitions.tileset_by_uid.emplace(tileset->uid, project.tilesets.size()); !added)
            return std::unexpected(at(t, fmt::format("tileset uid {} is defined twice (\"{}\" and \"{}\")", tileset->uid,
                                                     project.tilesets[first->second].identifier, tileset->identifier)));
        // emplace keeps the first entry, so a second tileset drawn from the same picture is not
        // reachable by name, only by uid. The position is the size before the push, so this has to
        // come before the next line, which also moves the name away.
        project.tileset_index.emplace(tileset->name, project.tilesets.size());
        project.tilesets.push_back(std::move(*tileset));
    }
    // Each tileset is capped on its own, so the total stays far inside 64 bits. The refusal names
    // the tileset holding most of the tiles: the one that tips the total over may be a small one.
    const auto tiles_of = [](const Tileset& t) { return std::int64_t{t.c_wid} * t.c_hei; };
    std::int64_t tileset_tiles = 0;
    for (const Tileset& t : project.tilesets)
        tileset_tiles += tiles_of(t);
    if (tileset_tiles > max_tileset_tiles) {
        // The list cannot be empty here, as its total is above the limit. Each JSON entry became
        // exactly one tileset or ended the parse, so the same position finds its JSON value for
        // the message.
        const auto most = std::ranges::max_element(project.tilesets, {}, tiles_of);
        return std::unexpected(at(
            (*tilesets)[static_cast<std::size_t>(most - project.tilesets.begin())],
            fmt::format("the project's tilesets hold {} tiles, most of them in tileset \"{}\" ({} x {}); at "
                        "most {} are read",
                        tileset_tiles, most->identifier, most->c_wid, most->c_hei, max_tileset_tiles)));
    }

    // Identifiers must be unique because they are the keys of `level_index`. As with tilesets, the
    // position is recorded before the level is pushed.
    for (const Value& l : levels) {
        auto level = read_level(l, definitions);
        if (!level) return std::unexpected(level.error());
        if (project.level_index.contains(level->identifier))
            return std::unexpected(at(l, fmt::format("level \"{}\" appears twice", level->identifier)));
        project.level_index.emplace(level->identifier, project.levels.size());
        project.levels.push_back(std::move(*level));
    }
    return project;
}

} // namespace engine::ldtk
