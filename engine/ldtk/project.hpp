#pragma once
// The level project (LDtk 1.5.3) as the game reads it: levels by identifier with their own field
// values, their layers numbered from the bottom of the editor's stack, tiles with the editor's
// mirroring, opacity and pixel placement, entity instances with their field values as JSON, and
// the tilesets by name and by uid with each tile's custom data parsed as JSON.
//
// Field values and custom data point into JSON documents the project owns; copies of a project
// share them, so the pointers stay valid for as long as any copy lives.
#include "engine/asset/asset_path.hpp"
#include "engine/asset/handle.hpp"
#include "engine/asset/image.hpp"
#include "engine/asset/texture_atlas_layout.hpp"
#include "engine/json/value.hpp"
#include "engine/math/vec.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace engine::ldtk {

enum class LayerType : std::uint8_t { IntGrid, Entities, Tiles, AutoLayer };

std::string_view to_string(LayerType type);

// A JSON null for lookups that find nothing.
const json::Value& null_value();

struct Tile {
    // Cell of the tile in its layer: pixel position / grid size rounded down, row 0 at the top.
    math::IVec2 cell;
    // Tile id in the tileset (its atlas index when the tileset has no spacing or padding).
    std::int32_t id = 0;
    // Top-left pixel of the tile in its layer, before the layer's offset (row 0 at the top). The
    // editor may place a tile off the grid, so this can differ from cell * grid size.
    math::IVec2 px;
    // Mirrored left-right / top-bottom in the editor (its flip bits 0 and 1).
    bool flip_x = false;
    bool flip_y = false;
    // Opacity, 0 to 1.
    float alpha = 1.0f;
};

struct FieldInstance {
    std::string identifier;
    const json::Value* value = nullptr;
};

// A level's or an entity's field values, in file order.
using FieldInstances = std::vector<FieldInstance>;

// The "__value" of the field of that identifier; JSON null when there is no such field.
const json::Value& field_value(const FieldInstances& fields, std::string_view identifier);

struct EntityInstance {
    std::string identifier;
    std::string iid;
    // Raw "__grid" and "px" lists as the file gives them (row 0 at the top).
    std::vector<std::int64_t> grid;
    std::vector<std::int64_t> px;
    std::int32_t width = 0;
    std::int32_t height = 0;
    FieldInstances fields;

    // The field's "__value"; JSON null when the instance has no such field.
    const json::Value& field(std::string_view identifier) const;
};

struct Layer {
    std::string identifier;
    LayerType type = LayerType::IntGrid;
    // 0 for the bottom-most layer of the level.
    std::uint32_t order = 0;
    // Stem of "__tilesetRelPath" ("structures_interior" for "../x/structures_interior.png").
    std::optional<std::string> tileset_name;
    // The layer's tileset as the file names it ("__tilesetDefUid"): an index into
    // LdtkProject::tilesets, found by uid. Several tilesets may share one picture and so one name.
    std::optional<std::size_t> tileset;
    std::int32_t c_wid = 0;
    std::int32_t c_hei = 0;
    std::int32_t grid_size = 0;
    // Where the editor draws the layer, in pixels right and down ("__pxTotalOffsetX/Y": the
    // layer definition's offset plus the instance's own).
    math::IVec2 px_offset;
    // The layer definition's "uiFilterTags".
    std::vector<std::string> tags;
    // "__opacity", 0 to 1: the editor draws every tile of the layer with its own opacity times this.
    float opacity = 1.0f;
    // "visible": false for a layer the editor hides. Its tiles are not drawn; its IntGrid values and
    // entities count all the same.
    bool visible = true;
    // "gridTiles" followed by "autoLayerTiles", in file order: a later tile is drawn over an
    // earlier one it overlaps.
    std::vector<Tile> tiles;
    // Row-major, c_wid * c_hei values (empty for layers without an IntGrid).
    std::vector<std::int32_t> int_grid;

    bool has_tag(std::string_view tag) const;
};

struct Level {
    std::string identifier;
    std::string iid;
    std::int32_t px_wid = 0;
    std::int32_t px_hei = 0;
    // Bottom-most first: layers[i].order == i.
    std::vector<Layer> layers;
    // Every entity instance of the level, in the order of its entity lists in the file.
    std::vector<EntityInstance> entities;
    // The level's own custom fields ("fieldInstances").
    FieldInstances fields;

    const Layer* layer(std::string_view identifier) const;
    // The level field's "__value"; JSON null when the level has no such field.
    const json::Value& field(std::string_view identifier) const;
};

struct Tileset {
    std::string identifier;
    // The key the game stores the tileset's image and atlas layout under.
    std::string name;
    std::int32_t uid = 0;
    std::int32_t tile_grid_size = 0;
    std::int32_t px_wid = 0;
    std::int32_t px_hei = 0;
    // Pixels between tiles and around them ("spacing", "padding").
    std::int32_t spacing = 0;
    std::int32_t padding = 0;
    // Tiles across and down ("__cWid", "__cHei"); tile id t lies at column t % c_wid, row t / c_wid.
    std::int32_t c_wid = 0;
    std::int32_t c_hei = 0;
    // The tileset image, resolved from the project's folder; none for embedded atlases.
    std::optional<asset::AssetPath> image_path;
    asset::Handle<asset::Image> image;
    // Where each tile id lies in the image, cut by this tileset's own grid (several tilesets may cut
    // one picture differently). The loader adds it with the image.
    asset::Handle<asset::TextureAtlasLayout> layout;
    // Tile id -> its custom data parsed as JSON (tiles whose data is not JSON are left out).
    std::unordered_map<std::int32_t, const json::Value*> custom_data;

    // JSON null when the tile has no custom data.
    const json::Value& custom(std::int32_t tile_id) const;
    // The frames of `layout`: one per tile id, row by row.
    asset::TextureAtlasLayout atlas_layout() const;
};

// Lets the indexes be searched with a string_view.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
using NameIndex = std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>>;

struct LdtkProject {
    std::string json_version;
    std::vector<Level> levels;
    std::vector<Tileset> tilesets;
    NameIndex level_index;
    // By name; of tilesets sharing a name (one picture) the first in the file.
    NameIndex tileset_index;
    // Owners of every JSON value the records point into.
    std::vector<std::shared_ptr<const json::Document>> documents;

    const Level* level(std::string_view identifier) const;
    const Tileset* tileset(std::string_view name) const;
    const Tileset* tileset_by_uid(std::int32_t uid) const;
    // The tileset a layer of this project draws with; nothing for layers without one.
    const Tileset* tileset_of(const Layer& layer) const;
};

// Reads a project file. `project_path` is where the file lies; tileset paths are resolved from
// its folder and must stay inside the asset root. Errors carry the JSON position when known.
std::expected<LdtkProject, std::string> parse_project(std::string_view text, const asset::AssetPath& project_path);

// The resource naming the level to show. `dirty` asks for a rebuild of a level in place; this
// loader never sets it (no hot reload).
struct ActiveLevel {
    std::string identifier;
    bool dirty = false;
};

} // namespace engine::ldtk
