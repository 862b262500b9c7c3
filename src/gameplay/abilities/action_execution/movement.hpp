#pragma once
// Where a `MoveCaster` action would take its caster: the destination, whether it is blocked, and
// the tiles and creatures passed on the way (recorded in the execution context for later actions).

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "engine/ecs/ecs.hpp"
#include "engine/math/vec.hpp"
#include "libs/gridcore/tracking.hpp"
#include "src/gameplay/abilities/actions.hpp"
#include "src/gameplay/abilities/components.hpp"
#include "src/gameplay/abilities/targeting_managers.hpp"

namespace duskmere::gameplay::abilities::action_execution::movement {

using engine::ecs::Entity;
using engine::math::IVec2;

struct CasterMovePlan {
    Entity caster;
    IVec2 from;
    IVec2 to;
    // Something stands on `to` (the caster's own tile counts).
    bool blocked = false;
    friend bool operator==(const CasterMovePlan&, const CasterMovePlan&) = default;
};

// Steps from `start` by the signs of `offset`, at most `count` tiles (capped at the shape extent).
// With `stop_on_occupied` the walk ends before the first tile an object blocks.
std::vector<IVec2> walk_line(const targeting_managers::TargetingManager& targeting,
                             const norrick_gridcore::tracking::GridTracker& grid, IVec2 start, IVec2 offset,
                             std::uint32_t count, bool stop_on_occupied);

struct MovementHandler {
    engine::ecs::Res<norrick_gridcore::tracking::GridTracker> grid;
    targeting_managers::TargetingManager targeting;

    // Plans the move; the caster itself is not moved. Fails with the action's message: no target
    // for `TowardTarget`, no direction for `AlongAbilityLine`, or a blocked destination when the
    // action stops on collision.
    std::expected<CasterMovePlan, std::string>
    resolve_caster_move(components::AbilityExecutionContext& context, Entity caster, IVec2 caster_tile,
                        const actions::MoveCasterAction& action) const;
};
ENGINE_SYSTEM_PARAM(MovementHandler, grid, targeting)

} // namespace duskmere::gameplay::abilities::action_execution::movement
