/*
 * Takes health from the targets of finished basic attacks and settles what happens to an actor
 * whose health has run out. The attack step and the death step are linked through HealthStat: the
 * first lowers it, and the second looks at actors whose HealthStat has changed, so it has to run
 * after the hit. From there the paths split by the tag on the "die" animation. When that animation
 * completes, one tag freezes the fallen player in place and the other removes a creature's corpse.
 */
#include "src/gameplay/combat_mode/combat_resolution.hpp"

#include "engine/app/state.hpp"
#include "libs/dice/roll.hpp"
#include "src/gameplay/combat_mode/animation.hpp"
#include "src/gameplay/combat_mode/player_turn.hpp"
#include "src/gameplay/entity_stats/combat_stats.hpp"
#include "src/gameplay/items/drops.hpp"
#include "src/gameplay/items/item_store.hpp"
#include "src/system/state.hpp"

namespace duskmere::gameplay::combat_mode::combat_resolution {

using namespace engine::ecs;
using entity_stats::combat_stats::HealthStat;

std::int32_t roll_basic_attack_damage(bool attacker_is_player) {
    norrick_dice::RandomSource random = norrick_dice::fork_random_source();
    return attacker_is_player ? norrick_dice::dice_roll_range(random, 30, 45)
                              : norrick_dice::dice_roll_range(random, 8, 20);
}

void handle_combat_resolution(MessageReader<animation::AttackExecuted> attacks, Commands commands,
                              Query<Entity, With<actors::tags::Player>> players,
                              Query<Mut<HealthStat>> health) {
    for (const animation::AttackExecuted* attack : attacks.read()) {
        const std::int32_t damage = roll_basic_attack_damage(players.contains(attack->attacker));
        auto stat = health.get(attack->target);
        // A target that is gone or has no HealthStat takes no damage and plays no "dmg" animation;
        // the other attacks are still handled.
        if (!stat)
            continue;
        (*stat)->lose(damage);
        // A fatal blow gets this override too. For a player, handle_death then replaces it with
        // "die".
        commands.entity(attack->target).insert(engine::anim::AnimationOverride::play("dmg"));
    }
}

// Without<Defeated> keeps a fallen player, who stays in the world, from falling again when its
// health changes later.
void handle_death(
    Commands commands, MessageWriter<items::drops::DropLoot> drops, ResMut<transition::CombatState> state,
    Query<Entity, const engine::render::Sprite&, const GlobalTransform&,
          const norrick_gridcore::components::GridArea&, const HealthStat&,
          const engine::anim::AnimationSetHandle&, const items::item_store::LootTable*,
          const actors::faction::Faction*, Has<actors::tags::Player>, Changed<HealthStat>, Without<Defeated>>
        dying) {
    for (auto [entity, sprite, transform, area, health, set, loot, faction, is_player] : dying) {
        // The test is on the health as it stands now, not on the blow: 0 is dead, 1 is alive.
        if (health.value.current > 0)
            continue;
        if (is_player) {
            // Out of the fight at once: a choice still open or queued is dropped with it.
            commands.entity(entity)
                .insert(Defeated{}, engine::anim::AnimationOverride::play("die", PLAYER_DEATH_TAG))
                .remove<player_turn::AwaitingPlayerInput, actions::QueuedAction>();
            // The player's entity is kept, so the loot, turn and despawn steps below must not run
            // for it.
            continue;
        }
        if (loot)
            drops.write(items::drops::DropLoot{loot->inventory, {area.x, area.y}});
        // An actor that neither holds nor awaits a turn is not reported as leaving.
        if (state.get().holds_or_awaits_turn(entity))
            state->fighter_leaves(entity, actors::faction::is_enemy(faction));
        commands.entity(entity).despawn();
        // The corpse is a new entity without HealthStat or LootTable, so it cannot die or drop
        // loot again. It takes the world translation, but not the rotation or scale. DespawnOnExit
        // removes it if the game is left before "die" completes.
        commands.spawn(
            area, Death{}, sprite, Transform::from_translation(transform.translation), set,
            engine::anim::AnimationStatus::named("die"),
            engine::anim::AnimationOverride::play("die", CORPSE_DEATH_TAG),
            engine::app::DespawnOnExit<system::state::GameState>{system::state::GameState::InGame});
    }
}

void hold_player_death_frame(
    MessageReader<engine::anim::AnimationCompleted> reports, Commands commands,
    Res<engine::asset::Assets<engine::anim::AnimationSet>> sets,
    Query<const engine::anim::AnimationSetHandle&, Mut<engine::anim::AnimationStatus>,
          Mut<engine::render::Sprite>, With<Defeated>>
        fallen) {
    for (const engine::anim::AnimationCompleted* report : reports.read()) {
        // Other completions, such as that of "dmg", must not freeze the player.
        if (report->data != PLAYER_DEATH_TAG)
            continue;
        auto found = fallen.get(report->entity);
        if (!found)
            continue;
        auto [handle, status, sprite] = *found;
        const engine::anim::AnimationSet* set = sets->get(handle.set.id());
        if (!set)
            continue;
        const engine::anim::FrameList* die = set->find("die");
        if (!die)
            continue;
        // Eight frames give step 7. An empty list gives 0 instead of wrapping below zero, and the
        // size check below then leaves the sprite alone.
        const std::uint32_t last = die->frames.empty() ? 0 : std::uint32_t(die->frames.size() - 1);
        status->name = "die";
        status->step = last;
        status->frame_time = 0.0f;
        if (sprite.get().texture_atlas && last < die->frames.size())
            sprite->texture_atlas->index = die->frames[last];
        commands.entity(report->entity).insert(engine::anim::AnimationPaused{});
    }
}

void despawn_death(MessageReader<engine::anim::AnimationCompleted> reports, Commands commands,
                   Query<Entity, With<Death>> corpses) {
    // Both the tag and the Death marker must match, so a report for a corpse already gone is
    // ignored.
    for (const engine::anim::AnimationCompleted* report : reports.read())
        if (report->data == CORPSE_DEATH_TAG && corpses.contains(report->entity))
            commands.entity(report->entity).despawn();
}

} // namespace duskmere::gameplay::combat_mode::combat_resolution
