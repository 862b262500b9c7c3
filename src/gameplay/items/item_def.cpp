/*
 * Loads item definitions from JSON and makes them available by id. ItemDefLoader turns a file into
 * an ItemDefIndex, item_def_load_handler copies the loaded handles into AssetHandles, and
 * find_item_def looks them up there. read_json adds a range check to the generated record reader.
 * Once the item and ability files have settled, a one-time check compares the abilities that items
 * use with those defined.
 */
#include "src/gameplay/items/item_def.hpp"

#include "engine/asset/plugin.hpp"
#include "engine/json/read.hpp"
#include "engine/log/log.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/abilities/ability_def.hpp"
#include "src/gameplay/definitions/settled.hpp"

namespace duskmere::gameplay::items::item_def {

DUSKMERE_REFLECT_VARIANT_DEFINE(ItemKind, value, STRUCT(Usable, ability), UNIT(Material), UNIT(TradeGood))

namespace {
// Fields paired with a value are optional and take that value when absent. Counted from zero,
// weight is field 5 (id, name, description, icon and kind come before it), so WEIGHT_POSITION has
// to change with this order.
DUSKMERE_JSON_RECORD_DEFINE_AS(read_item_record, ItemDef, id, name, (description, ""), (icon, {}), kind,
                               (weight, 0.0f), (value, 0u))
constexpr std::size_t WEIGHT_POSITION = 5;
} // namespace

// A negative weight would lighten a pack for every unit carried.
engine::json::Result read_json(const engine::json::Value& value, ItemDef& out) {
    if (auto r = read_item_record(value, out); !r)
        return r;
    // Checked after the record is read, when the weight is known to be a number; an absent one is
    // 0 and passes.
    if (out.weight < 0.0f) {
        // Looks up the weight itself so that the error points at it; if it is not found, the error
        // points at the whole record.
        const engine::json::Value* weight = engine::json::record_member(value, "weight", WEIGHT_POSITION);
        return std::unexpected(
            engine::json::invalid_value(weight ? *weight : value, "a weight of 0 or more").in_field("weight"));
    }
    return {};
}

std::string_view ItemKind::label() const {
    // The cases follow the order of the variant's alternatives: Usable, Material, TradeGood.
    // Reordering them would swap labels silently, and an added fourth would be labelled as trade
    // goods.
    switch (value.index()) {
    case 0:
        return "Usable";
    case 1:
        return "Materials";
    default:
        return "Trade Goods";
    }
}

// Reads definitions straight from text, without the asset system, under the same set name that
// ItemDefLoader uses.
std::expected<definitions::DefinitionSet<ItemDef>, ItemDefLoaderError> read_item_file(std::string_view text) {
    return definitions::read_definition_set<ItemDef>(text, "ItemDefSet");
}

std::expected<ItemDefIndex, ItemDefLoaderError>
ItemDefLoader::load(engine::asset::Reader& reader, engine::asset::LoadContext& context) const {
    return definitions::load_definition_index<ItemDef, ItemDefIndex>(reader, context, "ItemDefSet");
}

void item_def_load_handler(engine::ecs::MessageReader<engine::asset::AssetEvent<ItemDefIndex>> events,
                           engine::ecs::Res<engine::asset::Assets<ItemDefIndex>> indexes,
                           engine::ecs::ResMut<assets::setup::AssetHandles> handles) {
    // Leaves the handles untouched in updates without index events.
    if (events.is_empty())
        return;
    definitions::copy_definition_handles<ItemDef>(events, *indexes, handles->item_files, handles->items);
}

std::vector<engine::asset::Handle<ItemDefIndex>>
register_item_files(assets::setup::AssetHandlesLoader& loader,
                    const std::vector<std::pair<std::string, std::string>>& files) {
    // The member pointer tells the loader which AssetHandles field the files belong to, the same
    // field the load handler and the ability check read.
    return loader.add_assets<ItemDefIndex>(files, &assets::setup::AssetHandles::item_files);
}

// Null has two meanings: the id is not registered, or its handle is but the definition is not in
// the asset store. Callers must expect both, above all while files are still loading.
const ItemDef* find_item_def(const assets::setup::AssetHandles& handles,
                             const engine::asset::Assets<ItemDef>& defs, std::string_view id) {
    auto it = handles.items.find(std::string(id));
    if (it == handles.items.end())
        return nullptr;
    return defs.get(it->second.id());
}

namespace {

using AbilityIndexes = engine::asset::Assets<abilities::ability_def::AbilityDefIndex>;

// Once the item and ability files have all loaded or failed, warns about every usable item whose
// ability no ability file defines, or defines with a definition that did not load: using it would
// do nothing. Checks once.
void warn_unknown_item_abilities(engine::ecs::Local<bool> checked,
                                 engine::ecs::Res<engine::asset::AssetServer> server,
                                 engine::ecs::Res<assets::setup::AssetHandles> handles,
                                 engine::ecs::Res<engine::asset::Assets<ItemDefIndex>> item_indexes,
                                 engine::ecs::Res<engine::asset::Assets<ItemDef>> items,
                                 std::optional<engine::ecs::Res<AbilityIndexes>> ability_indexes) {
    // The Local keeps its value between runs, so after the check each later run ends here.
    if (*checked)
        return;
    if (!ability_indexes) {
        *checked = true; // abilities are not part of this app: nothing to compare with
        return;
    }
    auto item_files = definitions::settled_files(handles->item_files, *item_indexes, *server);
    auto ability_files = definitions::settled_files(handles->ability_files, **ability_indexes, *server);
    // Some file is still loading. The flag stays false, so the next update tries again; checking
    // now could warn about abilities that are yet to arrive.
    if (!item_files || !ability_files)
        return;
    *checked = true;
    const definitions::KnownIds abilities = definitions::known_ids(*ability_files);
    for (const auto& file : *item_files) {
        // A settled file without an index did not load, so it has no items to check.
        if (!file.index)
            continue;
        // Sorted, so the warnings for a file come in the same order on every start.
        for (const std::string& id : definitions::sorted_ids(*file.index)) {
            // The ids come from this same index, so at() finds each one; the definition behind the
            // handle can still be null and is then skipped.
            const ItemDef* def = items->get(file.index->defs.at(id).id());
            const ItemKind::Usable* usable = def ? def->kind.usable() : nullptr;
            // Only usable items name an ability; for materials and trade goods the pointer is null
            // and nothing is compared.
            if (usable && !abilities.defined.contains(usable->ability))
                engine::log::warn("duskmere::gameplay::items::item_def",
                                  "Item \"{}\" of {} uses the ability \"{}\", {}", engine::log::printable(id),
                                  engine::log::printable(file.path), engine::log::printable(usable->ability),
                                  abilities.why_undefined(usable->ability, "ability"));
        }
    }
}

} // namespace

void ItemDefPlugin::build(engine::app::App& app) {
    // Both asset types are set up because the systems below take their Assets stores as
    // parameters.
    engine::asset::init_asset<ItemDef>(app);
    engine::asset::init_asset<ItemDefIndex>(app);
    engine::asset::register_asset_loader(app, ItemDefLoader{});
    app.add_systems(engine::app::Update, &item_def_load_handler);
    app.add_systems(engine::app::Update, &warn_unknown_item_abilities);
}

} // namespace duskmere::gameplay::items::item_def
