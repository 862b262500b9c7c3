#pragma once
// The end of a fighter: a basic attack's hit, and what becomes of an actor whose health reaches 0.
// A creature leaves a corpse that plays "die" and vanishes, and drops its loot; the player falls
// and stays on its last death frame.
#include "engine/anim/anim.hpp"
#include "engine/asset/assets.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/ecs/transform.hpp"
#include "engine/render/sprite.hpp"
#include "libs/gridcore/components.hpp"
#include "src/actors/faction.hpp"
#include "src/actors/tags.hpp"
#include "src/gameplay/combat_mode/transition.hpp"

namespace duskmere::gameplay::combat_mode::animation {
struct AttackExecuted;
}
namespace duskmere::gameplay::entity_stats::combat_stats {
struct HealthStat;
}
namespace duskmere::gameplay::items {
namespace item_store {
struct LootTable;
}
namespace drops {
struct DropLoot;
}
} // namespace duskmere::gameplay::items

namespace duskmere::gameplay::combat_mode::combat_resolution {

// On the corpse entity spawned for a dead non-player actor.
struct Death {};

// On the player's character once its health has reached 0.
struct Defeated {};

// Override data of the two death animations.
inline constexpr engine::anim::AnimationData PLAYER_DEATH_TAG = 222222;
inline constexpr engine::anim::AnimationData CORPSE_DEATH_TAG = 111111;

// A basic attack's damage: 30 to 45 from the player, 8 to 20 from anyone else.
std::int32_t roll_basic_attack_damage(bool attacker_is_player);

void handle_combat_resolution(
    engine::ecs::MessageReader<animation::AttackExecuted> attacks, engine::ecs::Commands commands,
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<actors::tags::Player>> players,
    engine::ecs::Query<engine::ecs::Mut<entity_stats::combat_stats::HealthStat>> health);

void handle_death(
    engine::ecs::Commands commands, engine::ecs::MessageWriter<items::drops::DropLoot> drops,
    engine::ecs::ResMut<transition::CombatState> state,
    engine::ecs::Query<
        engine::ecs::Entity, const engine::render::Sprite&, const engine::ecs::GlobalTransform&,
        const norrick_gridcore::components::GridArea&, const entity_stats::combat_stats::HealthStat&,
        const engine::anim::AnimationSetHandle&, const items::item_store::LootTable*,
        const actors::faction::Faction*, engine::ecs::Has<actors::tags::Player>,
        engine::ecs::Changed<entity_stats::combat_stats::HealthStat>, engine::ecs::Without<Defeated>>
        dying);

// Holds the fallen player on the last frame of "die".
void hold_player_death_frame(
    engine::ecs::MessageReader<engine::anim::AnimationCompleted> reports, engine::ecs::Commands commands,
    engine::ecs::Res<engine::asset::Assets<engine::anim::AnimationSet>> sets,
    engine::ecs::Query<const engine::anim::AnimationSetHandle&,
                       engine::ecs::Mut<engine::anim::AnimationStatus>,
                       engine::ecs::Mut<engine::render::Sprite>, engine::ecs::With<Defeated>>
        fallen);

void despawn_death(engine::ecs::MessageReader<engine::anim::AnimationCompleted> reports,
                   engine::ecs::Commands commands,
                   engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<Death>> corpses);

} // namespace duskmere::gameplay::combat_mode::combat_resolution
