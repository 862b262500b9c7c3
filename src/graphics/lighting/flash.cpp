/*
 * Builds a light and, as a separate entity, the tween that acts on it. The tween finds the light
 * by id and lowers its radius to zero, and the despawn request in its user data ends the light on
 * completion. The radius moves only while a tick system for TweenPointLightRadius is registered,
 * which the lighting plugin does.
 */
#include "src/graphics/lighting/flash.hpp"

#include "engine/ecs/transform.hpp"
#include "engine/render/light.hpp"
#include "engine/render/visibility.hpp"
#include "libs/tween/components.hpp"
#include "src/graphics/lighting/tween_point_light_radius.hpp"

namespace duskmere::graphics::lighting {

using engine::render::LightFalloff;

void spawn_light_flash(engine::ecs::Commands& commands, engine::math::Vec3 position, float radius) {
    engine::render::PointLight2d light;
    light.color = engine::render::Color::srgba(0.247f, 0.357f, 0.455f, 1.0f);
    light.intensity = 2.0f;
    light.radius = radius;
    // The tween writes `radius` alone, so this stays at 1.5 times the starting radius.
    light.core = engine::render::LightCore{1.5f * radius, 0.0f, LightFalloff::Smooth};
    light.falloff = LightFalloff::Smooth;
    light.angle = engine::render::LightAngle{360.0f, 360.0f};
    light.cast_shadows = true;
    light.offset = {};
    const auto flash = commands.spawn(engine::ecs::Transform::from_translation(position),
                                      engine::render::Visibility::Inherited, light);
    using norrick_tween::components::Tween;
    // The easing is fast at first: halfway through, the eased fraction is 0.75, so a radius of 40
    // is already down to 10.
    commands.spawn(Tween<TweenPointLightRadius>::between(radius, 0.0f,
                                                         engine::app::Duration::from_secs_f32(FLASH_SECONDS),
                                                         norrick_tween::EaseKind::QuadraticOut)
                       .with_user_data(norrick_tween::components::DESPAWN_ON_COMPLETE),
                   norrick_tween::components::TweenMode::Once,
                   norrick_tween::components::TweenTarget{flash.id()});
}

} // namespace duskmere::graphics::lighting
