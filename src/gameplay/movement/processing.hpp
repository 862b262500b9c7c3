#pragma once
// Path-following movement: a MovementTarget (searched anew before every step) or a ready
// MovementPath walks a grid entity tile by tile. Each step moves GridArea at once and hides the jump
// behind a tween of the render offset; the ends of steps and walks are reported as messages.
//
// A step never takes the walker's footprint onto a body it may not pass (one of another side), and
// a walk never ends inside another body (movement::bodies); a refused step ends the walk there.
//
// To stop a walk, remove MovementTarget and MovementPath; the step under way finishes its tween and
// then reports the arrival. IsMoving belongs to the step and is removed only when it ends, so a new
// request never starts a second step on top of a running one.
#include "engine/anim/anim.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/ldtk/plugin.hpp"
#include "engine/math/vec.hpp"
#include "engine/reflect/declare.hpp"
#include "libs/gridcore/components.hpp"
#include "libs/tween/components.hpp"
#include "src/gameplay/movement/bodies.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace duskmere::gameplay::movement::processing {

using engine::ecs::Entity;
using engine::math::IVec2;

// Who set a target: pointer presses (Defer) or direction input and combat (Immediate).
enum class InputSource : std::uint8_t { Defer, Immediate };
DUSKMERE_REFLECT_DECLARE(InputSource)

struct MovementTarget {
    InputSource source = InputSource::Defer;
    IVec2 target;
    bool operator==(const MovementTarget&) const = default;
};
DUSKMERE_REFLECT_DECLARE(MovementTarget)

// The route to walk: destination first, next tile last.
struct MovementPath {
    std::vector<IVec2> path;
    bool operator==(const MovementPath&) const = default;
};
DUSKMERE_REFLECT_DECLARE(MovementPath)

// A step is under way.
struct IsMoving {
    bool operator==(const IsMoving&) const = default;
};
DUSKMERE_REFLECT_DECLARE(IsMoving)

// Seconds per tile and the animations of walking and of standing.
struct MovementConfiguration {
    float tween_time = 0.3f;
    std::string animation_name = "walk";
    std::string idle_animation_name = "idle";
    bool operator==(const MovementConfiguration&) const = default;
};
DUSKMERE_REFLECT_DECLARE(MovementConfiguration)

// The user data that marks the tween of a step.
inline constexpr std::uint32_t MOVEMENT_TWEEN_USER_DATA = 192;

struct MovementUnreachable {
    Entity entity;
    IVec2 tile;
};
struct MovementSegmentCompleted {
    Entity entity;
    IVec2 tile;
};
struct MovementReached {
    Entity entity;
    IVec2 tile;
};

// The facing after a step from `from` to `to`: only a change of x turns it.
engine::anim::Direction facing_after_step(engine::anim::Direction facing, IVec2 from, IVec2 to);

// Seconds a step takes; a negative, infinite or NaN configuration makes the step end on its first tick.
float step_seconds(const MovementConfiguration& config);

void process_movement_target(
    engine::ecs::Query<Entity, engine::ecs::Mut<norrick_gridcore::components::GridArea>,
                       const MovementTarget*, std::optional<engine::ecs::Mut<MovementPath>>,
                       std::optional<engine::ecs::Mut<engine::anim::Facing>>,
                       engine::ecs::Mut<engine::anim::AnimationStatus>, const MovementConfiguration*,
                       engine::ecs::Without<IsMoving>>
        movers,
    engine::ldtk::MapQuery map, bodies::Bodies bodies, engine::ecs::Commands commands,
    engine::ecs::MessageWriter<MovementUnreachable> unreachable,
    engine::ecs::MessageWriter<MovementReached> reached);

void on_segment_ended(engine::ecs::MessageReader<norrick_tween::TweenComplete> completed,
                      engine::ecs::Query<const norrick_gridcore::components::GridArea&, const MovementTarget*,
                                         const MovementPath*, engine::ecs::Mut<engine::anim::AnimationStatus>,
                                         const MovementConfiguration*>
                          movers,
                      engine::ecs::Commands commands,
                      engine::ecs::MessageWriter<MovementSegmentCompleted> segments,
                      engine::ecs::MessageWriter<MovementReached> reached);

} // namespace duskmere::gameplay::movement::processing
