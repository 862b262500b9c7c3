#include "src/gameplay/movement/processing.hpp"

#include "engine/reflect/engine_types.hpp"

#include "libs/gridcore/offset_tween.hpp"
#include "libs/gridcore/tile_size.hpp"
#include "src/gameplay/movement/bodies.hpp"
#include "src/gameplay/movement/path_manager.hpp"

#include <cmath>
#include <limits>

namespace duskmere::gameplay::movement::processing {

DUSKMERE_REFLECT_ENUM_DEFINE(InputSource, Defer, Immediate)
DUSKMERE_REFLECT_DEFINE(MovementTarget, source, target)
DUSKMERE_REFLECT_DEFINE(MovementPath, path)
DUSKMERE_REFLECT_DEFINE(IsMoving)
DUSKMERE_REFLECT_DEFINE(MovementConfiguration, tween_time, animation_name, idle_animation_name)

using engine::anim::Direction;
using norrick_gridcore::components::GridArea;

Direction facing_after_step(Direction facing, IVec2 from, IVec2 to) {
    if (to.x < from.x) {
        switch (facing) {
        case Direction::RightUp:
        case Direction::LeftUp:
            return Direction::LeftUp;
        case Direction::LeftDown:
        case Direction::RightDown:
            return Direction::LeftDown;
        default:
            return Direction::Left;
        }
    }
    if (to.x > from.x) {
        switch (facing) {
        case Direction::LeftUp:
        case Direction::RightUp:
            return Direction::RightUp;
        case Direction::LeftDown:
        case Direction::RightDown:
            return Direction::RightDown;
        default:
            return Direction::Right;
        }
    }
    return facing;
}

namespace {

// Whether a walker takes the first step of `rest`, the tiles it has yet to walk in order, given what
// its footprint meets on each (`held`): onto no body, always; past bodies it may pass, only when the
// rest of the walk meets no body it may not pass and ends where no body stands, so that a walk
// stopped later never leaves it inside another body; onto a body it may not pass, never.
template <class Held> bool takes_step(const std::vector<IVec2>& rest, Held&& held) {
    if (rest.empty())
        return false;
    const bodies::TileOccupancy first = held(rest.front());
    if (first != bodies::TileOccupancy::Shared)
        return first == bodies::TileOccupancy::Free;
    for (std::size_t i = 1; i + 1 < rest.size(); ++i)
        if (held(rest[i]) == bodies::TileOccupancy::Blocked)
            return false;
    return rest.size() > 1 && held(rest.back()) == bodies::TileOccupancy::Free;
}

} // namespace

float step_seconds(const MovementConfiguration& config) {
    const float t = config.tween_time;
    return std::isfinite(t) && t > 0.0f ? t : 0.0f;
}

void process_movement_target(engine::ecs::Query<Entity, engine::ecs::Mut<GridArea>, const MovementTarget*,
                                                std::optional<engine::ecs::Mut<MovementPath>>,
                                                std::optional<engine::ecs::Mut<engine::anim::Facing>>,
                                                engine::ecs::Mut<engine::anim::AnimationStatus>,
                                                const MovementConfiguration*, engine::ecs::Without<IsMoving>>
                                 movers,
                             engine::ldtk::MapQuery map, bodies::Bodies bodies,
                             engine::ecs::Commands commands,
                             engine::ecs::MessageWriter<MovementUnreachable> unreachable,
                             engine::ecs::MessageWriter<MovementReached> reached) {
    static const MovementConfiguration defaults{};
    std::optional<world::interaction::navigation::NavigationMap> nav;
    for (auto [entity, area, target, path, facing, status, configuration] : movers) {
        const MovementConfiguration& config = configuration ? *configuration : defaults;
        const IVec2 old{area.get().x, area.get().y};
        // A walk under way ends where it stands: it must not go on playing the walk, and whoever
        // waits for its end must hear of it. The walk animation tells a walk under way from a
        // request that never took a step (or one whose end was already reported).
        auto end_walk_here = [&, &status = status] {
            if (status.get().name == config.animation_name &&
                config.animation_name != config.idle_animation_name) {
                engine::anim::set_animation(status, config.idle_animation_name);
                reached.write(MovementReached{entity, old});
                return true;
            }
            return false;
        };
        IVec2 next;
        // The tiles still to walk, next first.
        std::vector<IVec2> rest;
        if (target) {
            if (!nav)
                nav.emplace(map);
            auto route = path_manager::find_path_on_map(*nav, old, target->target, {});
            if (!route || route->size() < 2) {
                unreachable.write(MovementUnreachable{entity, target->target});
                commands.entity(entity).remove<MovementTarget>();
                // A walk that runs into a wall ends where it stands, like a stopped one.
                end_walk_here();
                continue;
            }
            next = (*route)[1];
            rest.assign(route->begin() + 1, route->end());
        } else if (path) {
            if (path->get().path.empty()) {
                commands.entity(entity).remove<MovementPath>();
                continue;
            }
            next = (*path)->path.back();
            (*path)->path.pop_back();
            rest.push_back(next);
            rest.insert(rest.end(), path->get().path.rbegin(), path->get().path.rend());
        } else {
            continue;
        }

        // The route search knows no bodies, and a ready path may be stale: the step is taken only
        // where the mover's footprint meets no body it may not pass, and never where the walk could
        // end inside another body. Refused, the walk ends where it stands, like one that runs into a
        // wall; a ready path that never took a step is reported ended all the same, for the move
        // that waits on it.
        const std::uint32_t size = bodies::edge_of(area.get());
        const auto held = [&, entity = entity](IVec2 t) {
            return bodies.occupancy(bodies::square_at(t.x, t.y, size), entity);
        };
        if (!takes_step(rest, held)) {
            unreachable.write(MovementUnreachable{entity, next});
            commands.entity(entity).remove<MovementTarget, MovementPath>();
            if (!end_walk_here() && !target)
                reached.write(MovementReached{entity, old});
            continue;
        }

        area->x = next.x;
        area->y = next.y;
        const float tile = static_cast<float>(norrick_gridcore::TILE_SIZE.load(std::memory_order_relaxed));
        const engine::math::Vec2 offset{static_cast<float>(std::int64_t(old.x) - next.x) * tile,
                                        static_cast<float>(std::int64_t(old.y) - next.y) * tile};
        commands.entity(entity).insert(IsMoving{},
                                       norrick_gridcore::render::GridRenderOffset{offset.x, offset.y});
        commands.spawn(norrick_tween::Tween<norrick_gridcore::render::TweenGridOffset>::between(
                           offset, {0.0f, 0.0f}, engine::app::Duration::from_secs_f32(step_seconds(config)))
                           .with_user_data(MOVEMENT_TWEEN_USER_DATA),
                       norrick_tween::TweenMode::Once, norrick_tween::TweenTarget{entity});
        if (facing && next.x != old.x) {
            const Direction turned = facing_after_step(facing->get().direction, old, next);
            if (turned != facing->get().direction)
                (*facing)->direction = turned;
        }
        engine::anim::set_animation(status, config.animation_name);
    }
}

void on_segment_ended(
    engine::ecs::MessageReader<norrick_tween::TweenComplete> completed,
    engine::ecs::Query<const GridArea&, const MovementTarget*, const MovementPath*,
                       engine::ecs::Mut<engine::anim::AnimationStatus>, const MovementConfiguration*>
        movers,
    engine::ecs::Commands commands, engine::ecs::MessageWriter<MovementSegmentCompleted> segments,
    engine::ecs::MessageWriter<MovementReached> reached) {
    for (const auto* done : completed.read()) {
        if (done->user_data != MOVEMENT_TWEEN_USER_DATA)
            continue;
        auto mover = movers.get(done->entity);
        if (!mover)
            continue;
        auto [area, target, path, status, configuration] = *mover;
        const Entity entity = done->entity;
        const IVec2 tile{area.x, area.y};
        segments.write(MovementSegmentCompleted{entity, tile});
        auto e = commands.entity(entity);
        if (target) {
            if (tile != target->target) {
                e.remove<IsMoving>();
                continue;
            }
            e.remove<IsMoving, MovementTarget>();
        } else if (path) {
            if (!path->path.empty()) {
                e.remove<IsMoving>();
                continue;
            }
            e.remove<IsMoving, MovementPath>();
        } else {
            e.remove<IsMoving>();
        }
        engine::anim::set_animation(status, configuration ? configuration->idle_animation_name : "idle");
        reached.write(MovementReached{entity, tile});
    }
}

} // namespace duskmere::gameplay::movement::processing
