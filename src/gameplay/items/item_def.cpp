#include "src/gameplay/items/item_def.hpp"

#include "engine/asset/plugin.hpp"
#include "engine/json/read.hpp"
#include "src/assets/setup.hpp"

namespace duskmere::gameplay::items::item_def {

DUSKMERE_REFLECT_VARIANT_DEFINE(ItemKind, value, STRUCT(Usable, ability), UNIT(Material), UNIT(TradeGood))

DUSKMERE_JSON_RECORD_DEFINE(ItemDef, id, name, (description, ""), (icon, {}), kind, (weight, 0.0f),
                            (value, 0u))

std::string_view ItemKind::label() const {
    switch (value.index()) {
    case 0:
        return "Usable";
    case 1:
        return "Materials";
    default:
        return "Trade Goods";
    }
}

std::expected<std::vector<ItemDef>, ItemDefLoaderError> read_item_file(std::string_view text) {
    return definitions::read_definition_set<ItemDef>(text, "ItemDefSet");
}

std::expected<ItemDefIndex, ItemDefLoaderError>
ItemDefLoader::load(engine::asset::Reader& reader, engine::asset::LoadContext& context) const {
    return definitions::load_definition_index<ItemDef, ItemDefIndex>(reader, context, "ItemDefSet");
}

void item_def_load_handler(engine::ecs::MessageReader<engine::asset::AssetEvent<ItemDefIndex>> events,
                           engine::ecs::Res<engine::asset::Assets<ItemDefIndex>> indexes,
                           engine::ecs::ResMut<assets::setup::AssetHandles> handles) {
    if (events.is_empty())
        return;
    definitions::copy_definition_handles<ItemDef>(events, *indexes, handles->item_files, handles->items);
}

std::vector<engine::asset::Handle<ItemDefIndex>>
register_item_files(assets::setup::AssetHandlesLoader& loader,
                    const std::vector<std::pair<std::string, std::string>>& files) {
    return loader.add_assets<ItemDefIndex>(files, &assets::setup::AssetHandles::item_files);
}

const ItemDef* find_item_def(const assets::setup::AssetHandles& handles,
                             const engine::asset::Assets<ItemDef>& defs, std::string_view id) {
    auto it = handles.items.find(std::string(id));
    if (it == handles.items.end())
        return nullptr;
    return defs.get(it->second.id());
}

void ItemDefPlugin::build(engine::app::App& app) {
    engine::asset::init_asset<ItemDef>(app);
    engine::asset::init_asset<ItemDefIndex>(app);
    engine::asset::register_asset_loader(app, ItemDefLoader{});
    app.add_systems(engine::app::Update, &item_def_load_handler);
}

} // namespace duskmere::gameplay::items::item_def
