/*
 * Value types that nest into one `TargetingDef`, compared member by member through defaulted
 * equality. Choices that carry parameters are structs around a `std::variant` called `value`, read
 * with `std::get_if` or `std::visit`; plain choices are one-byte enums. A default-built
 * `TargetingDef` selects a unit with range `SelfOnly` and a `SingleTile` effect, because a variant
 * starts on its first alternative.
 */
#pragma once
// The targeting block of an ability definition: where it is aimed from, how far it reaches, what the
// player picks, which picks are admissible, which tiles the effect covers and the aiming preview.
// Pure data; the targeting manager and the cast pipeline interpret it.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "engine/reflect/declare.hpp"

namespace duskmere::gameplay::abilities::targeting {

enum class TargetOrigin : std::uint8_t { Caster, SelectedTile, SummonedEntity };
DUSKMERE_REFLECT_DECLARE(TargetOrigin)

// Grid (Manhattan) distances from the caster's anchor tile.
struct RangeDef {
    struct SelfOnly {
        friend bool operator==(const SelfOnly&, const SelfOnly&) = default;
    };
    // Reaches from the caster's own tile out to `distance`, that distance included.
    struct Fixed {
        std::uint32_t distance;
        friend bool operator==(const Fixed&, const Fixed&) = default;
    };
    // Both ends are included. With `min` 2 and `max` 4 the tiles at distance 2, 3 and 4 qualify; a
    // `min` above `max` leaves none.
    struct MinMax {
        std::uint32_t min;
        std::uint32_t max;
        friend bool operator==(const MinMax&, const MinMax&) = default;
    };
    // Carries no distance of its own; `collect_valid_target_tiles` uses a reach of 5 for it.
    struct WeaponRange {
        friend bool operator==(const WeaponRange&, const WeaponRange&) = default;
    };
    // `SelfOnly` must stay first to remain the default range.
    std::variant<SelfOnly, Fixed, MinMax, WeaponRange> value;
    friend bool operator==(const RangeDef&, const RangeDef&) = default;
};
DUSKMERE_REFLECT_DECLARE(RangeDef)

enum class SelectionShape : std::uint8_t { Unit, Tile, Direction, Line, Cone, Area };
DUSKMERE_REFLECT_DECLARE(SelectionShape)

enum class FactionTargetRule : std::uint8_t { SelfOnly, Ally, Enemy, Neutral, Any };
DUSKMERE_REFLECT_DECLARE(FactionTargetRule)

enum class TargetKind : std::uint8_t { Actor, Tile, Obstacle, Corpse, Summon };
DUSKMERE_REFLECT_DECLARE(TargetKind)

struct TargetFilters {
    // Tested along the grid line from the caster: an occupied tile strictly between the two ends
    // hides the target.
    bool require_visible = false;
    // This flag and the next are consulted for selections other than `Unit`.
    bool require_walkable_tile = false;
    bool require_empty_tile = false;
    // Consulted for `Unit` selections. An empty list means no faction test, not that nobody is
    // allowed.
    std::vector<FactionTargetRule> allowed_factions;
    std::vector<TargetKind> allowed_kinds;
    friend bool operator==(const TargetFilters&, const TargetFilters&) = default;
};
DUSKMERE_REFLECT_DECLARE(TargetFilters)

// The tiles an effect covers around its aim tile (counts in tiles, `arc` in degrees).
struct EffectShape {
    struct SingleTile {
        friend bool operator==(const SingleTile&, const SingleTile&) = default;
    };
    // Straight-line distance, so radius 1 covers the aim tile and its four direct neighbours,
    // without the diagonals.
    struct Circle {
        std::uint32_t radius;
        friend bool operator==(const Circle&, const Circle&) = default;
    };
    // `radius` is the half-size: radius 1 covers 3 by 3 tiles, radius 2 covers 5 by 5.
    struct Square {
        std::uint32_t radius;
        friend bool operator==(const Square&, const Square&) = default;
    };
    // Without `pierce` the line ends on the first blocking tile, which is still covered; with it,
    // blockers are ignored.
    struct Line {
        std::uint32_t length;
        bool pierce;
        friend bool operator==(const Line&, const Line&) = default;
    };
    // `arc` is the full opening angle, half of it on either side of the direction.
    struct Cone {
        std::uint32_t length;
        std::uint32_t arc;
        friend bool operator==(const Cone&, const Cone&) = default;
    };
    struct Cross {
        std::uint32_t radius;
        friend bool operator==(const Cross&, const Cross&) = default;
    };
    // Straight-line distances with both ends included; `min` 0 therefore covers the centre as
    // well.
    struct Ring {
        std::uint32_t min;
        std::uint32_t max;
        friend bool operator==(const Ring&, const Ring&) = default;
    };
    // Ends before the first blocking tile, where a `Line` would include it.
    struct Path {
        std::uint32_t max_length;
        friend bool operator==(const Path&, const Path&) = default;
    };
    struct CustomPattern {
        std::string name;
        friend bool operator==(const CustomPattern&, const CustomPattern&) = default;
    };
    // `SingleTile` must stay first to remain the default shape.
    std::variant<SingleTile, Circle, Square, Line, Cone, Cross, Ring, Path, CustomPattern> value;
    friend bool operator==(const EffectShape&, const EffectShape&) = default;
};
DUSKMERE_REFLECT_DECLARE(EffectShape)

// Carried with the definition; the shape expansion does not consult it.
enum class RotationMode : std::uint8_t { Fixed, FaceTarget, CardinalOnly, EightWay };
DUSKMERE_REFLECT_DECLARE(RotationMode)

struct AimRules {
    EffectShape shape;
    RotationMode rotation_mode = RotationMode::Fixed;
    bool stop_on_blocker = false;
    friend bool operator==(const AimRules&, const AimRules&) = default;
};
DUSKMERE_REFLECT_DECLARE(AimRules)

struct PreviewHints {
    bool show_targeting_overlay = true;
    bool show_affected_tiles = true;
    friend bool operator==(const PreviewHints&, const PreviewHints&) = default;
};
DUSKMERE_REFLECT_DECLARE(PreviewHints)

struct TargetingDef {
    TargetOrigin origin = TargetOrigin::Caster;
    RangeDef range;
    SelectionShape selection = SelectionShape::Unit;
    TargetFilters filters;
    AimRules aim_rules;
    PreviewHints preview;
    friend bool operator==(const TargetingDef&, const TargetingDef&) = default;
};
DUSKMERE_REFLECT_DECLARE(TargetingDef)

} // namespace duskmere::gameplay::abilities::targeting
