/*
 * Runs the begin and complete effect lists of casts through `PendingAbilityManager`. Each system
 * works in two passes: it first copies ids out of the pending records, then looks up each
 * definition and executes its actions by instance id. The split matters because executing actions
 * and ending casts go through the same manager that owns the records. Begin leaves the cast
 * pending, while complete ends it. Errors are logged and do not stop the casts that follow.
 */
#include "src/gameplay/abilities/systems/phases.hpp"

#include <string>
#include <utility>
#include <vector>

#include "engine/log/log.hpp"

namespace duskmere::gameplay::abilities::systems::initiation {

using engine::ecs::Entity;
using runtime::PendingAbility;
using runtime::PendingAbilityState;

namespace {

constexpr std::string_view LOG_TARGET = "duskmere::gameplay::abilities::systems::initiation";

// Resolves in two steps, from ability id to asset handle and from handle to loaded definition.
// Either step can fail, which warns and gives null, so callers test the result before reading a
// phase.
const ability_def::AbilityDef* lookup(const managers::PendingAbilityManager& manager,
                                      const assets::setup::AssetHandles& assets,
                                      const std::string& ability_id) {
    const auto found = assets.abilities.find(ability_id);
    if (found == assets.abilities.end()) {
        engine::log::warn(LOG_TARGET, "Ability asset not found for {}", ability_id);
        return nullptr;
    }
    const ability_def::AbilityDef* def = manager.ability_assets->get(found->second.id());
    if (!def)
        engine::log::warn(LOG_TARGET, "Ability asset not loaded for {}", ability_id);
    return def;
}

} // namespace

void execute_begin_phase_system(managers::PendingAbilityManager manager,
                                engine::ecs::Query<Entity, const components::CastingAbility&,
                                                   engine::ecs::Changed<components::CastingAbility>>
                                    started,
                                engine::ecs::Res<assets::setup::AssetHandles> assets) {
    // Ids are copied as strings because the record pointers from the loop below should not be held
    // while actions run.
    std::vector<std::pair<std::string, std::string>> begun;
    for (auto [caster, casting] : started) {
        const PendingAbility* record = manager.pending.get().get(casting.instance_id);
        // An unpaid cast never starts: the clean-up of failed casts ends it.
        if (!record || record->state.is<PendingAbilityState::Failed>())
            continue;
        begun.emplace_back(record->instance_id, record->ability_id);
    }
    for (const auto& [id, ability_id] : begun) {
        const ability_def::AbilityDef* def = lookup(manager, *assets, ability_id);
        // A missing definition was already warned about in `lookup`; an empty begin phase is
        // normal and passes silently.
        if (!def || def->begin_phase.empty())
            continue;
        engine::log::info(LOG_TARGET, "Executing begin_phase for ability {} ({} actions)", id,
                          def->begin_phase.size());
        if (auto ran = manager.execute_ability_action(id, def->targeting.aim_rules.shape, def->begin_phase);
            !ran)
            engine::log::error(LOG_TARGET, "Failed to execute begin_phase for ability {}: {}", id,
                               ran.error().debug_text());
    }
}

void execute_complete_phase_system(
    managers::PendingAbilityManager manager, engine::ecs::Res<assets::setup::AssetHandles> assets,
    engine::ecs::Query<Entity, engine::ecs::With<engine::anim::AnimationOverride>> animating) {
    struct Entry {
        std::string id;
        std::string ability_id;
        Entity caster;
    };
    // Owned copies again: the second loop ends casts, so it must not be walking `records()` at the
    // same time.
    std::vector<Entry> ready;
    for (const PendingAbility& record : manager.pending.get().records())
        if (record.state.is<PendingAbilityState::AwaitingResolution>())
            ready.push_back({record.instance_id, record.ability_id, record.caster});
    for (const Entry& entry : ready) {
        // The cast animation holds the effect back until it has played.
        if (animating.contains(entry.caster))
            continue;
        // A missing definition costs the cast its effects but not its ending, which happens below
        // this block.
        if (const ability_def::AbilityDef* def = lookup(manager, *assets, entry.ability_id)) {
            engine::log::info(LOG_TARGET, "Executing complete_phase for ability {} ({} actions)", entry.id,
                              def->complete_phase.size());
            if (auto ran = manager.execute_ability_action(entry.id, def->targeting.aim_rules.shape,
                                                          def->complete_phase);
                !ran)
                engine::log::error(LOG_TARGET, "Failed to execute complete_phase for ability {}: {}",
                                   entry.id, ran.error().debug_text());
        }
        // Kept outside the definition check and reached after a failed phase too. A cast left in
        // the awaiting state would be collected again on the next run and could apply its effects
        // twice.
        manager.complete_pending_ability(entry.id);
    }
}

engine::app::SystemConfigs execution_system_set() {
    return engine::app::systems(execute_begin_phase_system, execute_complete_phase_system);
}

} // namespace duskmere::gameplay::abilities::systems::initiation
