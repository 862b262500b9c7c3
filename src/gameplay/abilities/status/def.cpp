/*
 * Reads status definitions from JSON and makes them available as assets. The plugin registers the
 * asset types, the loader and an update system; the loader turns a file into an index of
 * definitions, and the system then copies that index's handles into the shared AssetHandles when
 * asset events arrive.
 */
#include "src/gameplay/abilities/status/def.hpp"

#include "engine/asset/plugin.hpp"
#include "src/assets/setup.hpp"

namespace duskmere::gameplay::abilities::status::def {

// Fields in parentheses have a fallback. An empty one is the value-initialised field, so a status
// that names neither stacking nor decay gets Refresh and Duration, the first of each.
DUSKMERE_JSON_RECORD_DEFINE(StatusEffectDef, id, name, (description, ""), (icon, {}), (stacking, {}),
                            (decay, {}), (tick, {}), (control, {}), (modifiers, {}))

std::expected<definitions::DefinitionSet<StatusEffectDef>, StatusEffectDefLoaderError>
read_status_file(std::string_view text) {
    return definitions::read_definition_set<StatusEffectDef>(text, "StatusEffectDefSet");
}

std::expected<StatusEffectDefIndex, StatusEffectDefLoaderError>
StatusEffectDefLoader::load(engine::asset::Reader& reader, engine::asset::LoadContext& context) const {
    return definitions::load_definition_index<StatusEffectDef, StatusEffectDefIndex>(reader, context,
                                                                                     "StatusEffectDefSet");
}

void status_effect_def_load_handler(
    engine::ecs::MessageReader<engine::asset::AssetEvent<StatusEffectDefIndex>> events,
    engine::ecs::Res<engine::asset::Assets<StatusEffectDefIndex>> indexes,
    engine::ecs::ResMut<assets::setup::AssetHandles> handles) {
    // Without new index events the handles are left untouched.
    if (events.is_empty())
        return;
    definitions::copy_definition_handles<StatusEffectDef>(events, *indexes, handles->status_files,
                                                          handles->statuses);
}

void StatusEffectDefPlugin::build(engine::app::App& app) {
    engine::asset::init_asset<StatusEffectDef>(app);
    engine::asset::init_asset<StatusEffectDefIndex>(app);
    engine::asset::register_asset_loader(app, StatusEffectDefLoader{});
    app.add_systems(engine::app::Update, status_effect_def_load_handler);
}

} // namespace duskmere::gameplay::abilities::status::def
