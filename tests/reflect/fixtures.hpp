#pragma once
// Fixture types shaped like the game's ability actions: a recursive enum with tuple variants holding
// records, records with optional and list fields, unit enums, an enum with a struct variant, and a
// library value type with its own path, JSON reader and variants of all three kinds.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/reflect/declare.hpp"

namespace fixture::dice {

struct Dice {
    // Alternatives nested in the type they belong to carry no default member initializers: those are
    // not usable before the enclosing class is complete, which would make the variant look
    // non-default-constructible. Value-initialization zeroes them instead.
    struct Static {
        std::int32_t value;
    };
    struct Random {
        std::int32_t value;
        std::uint32_t amount;
    };
    struct Bonus {
        std::int32_t value;
        std::uint32_t amount;
        std::int32_t bonus;
    };
    std::variant<Static, Random, Bonus> kind;
};

// A dice value is written as an integer or as a string such as "2d6" or "2d6+5".
engine::json::Result read_json(const engine::json::Value& value, Dice& out);

DUSKMERE_TYPE_PATH(Dice, "norrick_dice::Dice")
DUSKMERE_REFLECT_VARIANT(Dice, kind, TUPLE(Static, value), STRUCT(Random, value, amount),
                         STRUCT(Bonus, value, amount, bonus))

} // namespace fixture::dice

namespace fixture::abilities::actions {

using fixture::dice::Dice;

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
DUSKMERE_REFLECT_ENUM(ActionTarget, Caster, PrimaryTarget, SelectedTile, AffectedTiles, AffectedEntities,
                      TraversedTiles, TraversedEntities, SpawnedEntities)

enum class DamageType { Piercing, Blunt, Slash, Magic, Fire, Ice, Lightning, Poison, Holy, Dark };
DUSKMERE_REFLECT_ENUM(DamageType, Piercing, Blunt, Slash, Magic, Fire, Ice, Lightning, Poison, Holy, Dark)

enum class SpawnLocation : std::uint8_t { TargetTile, AffectedTiles, AdjacentToCaster, SelectedTile };
DUSKMERE_REFLECT_ENUM(SpawnLocation, TargetTile, AffectedTiles, AdjacentToCaster, SelectedTile)

enum class TargetType : std::uint8_t { Own, Ally, Enemy };
DUSKMERE_REFLECT_ENUM(TargetType, (Own, "self"), Ally, Enemy)

struct SpawnPlacementRule {
    struct ExactTileOnly {};
    struct NearestValidTile {
        std::uint32_t max_radius;
    };
    struct AnyAffectedTile {};
    struct FailIfNoValidTile {};
    std::variant<ExactTileOnly, NearestValidTile, AnyAffectedTile, FailIfNoValidTile> value;
};
DUSKMERE_REFLECT_VARIANT(SpawnPlacementRule, value, UNIT(ExactTileOnly), STRUCT(NearestValidTile, max_radius),
                         UNIT(AnyAffectedTile), UNIT(FailIfNoValidTile))

struct HitRules {
    bool can_miss = false;
    bool can_crit = false;
    std::int32_t base_accuracy = 0;
};
DUSKMERE_REFLECT(HitRules, can_miss, can_crit, base_accuracy)

struct DamageAction {
    ActionTarget target{};
    Dice amount;
    DamageType damage_type{};
    HitRules hit_rules;
};
DUSKMERE_REFLECT(DamageAction, target, amount, damage_type, hit_rules)

struct HealAction {
    ActionTarget target{};
    Dice amount;
};
DUSKMERE_REFLECT(HealAction, target, amount)

struct PushAction {
    ActionTarget target{};
    std::uint32_t distance = 0;
};
DUSKMERE_REFLECT(PushAction, target, distance)

struct PullAction {
    ActionTarget target{};
    std::uint32_t distance = 0;
};
DUSKMERE_REFLECT(PullAction, target, distance)

struct ApplyStatusAction {
    ActionTarget target{};
    std::string status;
    std::uint32_t duration = 0;
};
DUSKMERE_REFLECT(ApplyStatusAction, target, status, duration)

struct SpawnEntityAction {
    std::string prefab;
    SpawnLocation spawn_on{};
    SpawnPlacementRule placement_rule;
    std::optional<std::uint32_t> duration;
};
DUSKMERE_REFLECT(SpawnEntityAction, prefab, spawn_on, placement_rule, duration)

struct PlaySfxAction {
    std::string sfx;
    ActionTarget target{};
};
DUSKMERE_REFLECT(PlaySfxAction, sfx, target)

// Declared out of line: the generated code lives in fixtures.cpp.
enum class CasterMoveMode : std::uint8_t { TowardTarget, AlongAbilityLine, ToSelectedTile, DashPattern };
DUSKMERE_REFLECT_DECLARE(CasterMoveMode)

struct MoveCasterAction {
    CasterMoveMode mode{};
    std::uint32_t max_distance = 0;
    bool stop_on_collision = false;
};
DUSKMERE_REFLECT_DECLARE(MoveCasterAction)

struct WaitAction {
    float duration_seconds = 0;
};
DUSKMERE_REFLECT(WaitAction, duration_seconds)

struct AbilityAction;

struct SpawnProjectileAction {
    std::string projectile;
    std::vector<AbilityAction> on_hit;
    std::vector<AbilityAction> on_expire;
};
DUSKMERE_REFLECT(SpawnProjectileAction, projectile, on_hit, on_expire)

struct AbilityAction {
    std::variant<DamageAction, HealAction, PushAction, PullAction, ApplyStatusAction, SpawnEntityAction,
                 SpawnProjectileAction, PlaySfxAction, WaitAction>
        value;
};
DUSKMERE_REFLECT_VARIANT(AbilityAction, value, NEWTYPE(Damage), NEWTYPE(Heal), NEWTYPE(Push), NEWTYPE(Pull),
                         NEWTYPE(ApplyStatus), NEWTYPE(SpawnEntity), NEWTYPE(SpawnProjectile),
                         NEWTYPE(PlaySfx), NEWTYPE(Wait))

// A record with defaulted fields, an optional list and a list of unit enums.
struct StatusDef {
    std::string id;
    std::string name;
    std::string description;
    std::vector<AbilityAction> tick;
    std::optional<std::vector<AbilityAction>> sustain;
    std::vector<TargetType> allowed = {TargetType::Ally};
    float weight = 1.0f;
};
DUSKMERE_REFLECT(StatusDef, id, name, (description, default), (tick, default), sustain, (allowed, default),
                 (weight, default))

// An enum with a tuple variant of two fields.
struct Shape {
    struct Point {};
    struct Segment {
        std::int32_t from;
        std::int32_t to;
    };
    std::variant<Point, Segment> value;
};
DUSKMERE_REFLECT_VARIANT(Shape, value, UNIT(Point), TUPLE(Segment, from, to))

// A record carrying a field its description leaves out, and a record that holds one.
struct Ticket {
    std::uint32_t number = 0;
    std::string stub;
};
DUSKMERE_REFLECT_NOT_CLONEABLE(Ticket, stub)
DUSKMERE_REFLECT(Ticket, number)

struct Booking {
    std::string name;
    Ticket ticket;
};
DUSKMERE_REFLECT(Booking, name, ticket)

// A record with its own debug text.
struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};
bool write_debug(engine::reflect::Formatter& f, const Rgb& colour); // "#rrggbb"
DUSKMERE_REFLECT(Rgb, r, g, b)

// A tuple struct and a record with no fields.
struct ElementId {
    std::string value;
};
DUSKMERE_REFLECT_TUPLE(ElementId, value)

struct Marker {};
DUSKMERE_REFLECT(Marker)

} // namespace fixture::abilities::actions
