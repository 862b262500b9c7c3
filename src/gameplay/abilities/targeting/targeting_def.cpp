/*
 * Defines the reflection data for the targeting types declared in the header, naming their
 * enumerators, variant alternatives and fields. The lists are kept by hand, so a change to a type
 * in the header needs the matching change here.
 */
#include "src/gameplay/abilities/targeting/targeting_def.hpp"

namespace duskmere::gameplay::abilities::targeting {

// In the variant lists `UNIT` is an alternative without fields, `TUPLE` holds one value, as
// `Fixed` does its distance, and `STRUCT` names its fields, as `MinMax` does `min` and `max`.
DUSKMERE_REFLECT_ENUM_DEFINE(TargetOrigin, Caster, SelectedTile, SummonedEntity)
DUSKMERE_REFLECT_VARIANT_DEFINE(RangeDef, value, UNIT(SelfOnly), TUPLE(Fixed, distance),
                                STRUCT(MinMax, min, max), UNIT(WeaponRange))
DUSKMERE_REFLECT_ENUM_DEFINE(SelectionShape, Unit, Tile, Direction, Line, Cone, Area)
DUSKMERE_REFLECT_ENUM_DEFINE(FactionTargetRule, SelfOnly, Ally, Enemy, Neutral, Any)
DUSKMERE_REFLECT_ENUM_DEFINE(TargetKind, Actor, Tile, Obstacle, Corpse, Summon)
DUSKMERE_REFLECT_DEFINE(TargetFilters, require_visible, require_walkable_tile, (require_empty_tile, false),
                        allowed_factions, allowed_kinds)
DUSKMERE_REFLECT_VARIANT_DEFINE(EffectShape, value, UNIT(SingleTile), STRUCT(Circle, radius),
                                STRUCT(Square, radius), STRUCT(Line, length, pierce),
                                STRUCT(Cone, length, arc), STRUCT(Cross, radius), STRUCT(Ring, min, max),
                                STRUCT(Path, max_length), TUPLE(CustomPattern, name))
DUSKMERE_REFLECT_ENUM_DEFINE(RotationMode, Fixed, FaceTarget, CardinalOnly, EightWay)
DUSKMERE_REFLECT_DEFINE(AimRules, shape, rotation_mode, stop_on_blocker)
DUSKMERE_REFLECT_DEFINE(PreviewHints, show_targeting_overlay, show_affected_tiles)
DUSKMERE_REFLECT_DEFINE(TargetingDef, origin, range, selection, filters, aim_rules, (preview, PreviewHints{}))

} // namespace duskmere::gameplay::abilities::targeting
