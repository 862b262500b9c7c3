#pragma once
// The cast world with what the phases and the multi-turn systems also read, abilities with action
// lists, and turn messages written by hand.

#include "cast_fixture.hpp"
#include "engine/ldtk/plugin.hpp"
#include "libs/dice/core.hpp"
#include "src/gameplay/abilities/status/def.hpp"
#include "src/gameplay/combat_mode/manager.hpp"
#include "src/spawning/template_file.hpp"

namespace cast_test {

using abilities::actions::AbilityAction;
using abilities::actions::ActionTarget;
using abilities::actions::DamageAction;
using abilities::actions::HealAction;
using combat_mode::manager::TurnEnded;
using combat_mode::manager::TurnStarted;
using entity_stats::combat_stats::HealthStat;

inline HealAction heal(ActionTarget target, const char* amount) {
    return HealAction{target, *norrick_dice::dice_parse(amount)};
}
inline DamageAction hit(ActionTarget target, const char* amount) {
    return DamageAction{target, *norrick_dice::dice_parse(amount), abilities::actions::DamageType::Blunt, {}};
}

// An ability without a cast animation: it resolves in the frame it is cast.
inline AbilityDef quick(std::string id, std::vector<AbilityAction> begin,
                        std::vector<AbilityAction> complete) {
    AbilityDef def = ability(std::move(id), {RangeDef::Fixed{8}}, 0);
    def.visuals = {};
    def.begin_phase = std::move(begin);
    def.complete_phase = std::move(complete);
    return def;
}

struct PhaseWorld : CastWorld {
    PhaseWorld() {
        app.insert_resource(engine::asset::Assets<abilities::status::def::StatusEffectDef>{});
        app.insert_resource(engine::asset::Assets<duskmere::spawning::template_file::SpawnTemplateFile>{});
        app.insert_resource(engine::asset::Assets<engine::ldtk::LdtkProject>{});
    }
    // An actor with 20 health, 10 of them left.
    Entity wounded(std::int32_t x, std::int32_t y, std::uint64_t ap = 3) {
        Entity e = actor(x, y, ap);
        world().insert(e, HealthStat{{10, 10, 20}});
        return e;
    }
    std::int32_t hp(Entity e) { return get<HealthStat>(e)->value.current; }
    void started(Entity e) {
        world().resource_mut<engine::ecs::Messages<TurnStarted>>().write(TurnStarted{e});
    }
    void ended(Entity e) { world().resource_mut<engine::ecs::Messages<TurnEnded>>().write(TurnEnded{e}); }
    const PendingAbility* find(const std::string& id) { return pending().get(id); }
};

} // namespace cast_test
