#pragma once
// The combat log: what happens in a fight as plain English lines, written to the log and kept in
// order for the life of the program (the newest ones; see MAX_LINES).
#include "engine/app/app.hpp"
#include "engine/asset/assets.hpp"
#include "engine/ecs/ecs.hpp"

#include <cstddef>
#include <deque>
#include <string>

namespace duskmere::assets::setup {
struct AssetHandles;
}
namespace duskmere::gameplay::abilities::ability_def {
struct AbilityDef;
}
namespace duskmere::gameplay::abilities::components {
struct CastingAbility;
struct PendingAbilities;
} // namespace duskmere::gameplay::abilities::components
namespace duskmere::gameplay::entity_stats::combat_stats {
struct HealthStat;
}
namespace duskmere::gameplay::combat_mode::animation {
struct AttackExecuted;
}

namespace duskmere::gameplay::combat_mode::combat_log {

struct CombatLog {
    // A long session would otherwise grow the list without end; nothing reads further back.
    static constexpr std::size_t MAX_LINES = 1000;

    // Oldest first.
    std::deque<std::string> lines;

    // Writes the line to the log at info level (target "combat_log") and keeps it, dropping the
    // oldest line once MAX_LINES are kept.
    void push_line(std::string line);
};

// The entity's name as a line shows it: its `Name` (the empty text included), or "a creature"
// for an entity that is gone or has no name.
std::string display_name(const engine::ecs::Query<const engine::ecs::Name&>& names,
                         engine::ecs::Entity entity);

void log_attacks(engine::ecs::MessageReader<animation::AttackExecuted> attacks,
                 engine::ecs::Query<const engine::ecs::Name&> names, engine::ecs::ResMut<CombatLog> log);

void log_ability_casts(
    engine::ecs::Query<engine::ecs::Entity, const abilities::components::CastingAbility&,
                       engine::ecs::Changed<abilities::components::CastingAbility>>
        casters,
    engine::ecs::Res<abilities::components::PendingAbilities> pending,
    engine::ecs::Res<assets::setup::AssetHandles> handles,
    engine::ecs::Res<engine::asset::Assets<abilities::ability_def::AbilityDef>> definitions,
    engine::ecs::Query<const engine::ecs::Name&> names, engine::ecs::ResMut<CombatLog> log);

void log_damage_and_defeats(
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::Mut<entity_stats::combat_stats::HealthStat>,
                       engine::ecs::Changed<entity_stats::combat_stats::HealthStat>>
        changed,
    engine::ecs::Query<const engine::ecs::Name&> names, engine::ecs::ResMut<CombatLog> log);

// Creates `CombatLog` and adds the three logging systems (in combat, and in the frame after it).
void plugin(engine::app::App& app);

} // namespace duskmere::gameplay::combat_mode::combat_log
