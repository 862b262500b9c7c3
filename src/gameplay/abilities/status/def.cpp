#include "src/gameplay/abilities/status/def.hpp"

#include "engine/asset/plugin.hpp"

namespace duskmere::gameplay::abilities::status::def {

DUSKMERE_JSON_RECORD_DEFINE(StatusEffectDef, id, name, (description, ""), (icon, {}), (stacking, {}),
                            (decay, {}), (tick, {}), (control, {}), (modifiers, {}))

std::expected<std::vector<StatusEffectDef>, StatusEffectDefLoaderError> read_status_file(std::string_view text) {
    return definitions::read_definition_set<StatusEffectDef>(text, "StatusEffectDefSet");
}

std::expected<StatusEffectDefIndex, StatusEffectDefLoaderError>
StatusEffectDefLoader::load(engine::asset::Reader& reader, engine::asset::LoadContext& context) const {
    return definitions::load_definition_index<StatusEffectDef, StatusEffectDefIndex>(reader, context,
                                                                                     "StatusEffectDefSet");
}

void StatusEffectDefPlugin::build(engine::app::App& app) {
    engine::asset::init_asset<StatusEffectDef>(app);
    engine::asset::init_asset<StatusEffectDefIndex>(app);
    engine::asset::register_asset_loader(app, StatusEffectDefLoader{});
}

} // namespace duskmere::gameplay::abilities::status::def
