/*
 * Shows combat events as short texts that drift, fall and fade above the entities concerned.
 * Changed health and mana, refused casts and feedback messages each have a system that picks a
 * text and colour, and they share one spawning function; a separate system then moves the texts
 * and removes them when their timers end. The amounts come from the unread changes stored in the
 * stats, which mana gives up here but health keeps for the combat log. This makes the order of
 * systems matter, both for health and for refused casts.
 */
#include "src/gameplay/combat_mode/damage_indicator.hpp"

#include <algorithm>
#include <utility>

#include "libs/dice/roll.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/abilities/cast_request.hpp"
#include "src/gameplay/combat_mode/combat_resolution.hpp"
#include "src/gameplay/combat_mode/completion.hpp"
#include "src/gameplay/combat_mode/plugin.hpp"
#include "src/gameplay/entity_stats/combat_stats.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"

#include <fmt/format.h>

namespace duskmere::gameplay::combat_mode::damage_indicator {

using namespace engine::ecs;
using abilities::cast_request::CastFailureReason;
using abilities::cast_request::FailedCastRequest;
using entity_stats::combat_stats::HealthStat;
using entity_stats::combat_stats::ManaStat;

namespace {

// The refusal word is the cast pipeline's; the colour groups the reasons for the eye.
Color failure_color(CastFailureReason reason) {
    // Action points and stamina share one colour. A reason without its own case, including one
    // added later, gets the targeting colour.
    switch (reason) {
    case CastFailureReason::InsufficientActionPoints:
    case CastFailureReason::InsufficientStamina:
        return FATIGUE_BROWN;
    case CastFailureReason::InsufficientMana:
        return MANA_BLUE;
    case CastFailureReason::InsufficientHealth:
        return DAMAGE_RED;
    case CastFailureReason::OnCooldown:
        return COOLDOWN_ORANGE;
    case CastFailureReason::Silenced:
        return SILENCE_PURPLE;
    default:
        return TARGETING_YELLOW;
    }
}

} // namespace

void spawn_floating_text(Commands& commands, const assets::setup::AssetHandles& handles, float x, float y,
                         std::string text, Color color) {
    // Three separate draws, so that start position, upward speed and sideways speed vary
    // independently and texts spawned together spread apart.
    const float u1 = norrick_dice::random_unit_float();
    const float u2 = norrick_dice::random_unit_float();
    const float u3 = norrick_dice::random_unit_float();
    using namespace engine::render;
    // With draws between 0 and 1, the text starts up to 4 units left or right of x, moves sideways
    // at up to 18 units a second and rises at 55 to 85. For example, u1 = 0.75 shifts it by +2, u2
    // = 0.5 gives a rise of 70 and u3 = 0.25 a drift of -9.
    commands.spawn(
        Text2d{std::move(text)}, TextFont{handles.get_font("light"), FLOATING_TEXT_SIZE, FontSmoothing::None},
        TextColor{color}, Text2dShadow{TEXT_SHADOW, {0.5f, 0.5f}},
        Transform::from_xyz(x + (u1 - 0.5f) * 8.0f, y + 12.0f, FLOATING_TEXT_DEPTH),
        FloatingText{engine::app::Timer::from_seconds(FLOATING_TEXT_SECONDS, engine::app::TimerMode::Once),
                     {(u3 - 0.5f) * 36.0f, 55.0f + 30.0f * u2}});
}

void health_indicators(Commands commands, Res<assets::setup::AssetHandles> handles,
                       Query<const HealthStat&, const GlobalTransform&, Changed<HealthStat>> changed) {
    // Everything lost and gained since the last numbers, each as its own number: a heal does not
    // hide a blow of the same frame. The gain floats a line above the loss. The combat log, which
    // reads after this, takes the changes.
    for (auto [health, transform] : changed) {
        // Read without being cleared, because the log still needs it. The log has to empty it
        // afterwards, or a loss of 12 followed by one of 5 would show as -12 and then -17.
        const auto& unread = health.unread;
        const float x = transform.translation.x, y = transform.translation.y;
        if (unread.lost > 0)
            spawn_floating_text(commands, handles.get(), x, y, fmt::format("-{}", unread.lost), DAMAGE_RED);
        // With 20 lost and 5 gained, "-20" starts from y and "+5" from one text size higher; a
        // gain alone is not raised.
        if (unread.gained > 0)
            spawn_floating_text(commands, handles.get(), x, unread.lost > 0 ? y + FLOATING_TEXT_SIZE : y,
                                fmt::format("+{}", unread.gained), HEAL_GREEN);
    }
}

void mana_regen_indicators(Commands commands, Res<assets::setup::AssetHandles> handles,
                           Query<Mut<ManaStat>, const GlobalTransform&, Changed<ManaStat>> changed) {
    // All the mana gained since the last numbers; spending is silent. Taking the changes is no
    // change of the stat.
    for (auto [mana, transform] : changed) {
        // A write through the ordinary access would mark ManaStat as changed and bring the entity
        // back on the next run. The exchange clears the spent amount along with the gained one.
        const auto unread = std::exchange(mana.bypass_change_detection().unread, {});
        if (unread.gained > 0)
            spawn_floating_text(commands, handles.get(), transform.translation.x, transform.translation.y,
                                fmt::format("+{}", unread.gained), MANA_BLUE);
    }
}

void feedback_indicators(Commands commands, Res<assets::setup::AssetHandles> handles,
                         MessageReader<CombatFeedbackText> messages,
                         Query<const GlobalTransform&> transforms) {
    // A message whose entity is gone or has no GlobalTransform is dropped, since there is no place
    // to show it.
    for (const CombatFeedbackText* message : messages.read())
        if (auto transform = transforms.get(message->entity))
            spawn_floating_text(commands, handles.get(), transform->translation.x, transform->translation.y,
                                message->text, message->color);
}

// Added<FailedCastRequest> gives one text per refusal even if the request stays for several
// frames. A reason for which word returns nothing shows no text.
void failed_cast_indicators(
    Commands commands, Res<assets::setup::AssetHandles> handles,
    Query<const FailedCastRequest&, const GlobalTransform&, Added<FailedCastRequest>> refused) {
    for (auto [failure, transform] : refused)
        if (auto word = abilities::cast_request::word(failure.reason))
            spawn_floating_text(commands, handles.get(), transform.translation.x, transform.translation.y,
                                std::string(*word), failure_color(failure.reason));
}

void animate_floating_text(
    Commands commands, Res<engine::app::Time> time,
    Query<Entity, Mut<FloatingText>, Mut<Transform>, Mut<engine::render::TextColor>> texts) {
    const float dt = time->delta_secs();
    for (auto [entity, floating, transform, color] : texts) {
        // Gravity changes the speed first, and the new speed then moves the text, so it rises more
        // and more slowly before it falls.
        floating->velocity.y -= FLOATING_TEXT_GRAVITY * dt;
        transform->translation.x += floating->velocity.x * dt;
        transform->translation.y += floating->velocity.y * dt;
        // The timer advances before it is read, so the fade and the removal below use this frame's
        // time.
        floating->timer.tick(time->delta);
        const float f = floating->timer.fraction();
        // The text keeps its own alpha for the first 60 percent of its life, then fades in a
        // straight line: at f = 0.8 alpha is 0.5, at f = 1 it is 0. The clamp absorbs rounding at
        // both ends.
        if (f > 0.6f)
            color->color.set_alpha(std::clamp(1.0f - (f - 0.6f) / 0.4f, 0.0f, 1.0f));
        if (floating->timer.finished())
            commands.entity(entity).despawn();
    }
}

void DamageIndicatorPlugin::build(engine::app::App& app) {
    // Registers the message type that feedback_indicators reads.
    app.add_message<CombatFeedbackText>();
    app.add_systems(engine::app::Update, engine::app::systems(mana_regen_indicators, feedback_indicators)
                                             .in_set(CombatSet::AnimationTracking));
    // Between the frame's last hit and its deaths, so that a fatal blow's number shows where its
    // victim stood; and once more after the fight, which that blow can end in its own frame.
    app.add_systems(engine::app::Update, engine::app::SystemConfigs(health_indicators)
                                             .after(combat_resolution::handle_combat_resolution)
                                             .before(combat_resolution::handle_death)
                                             .run_if(mode_manager::in_combat_or_just_left()));
    // Runs without a combat condition, so texts still in the air when a fight ends finish their
    // flight and are despawned.
    app.add_systems(engine::app::Update, animate_floating_text);
    // complete_skill_actions removes FailedCastRequest, so running after it could leave no request
    // to show.
    app.add_systems(engine::app::Update, engine::app::SystemConfigs(failed_cast_indicators)
                                             .in_set(CombatSet::AbilityExecution)
                                             .before(completion::complete_skill_actions));
}

} // namespace duskmere::gameplay::combat_mode::damage_indicator
