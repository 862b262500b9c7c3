/*
 * Turns a decider's ability list into one queued action. collect_ai_candidates drops the abilities
 * that cannot be used now, and for the rest best_placement tries the aims their selection kind
 * allows and keeps the highest scoring one. That score times the ability's weight becomes the
 * candidate's weight; a target outside the range band sends the ability through move_then_cast,
 * which yields a walk at full or half weight, or nothing. choose_ai_ability then draws a single
 * candidate by weight. The stats of the combatants and the caster's anchor cell are worked out at
 * most once per call and shared by the abilities.
 */
#include "src/gameplay/combat_mode/ai/targeting.hpp"

#include "libs/dice/roll.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/abilities/status/manager.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace duskmere::gameplay::combat_mode::ai::targeting {

using abilities::ability_def::AbilityDef;
using abilities::actions::HealAction;
using abilities::actions::SpawnEntityAction;
using abilities::targeting::EffectShape;
using abilities::targeting::FactionTargetRule;
using abilities::targeting::RangeDef;
using abilities::targeting::SelectionShape;
using gameplay::movement::path_manager::RangePath;
using gameplay::movement::path_manager::TargetConstraints;
namespace tm = abilities::targeting_managers;

namespace {

constexpr float STATUS_SCORE = 8.0f;
constexpr float SPAWN_SCORE = 25.0f;

// Clamps before dividing, so 130 gives 1.0 and -20 gives 0.0, and callers can pass raw sums of
// accuracy and evasion.
float percent(std::int64_t value) {
    return static_cast<float>(std::clamp<std::int64_t>(value, 0, 100)) / 100.0f;
}

// Both ends are inclusive and count Manhattan steps.
struct Range {
    std::uint32_t min = 0;
    std::uint32_t max = 0;
};

Range range_of(const RangeDef& def) {
    if (std::holds_alternative<RangeDef::SelfOnly>(def.value))
        return {0, 0};
    // The minimum of 1 leaves out the caster's own tile: a distance of 6 accepts 1 to 6.
    if (const auto* f = std::get_if<RangeDef::Fixed>(&def.value))
        return {1, f->distance};
    if (const auto* m = std::get_if<RangeDef::MinMax>(&def.value))
        return {m->min, m->max};
    // A range of any other kind is judged as 1 to 5 tiles.
    return {1, 5};
}

std::uint64_t manhattan(IVec2 a, IVec2 b) {
    // Widened to 64 bits before subtracting, because the difference of two extreme 32-bit
    // coordinates would overflow.
    return std::uint64_t(std::abs(std::int64_t(a.x) - b.x)) +
           std::uint64_t(std::abs(std::int64_t(a.y) - b.y));
}

bool spawns(const std::vector<AbilityAction>& actions) {
    return std::ranges::any_of(actions, [](const AbilityAction& a) { return a.get_if<SpawnEntityAction>(); });
}

// Rejects NaN and infinity as well as zero and negative scores, so none of them can win a
// placement.
bool worth_it(float score) {
    return std::isfinite(score) && score > 0.0f;
}

AiScoredTarget scored(const AiTargetInfo& info, bool is_friend, Entity decider,
                      const ModifierManager& modifiers) {
    // Runs a sample amount of 1000 through the modifiers and divides it back out: a result of 1500
    // becomes a factor of 1.5. The large sample keeps three decimals that a sample of 1 would lose
    // to rounding.
    const float factor =
        static_cast<float>(modifiers.modified_amount(false, 1000, decider, info.entity)) / 1000.0f;
    return {info.entity,     modifiers.effective_combat_stats(info.entity),
            info.position,   info.health,
            info.max_health, factor,
            is_friend};
}

// Which combatants an ability is judged against.
std::vector<AiScoredTarget> candidate_group(const std::vector<FactionTargetRule>& rules,
                                            const std::vector<AiScoredTarget>& foes,
                                            const std::vector<AiScoredTarget>& friends) {
    auto has = [&](FactionTargetRule r) { return std::ranges::find(rules, r) != rules.end(); };
    const bool ally = has(FactionTargetRule::Ally), own = has(FactionTargetRule::SelfOnly),
               enemy = has(FactionTargetRule::Enemy);
    std::vector<AiScoredTarget> out;
    // Enemy alone gives foes and Ally or SelfOnly alone gives friends. Enemy with either of those
    // gives both, and so does a list with none of the three, such as an empty one.
    const bool with_foes = enemy || (!ally && !own);
    const bool with_friends = ally || own || !enemy;
    if (with_foes)
        out.insert(out.end(), foes.begin(), foes.end());
    if (with_friends)
        out.insert(out.end(), friends.begin(), friends.end());
    return out;
}

// The best of a series of placements: finite, above 0, and only a strictly better one replaces it.
template <class Placement> struct Best {
    std::optional<Placement> placement;
    float score = 0.0f;
    void offer(const Placement& p, float s) {
        // On a tie the earlier offer stays, so the order in which placements are offered decides
        // between equals.
        if (worth_it(s) && (!placement || s > score)) {
            placement = p;
            score = s;
        }
    }
};

struct Placement {
    std::optional<Entity> target_entity;
    std::optional<IVec2> target_tile;
    std::optional<IVec2> direction;
};

// The order matters on ties: the straight directions come first and so win over equally good
// diagonals.
constexpr std::array<IVec2, 8> DIRECTIONS = {IVec2{1, 0}, IVec2{-1, 0}, IVec2{0, 1},  IVec2{0, -1},
                                             IVec2{1, 1}, IVec2{1, -1}, IVec2{-1, 1}, IVec2{-1, -1}};

// Moves one unit at most, so 3 towards 7 gives 4. It cannot overflow, since it never passes the
// target.
std::int32_t step_towards(std::int32_t from, std::int32_t to) {
    return from == to ? from : (to > from ? from + 1 : from - 1);
}

// Where a summon goes: the step towards the first foe when that tile is empty, else the first free
// neighbour of the anchor, row by row.
std::optional<IVec2> summoning_tile(const AiDecisionContext& ctx, const ChooserServices& s, IVec2 anchor) {
    const IVec2 toward = ctx.foes.empty() ? anchor : ctx.foes.front().position;
    if (toward != anchor) {
        const IVec2 step{step_towards(anchor.x, toward.x), step_towards(anchor.y, toward.y)};
        if (tm::is_tile_empty(s.targeting, s.tracker, step.x, step.y))
            return step;
    }
    // Counts in 64 bits so that an anchor at the edge of the coordinate range does not overflow;
    // neighbours that no longer fit 32 bits are skipped below.
    for (std::int64_t dy = -1; dy <= 1; ++dy)
        for (std::int64_t dx = -1; dx <= 1; ++dx) {
            if (dx == 0 && dy == 0)
                continue;
            const std::int64_t x = anchor.x + dx, y = anchor.y + dy;
            if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX)
                continue;
            const IVec2 tile{std::int32_t(x), std::int32_t(y)};
            if (tm::is_tile_empty(s.targeting, s.tracker, tile.x, tile.y))
                return tile;
        }
    return std::nullopt;
}

// These shapes get no placement from the area search in best_placement, which passes one fixed
// direction for each centre.
bool is_line_like(const EffectShape& shape) {
    return std::holds_alternative<EffectShape::Line>(shape.value) ||
           std::holds_alternative<EffectShape::Cone>(shape.value) ||
           std::holds_alternative<EffectShape::Path>(shape.value);
}

struct Scored {
    Placement placement;
    float score = 0.0f;
};

// Picks the aim without looking at range; collect_ai_candidates tests the range of the winner
// afterwards. Returns nothing when no aim scores above 0 or a summon finds no free tile.
std::optional<Scored> best_placement(const AiDecisionContext& ctx, const ChooserServices& s,
                                     const AbilityDef& def, const CombatStats& caster,
                                     const std::vector<AiScoredTarget>& group,
                                     const std::vector<AiScoredTarget>& scored_foes, IVec2 anchor) {
    const auto& actions = def.complete_phase;
    const EffectShape& shape = def.targeting.aim_rules.shape;
    Best<Placement> best;
    auto area = [&]() {
        if (is_line_like(shape))
            return;
        // Foe positions serve as the centres, but the score counts every member of the group on
        // the covered tiles, so friends in the group can pull a placement down.
        for (const auto& foe : scored_foes) {
            const auto tiles = tm::effect_shape_tiles(s.targeting, s.tracker, shape, foe.position, {1, 0});
            best.offer(Placement{std::nullopt, foe.position, std::nullopt},
                       score_ability_on_targets(caster, group, actions, tiles));
        }
    };
    switch (def.targeting.selection) {
    case SelectionShape::Unit:
        for (const auto& target : group) {
            // Scoring goes by tile, so group members that share the target's position count
            // towards its score too.
            const IVec2 tile[1] = {target.position};
            best.offer(Placement{target.entity, std::nullopt, std::nullopt},
                       score_ability_on_targets(caster, group, actions, tile));
        }
        break;
    case SelectionShape::Tile:
        if (spawns(actions)) {
            auto tile = summoning_tile(ctx, s, anchor);
            if (!tile)
                return std::nullopt;
            // Scored against no targets, so damage and healing add nothing: one summon and one
            // status give 25 + 8 = 33. The spawn action itself keeps the score above 0.
            return Scored{Placement{std::nullopt, *tile, std::nullopt},
                          score_ability_effects(caster, {}, actions)};
        }
        area();
        break;
    case SelectionShape::Direction:
    case SelectionShape::Line:
    case SelectionShape::Cone:
        // The shape starts at the caster's anchor cell and is turned through all eight directions.
        for (IVec2 d : DIRECTIONS) {
            const auto tiles = tm::effect_shape_tiles(s.targeting, s.tracker, shape, anchor, d);
            best.offer(Placement{std::nullopt, std::nullopt, d},
                       score_ability_on_targets(caster, group, actions, tiles));
        }
        break;
    case SelectionShape::Area:
        area();
        break;
    }
    if (!best.placement)
        return std::nullopt;
    return Scored{*best.placement, best.score};
}

// Needs a path of at least one tile, because the end iterator is stepped back by one;
// move_then_cast lets through only paths of two or more. A path A, B, C from the mover's tile A is
// stored as C, B.
QueuedAction move_along(const RangePath& path) {
    QueuedAction move;
    move.action_type = actions::CombatActionType::Move;
    // The next step is the last tile; the mover's own tile is left out.
    move.target_area = std::vector<IVec2>(path.path.rbegin(), path.path.rend() - 1);
    move.cost = path.ap_cost;
    return move;
}

// A move towards a tile the ability could be cast from, weighted by how much of the way it gets.
std::optional<AiCandidate> move_then_cast(AiDecisionContext& ctx, const AbilityDef& def, std::string_view id,
                                          float weight, Range range, IVec2 target_point) {
    const std::uint64_t cost = def.costs.action_points;
    TargetConstraints k{ctx.caster, gameplay::movement::path_manager::speed_from_grid_speed(ctx.grid_speed),
                        0,          0,
                        range.min,  range.max,
                        range.max,  2};
    // A path that was found may still end outside the band, so its destination is measured again
    // before the move counts as in range.
    auto in_band = [&](const RangePath& p) {
        const std::uint64_t d = manhattan(p.destination, target_point);
        return d >= range.min && d <= range.max;
    };
    std::optional<RangePath> first;
    std::optional<RangePath> path;
    bool in_range_move = false;
    // First looks for a walk that leaves enough points to cast afterwards: with 6 points and a
    // cost of 4 the walk may use 2. With points equal to the cost nothing is left for walking, and
    // the search is skipped.
    if (ctx.action_points > cost) {
        k.ap_budget = static_cast<std::uint32_t>(ctx.action_points - cost);
        first = gameplay::movement::path_manager::find_path_into_range(ctx.paths, ctx.caster_position,
                                                                       target_point, k, ctx.reach);
        if (first && in_band(*first)) {
            path = first;
            in_range_move = true;
        }
    }
    // No walk allows a cast this turn, so all points may go into getting closer. If that search
    // finds nothing, the path from the first one is used.
    if (!path) {
        k.ap_budget = ctx.action_points;
        path = gameplay::movement::path_manager::find_path_into_range(ctx.paths, ctx.caster_position,
                                                                      target_point, k, ctx.reach);
        if (!path)
            path = first;
    }
    // A path of fewer than two tiles holds no step to take.
    if (!path || path->path.size() < 2)
        return std::nullopt;
    // A walk that still leaves the points to cast keeps the full weight, one that merely ends
    // closer gets half, and any other is dropped. A weight of 10 becomes 10, 5 or no candidate.
    float factor = 0.0f;
    if (in_range_move && cost + path->ap_cost <= ctx.action_points)
        factor = 1.0f;
    else if (manhattan(path->destination, target_point) < manhattan(ctx.caster_position, target_point))
        factor = 0.5f;
    const float w = weight * factor;
    // Written as a negated comparison so that a NaN weight is dropped as well.
    if (!(w > 0.0f))
        return std::nullopt;
    return AiCandidate{std::string(id), w, move_along(*path)};
}

} // namespace

// Accuracy 70 plus base accuracy 20 against evasion 15 hits at 0.75. A dice average of 10 plus
// attack power 5, with crit multiplier 2 at 20 percent, gives 15 * 1.2 = 18; resistance 4 leaves
// 14, and the hit chance makes it 10.5.
float expected_damage(const CombatStats& attacker, const CombatStats& defender, const DamageAction& action) {
    const auto& rules = action.hit_rules;
    const float hit =
        rules.can_miss
            ? percent(std::int64_t(attacker.accuracy) + rules.base_accuracy - std::int64_t(defender.evasion))
            : 1.0f;
    const float base = norrick_dice::dice_average(action.amount);
    const float crit =
        rules.can_crit ? (attacker.crit_mult - 1.0f) * percent(attacker.crit_chance) + 1.0f : 1.0f;
    const float resistance = static_cast<float>(defender.resistance(action.damage_type));
    // Resistance comes off after the critical factor, and the floor of 0 keeps a fully resisted
    // hit from counting as negative damage.
    return hit * std::max((base + static_cast<float>(attacker.attack_power)) * crit - resistance, 0.0f);
}

float score_ability_effects(const CombatStats& caster, std::span<const AiScoredTarget> targets,
                            const std::vector<AbilityAction>& actions) {
    float sum = 0.0f;
    for (const AbilityAction& action : actions) {
        if (const auto* damage = action.get_if<DamageAction>()) {
            for (const auto& t : targets) {
                // Capped at the health left, so overkill earns nothing: 20 expected against 12
                // health counts as 12.
                const float v = std::min(expected_damage(caster, t.stats, *damage) * t.damage_factor,
                                         static_cast<float>(t.health));
                sum += t.is_friend ? -v : v;
            }
        } else if (const auto* heal = action.get_if<HealAction>()) {
            const float h = norrick_dice::dice_average(heal->amount);
            for (const auto& t : targets) {
                if (!t.is_friend)
                    continue;
                // Subtracted in 64 bits and floored at 0 below, so a friend above its maximum
                // health does not lower the sum.
                const std::int64_t missing = std::int64_t(t.max_health) - t.health;
                sum += std::min(h * t.damage_factor, static_cast<float>(missing < 1 ? 0 : missing));
            }
        } else if (action.get_if<abilities::actions::ApplyStatusAction>()) {
            // Added once per action, not once per target.
            sum += STATUS_SCORE;
        } else if (action.get_if<SpawnEntityAction>()) {
            sum += SPAWN_SCORE;
        }
    }
    return sum;
}

float score_ability_on_targets(const CombatStats& caster, std::span<const AiScoredTarget> group,
                               const std::vector<AbilityAction>& actions, std::span<const IVec2> tiles) {
    // Walks the combatants rather than the tiles, so a tile listed twice does not count its
    // occupant twice.
    std::vector<AiScoredTarget> hit;
    for (const auto& t : group)
        if (std::ranges::find(tiles, t.position) != tiles.end())
            hit.push_back(t);
    return score_ability_effects(caster, hit, actions);
}

const AbilityDef* find_ability_def(const AiDecisionContext& ctx, std::string_view id) {
    auto handle = assets::setup::fetch(ctx.asset_handles.abilities, id);
    if (!handle)
        return nullptr;
    return ctx.ability_defs.get(*handle);
}

std::vector<AiCandidate> collect_ai_candidates(AiDecisionContext& ctx, const ChooserServices& s) {
    std::vector<AiCandidate> out;
    if (!ctx.abilities)
        return out;
    // What the group lists are made of does not depend on the ability: score each combatant once.
    std::vector<AiScoredTarget> foes, friends;
    bool scored_yet = false;
    std::optional<CombatStats> caster;
    // The outer optional tells whether the lookup has been made, the inner one whether the caster
    // has a cell; a failed lookup is therefore remembered and not repeated.
    std::optional<std::optional<IVec2>> anchor;

    for (const std::string& id : ctx.abilities->abilities) {
        const AbilityDef* def = find_ability_def(ctx, id);
        if (!def)
            continue;
        if (ctx.action_points < def->costs.action_points)
            continue;
        if (std::int64_t(ctx.mana) < std::int64_t(def->costs.mana))
            continue;
        // A decider without cooldown data counts as having every ability ready.
        if (ctx.cooldowns && ctx.cooldowns->get(id) != 0)
            continue;
        if (s.statuses && s.statuses->is_cast_prevented(ctx.caster, def->category))
            continue;
        float weight = def->ai_weight;
        if (spawns(def->complete_phase)) {
            if (ctx.summon_limit_reached)
                continue;
            // Halves the pull of summons: with a weight of 1 and a single spawn action the
            // candidate ends at 0.5 * 25 = 12.5.
            weight *= 0.5f;
        }
        // Left until an ability has passed the checks above, so a decider with nothing usable
        // costs no stat lookups.
        if (!caster)
            caster = s.modifiers.effective_combat_stats(ctx.caster);
        if (!scored_yet) {
            for (const auto& f : ctx.foes)
                foes.push_back(scored(f, false, ctx.caster, s.modifiers));
            for (const auto& f : ctx.friends)
                friends.push_back(scored(f, true, ctx.caster, s.modifiers));
            scored_yet = true;
        }
        const auto group = candidate_group(def->targeting.filters.allowed_factions, foes, friends);
        if (!anchor) {
            const auto cells = s.tracker.cells_of(ctx.caster);
            anchor =
                cells.empty() ? std::nullopt : std::optional<IVec2>(IVec2{cells.front().x, cells.front().y});
        }
        if (!*anchor)
            continue;
        auto best = best_placement(ctx, s, *def, *caster, group, foes, **anchor);
        if (!best)
            continue;

        // A unit target is located by its first tracked cell. A placement with only a direction
        // leaves this empty, which skips the range test and goes straight to the cast.
        std::optional<IVec2> target_point = best->placement.target_tile;
        if (best->placement.target_entity) {
            const auto cells = s.tracker.cells_of(*best->placement.target_entity);
            if (!cells.empty())
                target_point = IVec2{cells.front().x, cells.front().y};
        }
        const Range range = range_of(def->targeting.range);
        const float w = weight * best->score;
        if (target_point) {
            const std::uint64_t d = manhattan(*target_point, ctx.caster_position);
            if (d < range.min || d > range.max) {
                // A held decider cannot walk into range, so the ability yields no candidate.
                if (ctx.held)
                    continue;
                if (auto move = move_then_cast(ctx, *def, id, w, range, *target_point))
                    out.push_back(std::move(*move));
                continue;
            }
        }
        // Reached when the target is within range or there is no point to measure; the request
        // takes over the placement exactly as it was scored.
        QueuedAction skill;
        skill.action_type = actions::CombatActionType::Skill;
        skill.ability_request = abilities::cast_request::AbilityCastRequest{
            id, {best->placement.target_entity, best->placement.target_tile, best->placement.direction}, 0};
        out.push_back(AiCandidate{id, w, std::move(skill)});
    }
    return out;
}

std::optional<std::size_t> draw_candidate(std::span<const AiCandidate> candidates, float u) {
    if (candidates.empty())
        return std::nullopt;
    u = std::clamp(u, 0.0f, 1.0f);
    float total = 0.0f;
    for (const auto& c : candidates)
        total += c.weight;
    // The negated form also refuses a NaN total.
    if (!(total > 0.0f))
        return std::nullopt;
    // With weights 1 and 3 the total is 4: u = 0.2 gives r = 0.8 and picks index 0, while u = 0.5
    // gives r = 2 and picks index 1.
    const float r = u * total;
    float running = 0.0f;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        running += candidates[i].weight;
        // Strictly greater, so a leading candidate of weight 0 is passed over even when u is 0.
        if (running > r)
            return i;
    }
    // Reached when u is 1, since the running sum then never exceeds r.
    return candidates.size() - 1;
}

std::optional<QueuedAction> choose_ai_ability(AiDecisionContext& ctx, const ChooserServices& services) {
    auto candidates = collect_ai_candidates(ctx, services);
    // No draw without candidates, so a fight's random sequence depends only on real choices.
    if (candidates.empty())
        return std::nullopt;
    auto drawn = draw_candidate(candidates, norrick_dice::random_unit_float());
    // Candidates can exist and still give no draw, namely when their weights do not add up to more
    // than 0.
    if (!drawn)
        return std::nullopt;
    return std::move(candidates[*drawn].action);
}

} // namespace duskmere::gameplay::combat_mode::ai::targeting
