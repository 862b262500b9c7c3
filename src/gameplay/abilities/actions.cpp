/*
 * Defines the reflection data for the action types of the header and reads single actions from
 * JSON by means of it. The lists below are kept by hand beside those types, so a member or kind
 * added in the header has to be listed here too before reflection knows of it. Projectile actions
 * hold further actions, which makes both reading and comparing recursive.
 */
#include "src/gameplay/abilities/actions.hpp"

namespace duskmere::gameplay::abilities::actions {

// The lists keep the header's order, for enumerators, fields and variant alternatives alike. Of
// the placement rules only NearestValidTile carries data, its max_radius; the others are bare
// names.
DUSKMERE_REFLECT_ENUM_DEFINE(ActionTarget, Caster, PrimaryTarget, SelectedTile, AffectedTiles,
                             AffectedEntities, TraversedTiles, TraversedEntities, SpawnedEntities)
DUSKMERE_REFLECT_ENUM_DEFINE(DamageType, Piercing, Blunt, Slash, Magic, Fire, Ice, Lightning, Poison, Holy,
                             Dark)
DUSKMERE_REFLECT_ENUM_DEFINE(SpawnLocation, TargetTile, AffectedTiles, AdjacentToCaster, SelectedTile)
DUSKMERE_REFLECT_ENUM_DEFINE(SpawnTeamRule, InheritCaster, Neutral, Opposing)
DUSKMERE_REFLECT_VARIANT_DEFINE(SpawnPlacementRule, value, UNIT(ExactTileOnly),
                                STRUCT(NearestValidTile, max_radius), UNIT(AnyAffectedTile),
                                UNIT(FailIfNoValidTile))
DUSKMERE_REFLECT_ENUM_DEFINE(CasterMoveMode, TowardTarget, AlongAbilityLine, ToSelectedTile, DashPattern)
DUSKMERE_REFLECT_ENUM_DEFINE(ProjectileOrigin, Caster, WeaponMuzzle, SelectedTile)
DUSKMERE_REFLECT_ENUM_DEFINE(ProjectileTargeting, TargetEntity, TargetTile, Direction)

DUSKMERE_REFLECT_DEFINE(HitRules, can_miss, can_crit, base_accuracy)
DUSKMERE_REFLECT_DEFINE(MoveCasterAction, mode, max_distance, stop_on_collision)
DUSKMERE_REFLECT_DEFINE(DamageAction, target, amount, damage_type, hit_rules)
DUSKMERE_REFLECT_DEFINE(HealAction, target, amount)
DUSKMERE_REFLECT_DEFINE(ApplyStatusAction, target, status, duration)
DUSKMERE_REFLECT_DEFINE(RemoveStatusAction, target, status)
DUSKMERE_REFLECT_DEFINE(PushAction, target, distance)
DUSKMERE_REFLECT_DEFINE(PullAction, target, distance)
DUSKMERE_REFLECT_DEFINE(TeleportAction, target, destination)
DUSKMERE_REFLECT_DEFINE(SpawnEntityAction, prefab, spawn_on, team_rule, placement_rule, duration)
DUSKMERE_REFLECT_DEFINE(SpawnHazardAction, hazard, tiles, duration)
DUSKMERE_REFLECT_DEFINE(SpawnProjectileAction, projectile, from, toward, on_hit, on_expire)
DUSKMERE_REFLECT_DEFINE(ModifyTerrainAction, target, terrain_type)
DUSKMERE_REFLECT_DEFINE(PlayVfxAction, vfx, target)
DUSKMERE_REFLECT_DEFINE(PlaySfxAction, sfx, target)
DUSKMERE_REFLECT_DEFINE(WaitAction, duration_seconds)

DUSKMERE_REFLECT_VARIANT_DEFINE(AbilityAction, value, NEWTYPE(MoveCaster), NEWTYPE(Damage), NEWTYPE(Heal),
                                NEWTYPE(ApplyStatus), NEWTYPE(RemoveStatus), NEWTYPE(Push), NEWTYPE(Pull),
                                NEWTYPE(Teleport), NEWTYPE(SpawnEntity), NEWTYPE(SpawnHazard),
                                NEWTYPE(SpawnProjectile), NEWTYPE(ModifyTerrain), NEWTYPE(PlayVfx),
                                NEWTYPE(PlaySfx), NEWTYPE(Wait))

bool operator==(const SpawnProjectileAction& a, const SpawnProjectileAction& b) {
    // Written out here because the header declares this record while AbilityAction is still
    // incomplete, and comparing the lists needs the whole type. A new field must be added by hand.
    // Lists compare element by element, so Damage then Push differs from Push then Damage; nested
    // projectiles come back to this operator until a list is empty.
    return a.projectile == b.projectile && a.from == b.from && a.toward == b.toward && a.on_hit == b.on_hit &&
           a.on_expire == b.on_expire;
}

std::expected<AbilityAction, engine::json::Error>
deserialize_ability_action(const engine::json::Value& value) {
    // For example, a Wait object holding duration_seconds 0.5 becomes a WaitAction, variant index
    // 14. Failures come back as the error value.
    return engine::json::read<AbilityAction>(value);
}

} // namespace duskmere::gameplay::abilities::actions
