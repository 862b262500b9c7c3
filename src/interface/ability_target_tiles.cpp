/*
 * Checks a chosen ability in a fixed order: loaded definition, item stock, the caster's cell, then
 * the tiles around it. The first failed check returns its outcome before anything is queued, so an
 * earlier `SelectedAbility` stays as it was. When all pass, the choice goes out as a resource and
 * the tile lists as a message for the markers.
 */
#include "src/interface/ability_target_tiles.hpp"

#include "src/assets/setup.hpp"
#include "src/gameplay/abilities/ability_def.hpp"
#include "src/gameplay/abilities/targeting_managers.hpp"
#include "src/gameplay/combat_mode/player_turn.hpp"
#include "src/gameplay/items/item_store.hpp"
#include "src/gameplay/selectors/skill.hpp"

#include <string>

namespace duskmere::interface::ability_target_tiles {

using gameplay::abilities::targeting::SelectionShape;

TargetTilesOutcome compute_ability_target_tiles(
    engine::ecs::Commands& commands,
    const gameplay::abilities::targeting_managers::TargetingManager& targeting,
    const norrick_gridcore::tracking::GridTracker& tracker, const assets::setup::AssetHandles& handles,
    const engine::asset::Assets<gameplay::abilities::ability_def::AbilityDef>& definitions,
    engine::ecs::Entity caster, std::string_view ability_id, std::optional<std::string_view> item_id,
    const gameplay::items::item_store::ItemStore* caster_items) {
    const auto found = handles.abilities.find(std::string(ability_id));
    if (found == handles.abilities.end())
        return TargetTilesOutcome::NotFound;
    // The id can be known while its definition is not loaded; both cases report `NotFound`.
    const auto* def = definitions.get(found->second.id());
    if (!def)
        return TargetTilesOutcome::NotFound;
    // A caster without a store has nothing to count; its pick is judged when the marker is clicked.
    if (item_id && caster_items && gameplay::items::item_store::count_in_store(*caster_items, *item_id) == 0)
        return TargetTilesOutcome::NoItemLeft;
    const auto cells = tracker.cells_of(caster);
    if (cells.empty())
        return TargetTilesOutcome::NotFound;

    // The first cell alone stands for the caster's position, even if the tracker lists several;
    // the check above makes `front()` valid.
    auto tiles = gameplay::abilities::targeting_managers::collect_valid_target_tiles(
        targeting, tracker, caster, {cells.front().x, cells.front().y}, def->targeting);
    if (tiles.valid.empty())
        return TargetTilesOutcome::NoValidTargets;

    // Commands take effect after this call, so the ids are copied into strings of their own
    // instead of keeping views into the caller's text.
    commands.insert_resource(gameplay::combat_mode::player_turn::SelectedAbility{
        std::string(ability_id), item_id ? std::optional<std::string>(std::string(*item_id)) : std::nullopt});
    commands.write_message(gameplay::selectors::skill::SpawnSkillSelector{
        caster, std::move(tiles.valid), std::move(tiles.invalid), TARGET_MARKER_COLOR,
        def->targeting.selection == SelectionShape::Unit});
    return TargetTilesOutcome::Requested;
}

} // namespace duskmere::interface::ability_target_tiles
