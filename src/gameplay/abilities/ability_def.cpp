/*
 * Turns ability files into assets and keeps a shared table of their handles current. A file
 * requested by `register_ability_files` goes through `AbilityDefLoader`, which yields an
 * `AbilityDefIndex`; the asset events for that index then drive `ability_def_load_handler`, which
 * copies the ids into the shared `AssetHandles`. The parsing and copying are shared templates, so
 * what is specific to abilities is the field list, its defaults and the set name.
 */
#include "src/gameplay/abilities/ability_def.hpp"

#include "engine/asset/plugin.hpp"
#include "engine/json/read.hpp"
#include "src/assets/setup.hpp"

namespace duskmere::gameplay::abilities::ability_def {

DUSKMERE_REFLECT_ENUM_DEFINE(AbilityIntent, Offense, Defense, Mobility, Summon, Control, Support, Idle)
DUSKMERE_REFLECT_ENUM_DEFINE(AbilityTargetType, (Own, "self"), Ally, Enemy, AnyEmpty, AnyOccupied)
DUSKMERE_REFLECT_DEFINE(AbilityUsageRules, requires_los, requires_path, allowed_targets)
DUSKMERE_REFLECT_DEFINE(AbilityUiHints, show_targeting_overlay, show_predicted_path, show_affected_tiles,
                        intent)

DUSKMERE_JSON_RECORD_DEFINE(AbilityDef, id, name, (description, ""), category, (tags, {}), (icon, {}),
                            (costs, {}), (usage, {}), targeting, (execution, {}), (begin_phase, {}),
                            (sustain_phase, std::nullopt), (complete_phase, {}),
                            (interrupt_phase, std::nullopt), visuals, (audio, {}), (ui, {}),
                            (ai_weight, 1.0f))

std::expected<definitions::DefinitionSet<AbilityDef>, AbilityDefLoaderError>
read_ability_def_set(std::string_view text) {
    return definitions::read_definition_set<AbilityDef>(text, ABILITY_DEF_SET);
}

std::expected<AbilityDefIndex, AbilityDefLoaderError>
AbilityDefLoader::load(engine::asset::Reader& reader, engine::asset::LoadContext& context) const {
    // Uses the same set name as `read_ability_def_set`, so text read directly and a file read as
    // an asset are described alike in errors.
    return definitions::load_definition_index<AbilityDef, AbilityDefIndex>(reader, context, ABILITY_DEF_SET);
}

void ability_def_load_handler(engine::ecs::MessageReader<engine::asset::AssetEvent<AbilityDefIndex>> events,
                              engine::ecs::Res<engine::asset::Assets<AbilityDefIndex>> indexes,
                              engine::ecs::ResMut<assets::setup::AssetHandles> handles) {
    // Leaves before the mutable access to `handles`, so an update without index events does not
    // touch the shared table.
    if (events.is_empty())
        return;
    auto& registry = *handles;
    definitions::copy_definition_handles<AbilityDef>(events, *indexes, registry.ability_files,
                                                     registry.abilities);
}

void register_ability_files(assets::setup::AssetHandlesLoader& loader) {
    std::vector<std::pair<std::string, std::string>> files;
    // The pairs own their strings because the table holds only views; the order is path first,
    // then key.
    for (const AbilityFile& file : ABILITY_FILES)
        files.emplace_back(file.path, file.key);
    loader.add_assets<AbilityDefIndex>(files, &assets::setup::AssetHandles::ability_files);
}

void AbilityDefPlugin::build(engine::app::App& app) {
    // Definitions need a store of their own beside the index, since each is a labelled sub-asset
    // that the index refers to by handle.
    engine::asset::init_asset<AbilityDef>(app);
    engine::asset::init_asset<AbilityDefIndex>(app);
    engine::asset::register_asset_loader(app, AbilityDefLoader{});
    app.add_systems(engine::app::Update, &ability_def_load_handler);
}

} // namespace duskmere::gameplay::abilities::ability_def
