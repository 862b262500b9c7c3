#include "src/gameplay/combat_mode/ai/movement.hpp"

#include "engine/log/log.hpp"
#include "engine/reflect/reflect.hpp"

#include <algorithm>
#include <cstdlib>

namespace duskmere::gameplay::combat_mode::ai {

using actions::CombatActionType;
using actions::QueuedAction;
using gameplay::movement::path_manager::TargetConstraints;
using spawning::template_file::BasicAiType;

namespace {

constexpr std::string_view LOG_TARGET = "duskmere::gameplay::combat_mode::ai";

QueuedAction action_of(CombatActionType type, std::uint64_t cost) {
    QueuedAction out;
    out.action_type = type;
    out.cost = cost;
    return out;
}

QueuedAction wait() {
    return action_of(CombatActionType::Wait, 0);
}

QueuedAction attack(Entity target, std::string name) {
    QueuedAction out = action_of(CombatActionType::Attack, 1);
    out.target = target;
    out.action_name = std::move(name);
    return out;
}

// The tiles between two footprints, counted as a Manhattan distance: 1 when they touch side by
// side, 0 when they overlap. Between single tiles it is the distance of their origins. A size below
// one tile counts as one.
std::uint64_t footprint_gap(IVec2 a, IVec2 a_size, IVec2 b, IVec2 b_size) {
    auto axis = [](std::int64_t a0, std::int64_t a_len, std::int64_t b0, std::int64_t b_len) {
        const std::int64_t a1 = a0 + std::max<std::int64_t>(a_len, 1) - 1;
        const std::int64_t b1 = b0 + std::max<std::int64_t>(b_len, 1) - 1;
        return std::uint64_t(std::max<std::int64_t>({0, b0 - a1, a0 - b1}));
    };
    return axis(a.x, a_size.x, b.x, b_size.x) + axis(a.y, a_size.y, b.y, b_size.y);
}

// How far the decider stands from its nearest foe (which must be known).
std::uint64_t gap_to_nearest_foe(const AiDecisionContext& ctx) {
    return footprint_gap(ctx.caster_position, ctx.caster_size, *ctx.nearest_foe_position, ctx.nearest_foe_size);
}

} // namespace

std::optional<AttackBand> attack_band(BasicAiType type) {
    switch (type) {
    case BasicAiType::Melee:
        return AttackBand{1, 1, 1};
    case BasicAiType::Ranged:
        return AttackBand{2, 5, 3};
    case BasicAiType::None:
        break;
    }
    return std::nullopt;
}

QueuedAction decide_by_ai_type(AIType type, AiDecisionContext& ctx) {
    switch (type) {
    case AIType::Aggressive:
        return decide_chase_action(ctx);
    case AIType::Defensive:
        engine::log::info(LOG_TARGET, "## Defensive AI: Defending");
        return action_of(CombatActionType::Defend, 1);
    case AIType::Support:
        // A skill without a request spends nothing and would be chosen again and again, holding the
        // turn for ever; waiting ends it.
        engine::log::info(LOG_TARGET, "## Support AI: Using skill");
        return wait();
    case AIType::Guard: {
        // A guard holds its post: only a foe within its own attack reach is attacked.
        const std::uint32_t reach = attack_band(ctx.basic_ai_type).value_or(AttackBand{1, 1, 1}).max_range;
        if (ctx.nearest_foe && ctx.nearest_foe_position &&
            gap_to_nearest_foe(ctx) <= reach) {
            engine::log::info(LOG_TARGET, "## Guard AI: Enemy in range, attacking");
            return attack(*ctx.nearest_foe, "Guard Attack");
        }
        engine::log::info(LOG_TARGET, "## Guard AI: No enemy nearby, waiting");
        return wait();
    }
    case AIType::Coward:
        // Held in place it cannot run: the move would be refused and cost it a point every time.
        if (ctx.held) {
            engine::log::info(LOG_TARGET, "## Coward AI: Held in place, waiting");
            return wait();
        }
        engine::log::info(LOG_TARGET, "## Coward AI: Moving away");
        return action_of(CombatActionType::Move, 1);
    }
    return wait();
}

QueuedAction decide_chase_action(AiDecisionContext& ctx) {
    const auto band = attack_band(ctx.basic_ai_type);
    if (!band || !ctx.nearest_foe_position)
        return wait();
    // Measured between the footprints: beside any tile of a big foe a melee fighter strikes,
    // where the distance between origins would send it round the foe for ever.
    const std::uint64_t d = gap_to_nearest_foe(ctx);
    const TargetConstraints k{
        ctx.caster,        gameplay::movement::path_manager::speed_from_grid_speed(ctx.grid_speed),
        ctx.action_points, 1,
        band->min_range,   band->max_range,
        band->ideal_range, 2};
    if (!ctx.nearest_foe)
        return wait();
    if (d < band->min_range)
        return movement::plan_chase_move(ctx, *ctx.nearest_foe, k);
    if (d <= band->max_range)
        return attack(*ctx.nearest_foe, "attack");
    return movement::plan_chase_move(ctx, *ctx.nearest_foe, k);
}

namespace movement {

QueuedAction plan_chase_move(AiDecisionContext& ctx, Entity nearest_foe, const TargetConstraints& k) {
    // Held in place, it waits for the foe to come.
    if (ctx.held)
        return wait();
    const IVec2 target = ctx.nearest_foe_position.value_or(IVec2{0, 0});
    auto path = gameplay::movement::path_manager::find_path_into_range(ctx.paths, ctx.caster_position, target,
                                                                       k, ctx.reach);
    if (!path) {
        engine::log::warn(LOG_TARGET,
                          "## Chase AI Constrained: No path to target entity {} with constraints {}",
                          nearest_foe, engine::reflect::debug_text(k));
        return wait();
    }
    if (path->path.size() < 2) {
        engine::log::warn(LOG_TARGET, "## Chase AI Constrained: No valid path found, waiting");
        return wait();
    }
    QueuedAction move = action_of(CombatActionType::Move, path->ap_cost);
    move.target_area = std::vector<IVec2>(path->path.rbegin(), path->path.rend() - 1);
    return move;
}

} // namespace movement

} // namespace duskmere::gameplay::combat_mode::ai
