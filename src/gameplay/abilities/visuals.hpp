#pragma once
// How a cast looks and sounds: the caster's animation, effect names for the preview, impacts,
// projectiles and lasting effects, and sound cues. Only the caster animation is played; the rest is
// read, kept and described.

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/json/value.hpp"
#include "engine/reflect/declare.hpp"

namespace duskmere::gameplay::abilities::visuals {

// One animation for the whole cast, or one per stage.
struct CasterAnimationSet {
    struct Single {
        std::string animation;
        friend bool operator==(const Single&, const Single&) = default;
    };
    struct Staged {
        std::optional<std::string> intro;
        std::optional<std::string> looped_cast;
        std::optional<std::string> release;
        std::optional<std::string> recovery;
        std::optional<std::string> interrupt;
        friend bool operator==(const Staged&, const Staged&) = default;
    };
    std::variant<Single, Staged> value;
    friend bool operator==(const CasterAnimationSet&, const CasterAnimationSet&) = default;
};

// An object only, without a tag: `Single` when it holds a string "animation", else `Staged`. An
// object that neither reads gives the refusal of the form whose keys it names most (see
// engine::json::read_untagged); any other value is "data did not match any variant of untagged enum
// CasterAnimationSet".
engine::json::Result read_json(const engine::json::Value& value, CasterAnimationSet& out);
DUSKMERE_REFLECT_DECLARE(CasterAnimationSet)

// The animation that starts a cast: a single set's animation, else the first stage present of
// intro, looped_cast and release; none when a staged set has none of the three.
std::optional<std::string> start_animation_name(const CasterAnimationSet& set);

struct TargetingPreviewVfx {
    std::string vfx;
    bool scale_with_range = false;
    friend bool operator==(const TargetingPreviewVfx&, const TargetingPreviewVfx&) = default;
};
DUSKMERE_REFLECT_DECLARE(TargetingPreviewVfx)

struct ImpactVfxDef {
    std::string vfx;
    bool attach_to_target = false;
    std::pair<float, float> offset{0.0f, 0.0f};
    friend bool operator==(const ImpactVfxDef&, const ImpactVfxDef&) = default;
};
DUSKMERE_REFLECT_DECLARE(ImpactVfxDef)

struct ProjectileVfxDef {
    std::string vfx;
    std::optional<std::string> trail_vfx;
    friend bool operator==(const ProjectileVfxDef&, const ProjectileVfxDef&) = default;
};
DUSKMERE_REFLECT_DECLARE(ProjectileVfxDef)

enum class VfxAnchor : std::uint8_t { Caster, Target, Tile };
DUSKMERE_REFLECT_DECLARE(VfxAnchor)

struct PersistentVfxDef {
    std::string vfx;
    VfxAnchor attach_to = VfxAnchor::Caster;
    friend bool operator==(const PersistentVfxDef&, const PersistentVfxDef&) = default;
};
DUSKMERE_REFLECT_DECLARE(PersistentVfxDef)

// A moment within a caster animation; described, with no JSON form and no user yet.
enum class AbilityCueEvent : std::uint8_t { ReleaseFrame, ImpactFrame, SummonFrame };
DUSKMERE_REFLECT_DECLARE(AbilityCueEvent)

struct AbilityAnimationCue {
    AbilityCueEvent event = AbilityCueEvent::ReleaseFrame;
    std::string animation_event_name;
    friend bool operator==(const AbilityAnimationCue&, const AbilityAnimationCue&) = default;
};
DUSKMERE_REFLECT_DECLARE(AbilityAnimationCue)

struct AbilityVisuals {
    CasterAnimationSet caster_animation;
    std::optional<TargetingPreviewVfx> targeting_preview;
    std::vector<ImpactVfxDef> impact_vfx;
    std::optional<ProjectileVfxDef> projectile_vfx;
    std::vector<PersistentVfxDef> persistent_vfx;
    friend bool operator==(const AbilityVisuals&, const AbilityVisuals&) = default;
};
DUSKMERE_REFLECT_DECLARE(AbilityVisuals)

// The game plays no sound; the cues are carried.
struct AbilityAudio {
    std::optional<std::string> on_start;
    std::optional<std::string> on_impact;
    std::optional<std::string> on_finish;
    friend bool operator==(const AbilityAudio&, const AbilityAudio&) = default;
};
DUSKMERE_REFLECT_DECLARE(AbilityAudio)

} // namespace duskmere::gameplay::abilities::visuals
