#pragma once
// The vocabulary of ability effects: one action of a phase, a status tick, a channel's turn or a
// projectile's follow-up, with the records and small enumerations the actions share. Pure data;
// the executor interprets it.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/json/value.hpp"
#include "engine/reflect/declare.hpp"
#include "libs/dice/dice.hpp"

namespace duskmere::gameplay::abilities::actions {

using norrick_dice::Dice;

// What an action applies to; resolved against the execution context when the action runs.
enum class ActionTarget : std::uint8_t {
    Caster,
    PrimaryTarget,
    SelectedTile,
    AffectedTiles,
    AffectedEntities,
    TraversedTiles,
    TraversedEntities,
    SpawnedEntities,
};
DUSKMERE_REFLECT_DECLARE(ActionTarget)

// Also the key of the resistances of combat stats and of the resistance modifier target.
enum class DamageType : std::uint8_t {
    Piercing,
    Blunt,
    Slash,
    Magic,
    Fire,
    Ice,
    Lightning,
    Poison,
    Holy,
    Dark
};
DUSKMERE_REFLECT_DECLARE(DamageType)

enum class SpawnLocation : std::uint8_t { TargetTile, AffectedTiles, AdjacentToCaster, SelectedTile };
DUSKMERE_REFLECT_DECLARE(SpawnLocation)

enum class SpawnTeamRule : std::uint8_t { InheritCaster, Neutral, Opposing };
DUSKMERE_REFLECT_DECLARE(SpawnTeamRule)

struct SpawnPlacementRule {
    struct ExactTileOnly {
        friend bool operator==(const ExactTileOnly&, const ExactTileOnly&) = default;
    };
    struct NearestValidTile {
        std::uint32_t max_radius;
        friend bool operator==(const NearestValidTile&, const NearestValidTile&) = default;
    };
    struct AnyAffectedTile {
        friend bool operator==(const AnyAffectedTile&, const AnyAffectedTile&) = default;
    };
    struct FailIfNoValidTile {
        friend bool operator==(const FailIfNoValidTile&, const FailIfNoValidTile&) = default;
    };
    std::variant<ExactTileOnly, NearestValidTile, AnyAffectedTile, FailIfNoValidTile> value;

    friend bool operator==(const SpawnPlacementRule&, const SpawnPlacementRule&) = default;
};
DUSKMERE_REFLECT_DECLARE(SpawnPlacementRule)

enum class CasterMoveMode : std::uint8_t { TowardTarget, AlongAbilityLine, ToSelectedTile, DashPattern };
DUSKMERE_REFLECT_DECLARE(CasterMoveMode)

enum class ProjectileOrigin : std::uint8_t { Caster, WeaponMuzzle, SelectedTile };
DUSKMERE_REFLECT_DECLARE(ProjectileOrigin)

enum class ProjectileTargeting : std::uint8_t { TargetEntity, TargetTile, Direction };
DUSKMERE_REFLECT_DECLARE(ProjectileTargeting)

struct HitRules {
    bool can_miss = false;
    bool can_crit = false;
    std::int32_t base_accuracy = 0;
    friend bool operator==(const HitRules&, const HitRules&) = default;
};
DUSKMERE_REFLECT_DECLARE(HitRules)

struct AbilityAction;

struct MoveCasterAction {
    CasterMoveMode mode = CasterMoveMode::TowardTarget;
    std::uint32_t max_distance = 0;
    bool stop_on_collision = false;
    friend bool operator==(const MoveCasterAction&, const MoveCasterAction&) = default;
};
DUSKMERE_REFLECT_DECLARE(MoveCasterAction)

struct DamageAction {
    ActionTarget target = ActionTarget::Caster;
    Dice amount;
    DamageType damage_type = DamageType::Piercing;
    HitRules hit_rules;
    friend bool operator==(const DamageAction&, const DamageAction&) = default;
};
DUSKMERE_REFLECT_DECLARE(DamageAction)

struct HealAction {
    ActionTarget target = ActionTarget::Caster;
    Dice amount;
    friend bool operator==(const HealAction&, const HealAction&) = default;
};
DUSKMERE_REFLECT_DECLARE(HealAction)

struct ApplyStatusAction {
    ActionTarget target = ActionTarget::Caster;
    std::string status;
    std::uint32_t duration = 0;
    friend bool operator==(const ApplyStatusAction&, const ApplyStatusAction&) = default;
};
DUSKMERE_REFLECT_DECLARE(ApplyStatusAction)

struct RemoveStatusAction {
    ActionTarget target = ActionTarget::Caster;
    std::string status;
    friend bool operator==(const RemoveStatusAction&, const RemoveStatusAction&) = default;
};
DUSKMERE_REFLECT_DECLARE(RemoveStatusAction)

struct PushAction {
    ActionTarget target = ActionTarget::Caster;
    std::uint32_t distance = 0;
    friend bool operator==(const PushAction&, const PushAction&) = default;
};
DUSKMERE_REFLECT_DECLARE(PushAction)

// The same fields as a push, but a type of its own: reflection never takes one for the other.
struct PullAction {
    ActionTarget target = ActionTarget::Caster;
    std::uint32_t distance = 0;
    friend bool operator==(const PullAction&, const PullAction&) = default;
};
DUSKMERE_REFLECT_DECLARE(PullAction)

struct TeleportAction {
    ActionTarget target = ActionTarget::Caster;
    ActionTarget destination = ActionTarget::Caster;
    friend bool operator==(const TeleportAction&, const TeleportAction&) = default;
};
DUSKMERE_REFLECT_DECLARE(TeleportAction)

struct SpawnEntityAction {
    std::string prefab;
    SpawnLocation spawn_on = SpawnLocation::TargetTile;
    SpawnTeamRule team_rule = SpawnTeamRule::InheritCaster;
    SpawnPlacementRule placement_rule;
    // Absent means the spawned entity stays; 0 is a duration of its own.
    std::optional<std::uint32_t> duration;
    friend bool operator==(const SpawnEntityAction&, const SpawnEntityAction&) = default;
};
DUSKMERE_REFLECT_DECLARE(SpawnEntityAction)

struct SpawnHazardAction {
    std::string hazard;
    ActionTarget tiles = ActionTarget::Caster;
    std::uint32_t duration = 0;
    friend bool operator==(const SpawnHazardAction&, const SpawnHazardAction&) = default;
};
DUSKMERE_REFLECT_DECLARE(SpawnHazardAction)

// The one record that holds actions, so an action is a tree.
struct SpawnProjectileAction {
    std::string projectile;
    ProjectileOrigin from = ProjectileOrigin::Caster;
    ProjectileTargeting toward = ProjectileTargeting::TargetEntity;
    std::vector<AbilityAction> on_hit;
    std::vector<AbilityAction> on_expire;
    friend bool operator==(const SpawnProjectileAction&, const SpawnProjectileAction&);
};
DUSKMERE_REFLECT_DECLARE(SpawnProjectileAction)

struct ModifyTerrainAction {
    ActionTarget target = ActionTarget::Caster;
    std::string terrain_type;
    friend bool operator==(const ModifyTerrainAction&, const ModifyTerrainAction&) = default;
};
DUSKMERE_REFLECT_DECLARE(ModifyTerrainAction)

struct PlayVfxAction {
    std::string vfx;
    ActionTarget target = ActionTarget::Caster;
    friend bool operator==(const PlayVfxAction&, const PlayVfxAction&) = default;
};
DUSKMERE_REFLECT_DECLARE(PlayVfxAction)

struct PlaySfxAction {
    std::string sfx;
    ActionTarget target = ActionTarget::Caster;
    friend bool operator==(const PlaySfxAction&, const PlaySfxAction&) = default;
};
DUSKMERE_REFLECT_DECLARE(PlaySfxAction)

struct WaitAction {
    float duration_seconds = 0.0f;
    friend bool operator==(const WaitAction&, const WaitAction&) = default;
};
DUSKMERE_REFLECT_DECLARE(WaitAction)

// One action, of fifteen kinds; the alternatives' order is the kind's variant index.
struct AbilityAction {
    using Kind =
        std::variant<MoveCasterAction, DamageAction, HealAction, ApplyStatusAction, RemoveStatusAction,
                     PushAction, PullAction, TeleportAction, SpawnEntityAction, SpawnHazardAction,
                     SpawnProjectileAction, ModifyTerrainAction, PlayVfxAction, PlaySfxAction, WaitAction>;
    Kind value;

    AbilityAction() = default;
    template <class Record>
    requires(!std::is_same_v<std::remove_cvref_t<Record>, AbilityAction> &&
             std::is_constructible_v<Kind, Record&&>) AbilityAction(Record&& record)
        : value(std::forward<Record>(record)) {}

    template <class Record> const Record* get_if() const { return std::get_if<Record>(&value); }
    template <class Record> Record* get_if() { return std::get_if<Record>(&value); }
    std::size_t index() const { return value.index(); }

    friend bool operator==(const AbilityAction&, const AbilityAction&) = default;
};
DUSKMERE_REFLECT_DECLARE(AbilityAction)

// Reads one action from a parsed JSON value: a one-member object whose key names the kind and whose
// value is the kind's record. Checks the shape, then the key, then that a record is given, then the
// record.
std::expected<AbilityAction, engine::json::Error>
deserialize_ability_action(const engine::json::Value& value);

} // namespace duskmere::gameplay::abilities::actions
