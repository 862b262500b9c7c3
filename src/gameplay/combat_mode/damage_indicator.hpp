#pragma once
// Floating feedback over actors in combat: health changes, regained mana, refused casts and any
// text another module asks for, each rising a little from the actor and fading within 1.2 s.

#include <string>
#include <string_view>

#include "engine/app/app.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/ecs/transform.hpp"
#include "engine/math/vec.hpp"
#include "engine/render/color.hpp"
#include "engine/render/text/text2d.hpp"

namespace duskmere::assets::setup {
struct AssetHandles;
}
namespace duskmere::gameplay::abilities::cast_request {
struct FailedCastRequest;
}
namespace duskmere::gameplay::entity_stats::combat_stats {
struct HealthStat;
struct ManaStat;
} // namespace duskmere::gameplay::entity_stats::combat_stats

namespace duskmere::gameplay::combat_mode::damage_indicator {

using engine::render::Color;

// Asks for one floating text above an entity.
struct CombatFeedbackText {
    engine::ecs::Entity entity;
    std::string text;
    engine::render::Color color;
};

// A floating text's lifetime and motion; y is upward.
struct FloatingText {
    engine::app::Timer timer;
    engine::math::Vec2 velocity;
};

inline constexpr float FLOATING_TEXT_SECONDS = 1.2f;
inline constexpr float FLOATING_TEXT_DEPTH = 800.0f;
inline constexpr float FLOATING_TEXT_SIZE = 8.0f;
// The downward pull on a rising text, in units per second squared.
inline constexpr float FLOATING_TEXT_GRAVITY = 180.0f;

inline constexpr Color DAMAGE_RED = Color::srgb(0.910f, 0.231f, 0.231f);
inline constexpr Color HEAL_GREEN = Color::srgb(0.329f, 0.494f, 0.392f);
inline constexpr Color MANA_BLUE = Color::srgb(0.302f, 0.396f, 0.706f);
inline constexpr Color FATIGUE_BROWN = Color::srgb(0.620f, 0.271f, 0.224f);
inline constexpr Color COOLDOWN_ORANGE = Color::srgb(0.984f, 0.420f, 0.114f);
inline constexpr Color TARGETING_YELLOW = Color::srgb(0.976f, 0.761f, 0.169f);
inline constexpr Color SILENCE_PURPLE = Color::srgb(0.180f, 0.133f, 0.184f);
inline constexpr Color TEXT_SHADOW = Color::srgb(0.196f, 0.235f, 0.224f);

// Queues one floating text a little above the anchor (a world position), with a random drift.
void spawn_floating_text(engine::ecs::Commands& commands, const assets::setup::AssetHandles& handles, float x,
                         float y, std::string text, Color color);

void health_indicators(
    engine::ecs::Commands commands, engine::ecs::Res<assets::setup::AssetHandles> handles,
    engine::ecs::Query<const entity_stats::combat_stats::HealthStat&, const engine::ecs::GlobalTransform&,
                       engine::ecs::Changed<entity_stats::combat_stats::HealthStat>>
        changed);
void mana_regen_indicators(
    engine::ecs::Commands commands, engine::ecs::Res<assets::setup::AssetHandles> handles,
    engine::ecs::Query<engine::ecs::Mut<entity_stats::combat_stats::ManaStat>, const engine::ecs::GlobalTransform&,
                       engine::ecs::Changed<entity_stats::combat_stats::ManaStat>>
        changed);
void feedback_indicators(engine::ecs::Commands commands,
                         engine::ecs::Res<assets::setup::AssetHandles> handles,
                         engine::ecs::MessageReader<CombatFeedbackText> messages,
                         engine::ecs::Query<const engine::ecs::GlobalTransform&> transforms);
void failed_cast_indicators(
    engine::ecs::Commands commands, engine::ecs::Res<assets::setup::AssetHandles> handles,
    engine::ecs::Query<const abilities::cast_request::FailedCastRequest&, const engine::ecs::GlobalTransform&,
                       engine::ecs::Added<abilities::cast_request::FailedCastRequest>>
        refused);
// Moves, fades and finally despawns every floating text. Runs in every frame, combat or not, so a
// text alive when a fight ends still finishes instead of hanging over the map.
void animate_floating_text(
    engine::ecs::Commands commands, engine::ecs::Res<engine::app::Time> time,
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::Mut<FloatingText>,
                       engine::ecs::Mut<engine::ecs::Transform>, engine::ecs::Mut<engine::render::TextColor>>
        texts);

struct DamageIndicatorPlugin {
    void build(engine::app::App& app);
};

} // namespace duskmere::gameplay::combat_mode::damage_indicator
