/*
 * Defines the run-time descriptions of the visual and audio types, reads a caster animation set
 * from JSON and picks the animation that opens a cast. The JSON carries no tag, so the reader
 * offers the value to both forms, one attempt each, and only a complete form becomes a set.
 */
#include "src/gameplay/abilities/visuals.hpp"

#include "engine/json/read.hpp"

namespace duskmere::gameplay::abilities::visuals {

DUSKMERE_REFLECT_VARIANT_DEFINE(CasterAnimationSet, value, STRUCT(Single, animation),
                                STRUCT(Staged, intro, looped_cast, release, recovery, interrupt))
DUSKMERE_REFLECT_DEFINE(TargetingPreviewVfx, vfx, scale_with_range)
DUSKMERE_REFLECT_DEFINE(ImpactVfxDef, vfx, attach_to_target, offset)
DUSKMERE_REFLECT_DEFINE(ProjectileVfxDef, vfx, trail_vfx)
DUSKMERE_REFLECT_ENUM_DEFINE(VfxAnchor, Caster, Target, Tile)
DUSKMERE_REFLECT_DEFINE(PersistentVfxDef, vfx, attach_to)
DUSKMERE_REFLECT_ENUM_DEFINE(AbilityCueEvent, ReleaseFrame, ImpactFrame, SummonFrame)
DUSKMERE_REFLECT_DEFINE(AbilityAnimationCue, event, animation_event_name)
DUSKMERE_REFLECT_DEFINE(AbilityVisuals, caster_animation, (targeting_preview, std::nullopt), (impact_vfx, {}),
                        (projectile_vfx, std::nullopt), (persistent_vfx, {}))
DUSKMERE_REFLECT_DEFINE(AbilityAudio, on_start, on_impact, on_finish)

namespace {
using Single = CasterAnimationSet::Single;
using Staged = CasterAnimationSet::Staged;
// These records supply what the reader below needs from each form: the read_json that an attempt
// calls and the list of its field names.
DUSKMERE_JSON_RECORD_DEFINE(Single, animation)
DUSKMERE_JSON_RECORD_DEFINE(Staged, intro, looped_cast, release, recovery, interrupt)

template <class Form>
std::expected<CasterAnimationSet, engine::json::Error> attempt(const engine::json::Value& value) {
    // Filled locally, so that a form which fails halfway leaves nothing behind for the next
    // attempt.
    Form form{};
    if (auto r = read_json(value, form); !r)
        return std::unexpected(std::move(r.error()));
    return CasterAnimationSet{std::move(form)};
}
} // namespace

engine::json::Result read_json(const engine::json::Value& value, CasterAnimationSet& out) {
    // Neither form takes an array: the set is always an object.
    if (!value.is_object())
        return std::unexpected(engine::json::untagged_mismatch("CasterAnimationSet"));
    using engine::json::RecordTag, engine::json::UntaggedForm;
    // The field lists decide whose refusal is reported when both forms fail. An object with a
    // malformed "intro" and a "release" names two Staged keys and no Single key, so the Staged
    // refusal comes back.
    auto read = engine::json::read_untagged<CasterAnimationSet>(
        value, "CasterAnimationSet", UntaggedForm{&attempt<Single>, json_record_fields(RecordTag<Single>{})},
        UntaggedForm{&attempt<Staged>, json_record_fields(RecordTag<Staged>{})});
    if (!read)
        return std::unexpected(std::move(read.error()));
    // Assigned only after a successful read: on failure the caller's set keeps its old value.
    out = std::move(*read);
    return {};
}

} // namespace duskmere::gameplay::abilities::visuals

namespace duskmere::gameplay::abilities::visuals {

std::optional<std::string> start_animation_name(const CasterAnimationSet& set) {
    if (const auto* single = std::get_if<CasterAnimationSet::Single>(&set.value))
        return single->animation;
    // std::get throws on the wrong alternative; with Single ruled out above, Staged is the one
    // left.
    const auto& staged = std::get<CasterAnimationSet::Staged>(set.value);
    if (staged.intro)
        return staged.intro;
    if (staged.looped_cast)
        return staged.looped_cast;
    // May itself be empty: a set with only recovery and interrupt yields no starting animation.
    return staged.release;
}

} // namespace duskmere::gameplay::abilities::visuals
