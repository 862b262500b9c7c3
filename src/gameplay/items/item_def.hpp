#pragma once
// Items as data: one ItemDef per item, read from "*.item.json" files; each file becomes an
// ItemDefIndex asset with one labelled definition per id. Everything else names items by id and
// looks the definition up here, coping with one that is not loaded (yet).

#include <cstdint>
#include <expected>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/events.hpp"
#include "engine/asset/handle.hpp"
#include "engine/asset/loader.hpp"
#include "engine/json/value.hpp"
#include "engine/reflect/declare.hpp"
#include "src/gameplay/definitions/index.hpp"
#include "src/gameplay/items/renderable.hpp"

namespace duskmere::assets::setup {
struct AssetHandles;
struct AssetHandlesLoader;
} // namespace duskmere::assets::setup

namespace duskmere::gameplay::items::item_def {

// What an item is for. Only usable items can be used; they name the ability that using them runs.
struct ItemKind {
    struct Usable {
        std::string ability;
        friend bool operator==(const Usable&, const Usable&) = default;
    };
    struct Material {
        friend bool operator==(const Material&, const Material&) = default;
    };
    struct TradeGood {
        friend bool operator==(const TradeGood&, const TradeGood&) = default;
    };
    std::variant<Usable, Material, TradeGood> value;

    // The ability of a usable item, else null.
    const Usable* usable() const { return std::get_if<Usable>(&value); }
    // "Usable", "Materials" or "Trade Goods", as lists and tooltips show the kind.
    std::string_view label() const;
    friend bool operator==(const ItemKind&, const ItemKind&) = default;
};
DUSKMERE_REFLECT_DECLARE(ItemKind)

struct ItemDef {
    std::string id;
    std::string name;
    std::string description; // rich-text markup
    Renderable icon;
    ItemKind kind;
    float weight = 0.0f;     // of one unit
    std::uint32_t value = 0; // price of one unit in coins
    friend bool operator==(const ItemDef&, const ItemDef&) = default;
};
// Read from JSON only: the asset type carries no run-time description.
engine::json::Result read_json(const engine::json::Value& value, ItemDef& out);

// The asset of one item file: item id to its labelled sub-asset.
struct ItemDefIndex {
    definitions::DefinitionHandles<ItemDef> defs;
    // Ids the file held whose definitions did not read, for the checks of names given elsewhere.
    std::set<std::string> refused;
};

using ItemDefLoaderError = definitions::DefinitionLoaderError;

// Reads an item file: one definition or an array of them, each on its own.
std::expected<definitions::DefinitionSet<ItemDef>, ItemDefLoaderError> read_item_file(std::string_view text);

struct ItemDefLoader {
    using Asset = ItemDefIndex;
    std::vector<std::string> extensions() const { return {"item.json"}; }
    std::expected<ItemDefIndex, ItemDefLoaderError> load(engine::asset::Reader& reader,
                                                         engine::asset::LoadContext& context) const;
};

// Copies the ids of every loaded item file into AssetHandles' `items`; a later event for the same id
// wins.
void item_def_load_handler(engine::ecs::MessageReader<engine::asset::AssetEvent<ItemDefIndex>> events,
                           engine::ecs::Res<engine::asset::Assets<ItemDefIndex>> indexes,
                           engine::ecs::ResMut<assets::setup::AssetHandles> handles);

// Requests each (path, key) pair as an item file and keeps its handle under the key in `item_files`.
std::vector<engine::asset::Handle<ItemDefIndex>>
register_item_files(assets::setup::AssetHandlesLoader& loader,
                    const std::vector<std::pair<std::string, std::string>>& files);

// The definition of `id`, or null when the id is unknown or its file has not loaded.
const ItemDef* find_item_def(const assets::setup::AssetHandles& handles,
                             const engine::asset::Assets<ItemDef>& defs, std::string_view id);

// Registers the two asset types, the loader and the handler that keeps AssetHandles' maps.
struct ItemDefPlugin {
    void build(engine::app::App& app);
};

} // namespace duskmere::gameplay::items::item_def
