#include "src/gameplay/combat_mode/combat_log.hpp"

#include "engine/log/log.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/abilities/ability_def.hpp"
#include "src/gameplay/abilities/components.hpp"
#include "src/gameplay/abilities/pending_abilities.hpp"
#include "src/gameplay/abilities/systems/initiation.hpp"
#include "src/gameplay/combat_mode/animation.hpp"
#include "src/gameplay/combat_mode/combat_resolution.hpp"
#include "src/gameplay/combat_mode/damage_indicator.hpp"
#include "src/gameplay/combat_mode/plugin.hpp"
#include "src/gameplay/entity_stats/combat_stats.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <utility>

namespace duskmere::gameplay::combat_mode::combat_log {

using namespace engine::ecs;

void CombatLog::push_line(std::string line) {
    engine::log::info("combat_log", "{}", line);
    while (lines.size() >= MAX_LINES)
        lines.pop_front();
    lines.push_back(std::move(line));
}

std::string display_name(const Query<const Name&>& names, Entity entity) {
    if (auto name = names.get(entity))
        return name->value;
    return "a creature";
}

void log_attacks(MessageReader<animation::AttackExecuted> attacks, Query<const Name&> names,
                 ResMut<CombatLog> log) {
    for (const animation::AttackExecuted* attack : attacks.read())
        log->push_line(fmt::format("{} attacked {}", display_name(names, attack->attacker),
                                   display_name(names, attack->target)));
}

void log_ability_casts(Query<Entity, const abilities::components::CastingAbility&,
                             Changed<abilities::components::CastingAbility>>
                           casters,
                       Res<abilities::components::PendingAbilities> pending,
                       Res<assets::setup::AssetHandles> handles,
                       Res<engine::asset::Assets<abilities::ability_def::AbilityDef>> definitions,
                       Query<const Name&> names, ResMut<CombatLog> log) {
    for (auto [entity, casting] : casters) {
        (void)entity;
        if (pending->empty())
            continue;
        const auto* cast = pending->get(casting.instance_id);
        if (!cast)
            continue;
        std::string ability = cast->ability_id;
        if (auto found = handles->abilities.find(cast->ability_id); found != handles->abilities.end())
            if (const auto* def = definitions->get(found->second.id()))
                ability = def->name;
        std::string target = cast->targeting.primary_target
                                 ? display_name(names, *cast->targeting.primary_target)
                             : cast->targeting.selected_tile ? std::string("the empty tile")
                                                             : std::string("the area");
        log->push_line(fmt::format("{} cast {} at {}", display_name(names, cast->caster), ability, target));
    }
}

void log_damage_and_defeats(Query<Entity, Mut<entity_stats::combat_stats::HealthStat>,
                                  Changed<entity_stats::combat_stats::HealthStat>>
                                changed,
                            Query<const Name&> names, ResMut<CombatLog> log) {
    // All the health lost since the last lines, heals of the same frame aside. The floating
    // numbers have read the changes before; the log takes them, which is no change of the stat.
    for (auto [entity, health] : changed) {
        const auto unread = std::exchange(health.bypass_change_detection().unread, {});
        if (unread.lost > 0)
            log->push_line(fmt::format("{} took {} damage", display_name(names, entity), unread.lost));
        if (unread.fell && health.get().value.current <= 0)
            log->push_line(fmt::format("{} was defeated", display_name(names, entity)));
    }
}

void plugin(engine::app::App& app) {
    app.init_resource<CombatLog>();
    // Health is read between the frame's last hit and its deaths, so a victim despawned by its
    // fatal blow is still there to be logged; and the group runs once more after the fight, which
    // the last blow can end in its own frame. It is read after the floating numbers, which show
    // the same changes.
    using namespace combat_resolution;
    app.add_systems(
        engine::app::Update,
        engine::app::systems(engine::app::SystemConfigs(log_damage_and_defeats)
                                 .after(damage_indicator::health_indicators)
                                 .after(handle_combat_resolution)
                                 .before(handle_death),
                             // A new cast is read in the frame it is made, before it runs: a delayed
                             // cast of an action loses its CastingAbility in that frame once it is
                             // parked, and a cast without an animation is over in it.
                             engine::app::SystemConfigs(log_ability_casts)
                                 .after(abilities::systems::initiation::create_pending_ability_system)
                                 .before(CombatSet::AbilityExecution),
                             engine::app::SystemConfigs(log_attacks)
                                 .after(animation::on_animation_complete_event)
                                 .before(handle_combat_resolution))
            .run_if(mode_manager::in_combat_or_just_left()));
}

} // namespace duskmere::gameplay::combat_mode::combat_log
