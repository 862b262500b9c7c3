/*
 * Carries a cast request from the combatant whose turn it is to a paid cast whose caster faces the
 * target and plays an animation. The systems hand work on through components and the pending
 * records: validation adds ValidatedCastRequest, creation turns request and validation into a
 * record, and payment and animation start from a changed CastingAbility and find the record by its
 * instance id. The order matters, because payment may mark a record failed and the animation step
 * then leaves that caster alone. The ability definition is looked up afresh in each step, so each
 * one handles its absence itself.
 */
#include "src/gameplay/abilities/systems/initiation.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/log/log.hpp"
#include "engine/reflect/reflect.hpp"

namespace duskmere::gameplay::abilities::systems::initiation {

using cast_request::CastFailureReason;
using cast_request::FailedCastRequest;
using cast_request::ValidatedCastRequest;
using engine::anim::Direction;
using engine::math::IVec2;
using norrick_gridcore::tracking::Cell;

namespace {

constexpr std::string_view LOG_TARGET = "duskmere::gameplay::abilities::systems::initiation";

std::string tile_text(IVec2 tile) {
    return fmt::format("[{}, {}]", tile.x, tile.y);
}

// An entity may cover several cells; the front one stands for the whole entity in range and facing
// tests. An entity that is not tracked, or is tracked with no cells, gives nullopt, and callers
// then skip the test that needed a position.
std::optional<IVec2> first_cell(const GridTracker& grid, Entity entity) {
    auto found = grid.entity_cells.find(entity);
    if (found == grid.entity_cells.end() || found->second.empty())
        return std::nullopt;
    return IVec2{found->second.front().x, found->second.front().y};
}

// Distances in 64 bits: two tiles at the ends of the i32 range are far apart, not wrapped close.
bool in_range(const targeting::RangeDef& range, IVec2 caster, IVec2 target) {
    const std::int64_t dx = std::int64_t{target.x} - caster.x;
    const std::int64_t dy = std::int64_t{target.y} - caster.y;
    // Distance is counted in steps along the axes, so a diagonal neighbour is 2 away. From caster
    // (2, 3) to target (5, 1), dx is 3 and dy is -2, which gives 5.
    const std::int64_t distance = (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy);
    using R = targeting::RangeDef;
    if (std::holds_alternative<R::SelfOnly>(range.value))
        return target.x == caster.x && target.y == caster.y;
    if (const auto* fixed = std::get_if<R::Fixed>(&range.value))
        return distance <= fixed->distance;
    // Both bounds are inclusive: with min 2 and max 4, distances 2 and 4 pass while 1 and 5 are
    // refused.
    if (const auto* bounds = std::get_if<R::MinMax>(&range.value))
        return distance >= bounds->min && distance <= bounds->max;
    // Reached by every range kind not matched above; such a range carries no distance that is read
    // here, so a fixed limit of 5 applies.
    return distance <= 5;
}

// Swaps the request for a failure record in one go. Removing the request matters: a request left
// in place would be validated and refused again on the next run.
void refuse(engine::ecs::Commands& commands, Entity caster, const std::string& ability_id,
            CastFailureReason reason) {
    commands.entity(caster)
        .insert(FailedCastRequest{ability_id, reason})
        .remove<cast_request::AbilityCastRequest>();
}

// Keeps the vertical part of the facing and turns it to the target's side.
Direction turned(Direction current, bool right) {
    // A LeftUp facing with a target to the right becomes RightUp. Facings without a diagonal fall
    // to the default and become plain Right or Left.
    switch (current) {
    case Direction::RightUp:
    case Direction::LeftUp:
        return right ? Direction::RightUp : Direction::LeftUp;
    case Direction::LeftDown:
    case Direction::RightDown:
        return right ? Direction::RightDown : Direction::LeftDown;
    default:
        return right ? Direction::Right : Direction::Left;
    }
}

} // namespace

// The checks run in a fixed order, and the first that fails decides the reported reason:
// definition, control markers, costs, cooldown, range. Nothing is paid here; payment waits until
// the cast exists as a record.
void validate_ability_usage_system(CastRequests requests, managers::AbilityManager abilities,
                                   Res<combat_mode::transition::CombatState> combat, Res<GridTracker> grid,
                                   ControlMarkers markers) {
    const std::optional<Entity> turn = combat->current_turn;
    if (!turn)
        return;
    for (auto [caster, request] : requests) {
        if (caster != *turn)
            continue;
        auto& commands = abilities.commands;

        const auto found = abilities.assets->abilities.find(request.ability_id);
        // Null covers two cases, an id with no registered handle and a handle whose asset cannot
        // be fetched. Both are refused as AbilityNotFound, and the later checks may rely on def.
        const ability_def::AbilityDef* def = found == abilities.assets->abilities.end()
                                                 ? nullptr
                                                 : abilities.ability_assets->get(found->second.id());
        if (!def) {
            engine::log::warn(LOG_TARGET, "Ability cast validation failed for {}: {}", caster,
                              cast_request::name(CastFailureReason::AbilityNotFound));
            refuse(commands, caster, request.ability_id, CastFailureReason::AbilityNotFound);
            continue;
        }

        if (auto m = markers.get(caster)) {
            auto [e, stunned, silenced] = *m;
            // A stun blocks every category, while silence still lets Attack abilities through.
            // Both cases report Silenced as the reason.
            if (stunned || (silenced && def->category != common::AbilityCategory::Attack)) {
                refuse(commands, caster, request.ability_id, CastFailureReason::Silenced);
                continue;
            }
        }

        if (auto affordable = abilities.check_costs(caster, def->costs); !affordable) {
            engine::log::warn(LOG_TARGET, "Insufficient resources for {}: {}", caster,
                              cast_request::name(affordable.error()));
            refuse(commands, caster, request.ability_id, affordable.error());
            continue;
        }

        if (abilities.is_on_cooldown(caster, request.ability_id)) {
            engine::log::warn(LOG_TARGET, "Ability on cooldown for {}", caster);
            refuse(commands, caster, request.ability_id, CastFailureReason::OnCooldown);
            continue;
        }

        if (auto from = first_cell(*grid, caster)) {
            // An explicitly chosen tile takes precedence over the target entity's position. A
            // request with only a direction, or with no target at all, leaves this empty and is
            // not range-checked.
            std::optional<IVec2> to = request.targeting.target_tile;
            if (!to && request.targeting.target_entity)
                to = first_cell(*grid, *request.targeting.target_entity);
            if (to && !in_range(def->targeting.range, *from, *to)) {
                engine::log::warn(LOG_TARGET, "Target out of range for {}: {} -> {} (range {})", caster,
                                  tile_text(*from), tile_text(*to),
                                  engine::reflect::debug_text(def->targeting.range));
                refuse(commands, caster, request.ability_id, CastFailureReason::OutOfRange);
                continue;
            }
        }

        // The request component stays, because the creation step queries for both components and
        // reads the targeting from the request. The definition handle goes along, so that step
        // needs no second lookup by id.
        commands.entity(caster).insert(ValidatedCastRequest{request.ability_id, found->second});
    }
}

// Copies the targeting out of the request into the record, so the cast no longer depends on the
// request component, which is removed below.
void create_pending_ability_system(
    Query<Entity, const cast_request::AbilityCastRequest&, const ValidatedCastRequest&> accepted,
    managers::AbilityManager abilities, Res<combat_mode::transition::CombatState> combat) {
    for (auto [caster, request, validated] : accepted) {
        if (const ability_def::AbilityDef* def = abilities.ability_assets->get(validated.definition.id())) {
            runtime::LockedTargeting targeting;
            targeting.primary_target = request.targeting.target_entity;
            targeting.selected_tile = request.targeting.target_tile;
            targeting.selected_direction = request.targeting.direction;
            const std::string id =
                abilities.create_pending_ability(*def, caster, std::move(targeting), combat->turn_count);
            // Read back only for the log line; it stays empty if the new record cannot be found
            // under the returned id.
            std::optional<runtime::PendingAbilityState> state;
            if (const runtime::PendingAbility* record = abilities.pending.get().get(id))
                state = record->state;
            engine::log::info(LOG_TARGET, "Created pending ability {} for caster {} (state {})", id, caster,
                              engine::reflect::debug_text(state));
        } else {
            engine::log::error(LOG_TARGET, "Ability asset disappeared during processing");
        }
        // Runs on the error path too. If the definition has vanished, the request is dropped
        // instead of matching this query again on every run.
        abilities.commands.entity(caster)
            .remove<ValidatedCastRequest>()
            .remove<cast_request::AbilityCastRequest>();
    }
}

// Payment comes before the cooldown, and a failed payment skips the cooldown. Costs were already
// checked during validation, but resources can change before this point, so the result of
// consume_costs is what counts.
void apply_ability_costs_system(NewCasts casts, managers::AbilityManager abilities) {
    for (auto [caster, casting] : casts) {
        const runtime::PendingAbility* record = abilities.pending.get().get(casting.instance_id);
        if (!record) {
            engine::log::warn(LOG_TARGET, "CastingAbility references non-existent pending ability");
            continue;
        }
        // The id is copied so that the lookups, the cooldown and the logs below do not depend on
        // the record, which is reached through the same manager that is being changed.
        const std::string ability_id = record->ability_id;
        const auto found = abilities.assets->abilities.find(ability_id);
        if (found == abilities.assets->abilities.end()) {
            engine::log::warn(LOG_TARGET, "Ability asset not found for {}", ability_id);
            continue;
        }
        const ability_def::AbilityDef* def = abilities.ability_assets->get(found->second.id());
        if (!def) {
            engine::log::warn(LOG_TARGET, "Ability asset not loaded for {}", ability_id);
            continue;
        }
        if (!abilities.consume_costs(caster, def->costs)) {
            engine::log::warn(LOG_TARGET, "Failed to consume costs for ability {} on caster {}", ability_id,
                              caster);
            // An unpaid cast must not run: the clean-up of failed casts finishes it.
            abilities.pending->get_mut(casting.instance_id)->state =
                runtime::PendingAbilityState::failed(runtime::FailureReason::ConsumedResourceMissing);
            continue;
        }
        const std::uint32_t cooldown = def->costs.cooldown;
        // An ability with cooldown 0 gets no cooldown entry started at all.
        if (cooldown != 0)
            abilities.start_cooldown(caster, ability_id, cooldown);
        engine::log::info(LOG_TARGET, "Applied costs for ability {} on caster {} (cooldown {} turns)",
                          ability_id, caster, cooldown);
    }
}

// Facing and animation are independent: a caster with no cell on the grid keeps its facing but can
// still play its animation, and an ability without a start animation still turns its caster.
void start_caster_animation_system(engine::ecs::Commands commands, NewCasts casts,
                                   Res<components::PendingAbilities> pending,
                                   Res<assets::setup::AssetHandles> assets,
                                   Res<managers::AbilityDefs> ability_assets,
                                   Res<engine::asset::Assets<engine::anim::AnimationSet>> animation_sets,
                                   Query<const engine::anim::AnimationSetHandle&> set_handles,
                                   Res<GridTracker> grid,
                                   Query<engine::ecs::Mut<engine::anim::Facing>> facings) {
    for (auto [caster, casting] : casts) {
        const runtime::PendingAbility* record = pending->get(casting.instance_id);
        // A record failed by the payment step is caught here, so a caster that could not pay
        // neither turns nor animates.
        if (!record || record->state.is<runtime::PendingAbilityState::Failed>())
            continue;

        if (auto from = first_cell(*grid, caster)) {
            const runtime::LockedTargeting& t = record->targeting;
            // Only the column matters, since facing is chosen between left and right. The sources
            // are tried in order: selected tile, first cell of the primary target, selected
            // direction. A primary target without a cell falls through to the direction.
            std::optional<std::int32_t> target_x;
            if (t.selected_tile)
                target_x = t.selected_tile->x;
            else if (auto target = t.primary_target ? first_cell(*grid, *t.primary_target) : std::nullopt)
                target_x = target->x;
            else if (t.selected_direction)
                // Wraps like the grid arithmetic it stands for instead of overflowing.
                target_x = static_cast<std::int32_t>(static_cast<std::uint32_t>(from->x) +
                                                     static_cast<std::uint32_t>(t.selected_direction->x));
            // A target in the caster's own column gives no side, so the facing is kept. With the
            // caster at x 4 and the target at x 7, the caster turns right; at x 1 it turns left.
            if (target_x && *target_x != from->x)
                if (auto facing = facings.get(caster))
                    (*facing)->direction = turned(facing->get().direction, *target_x > from->x);
        }

        const auto found = assets->abilities.find(record->ability_id);
        if (found == assets->abilities.end())
            continue;
        const ability_def::AbilityDef* def = ability_assets->get(found->second.id());
        if (!def)
            continue;
        // No name means the ability has no animation to start for its caster, which is not an
        // error and is passed over silently.
        const std::optional<std::string> name = visuals::start_animation_name(def->visuals.caster_animation);
        if (!name)
            continue;

        // The set qualifies if it holds the plain name or at least one directional variant: for
        // "cast", either "cast" itself or, say, "cast_left_up" is enough. A caster without a set
        // handle, or with a set that is not available, stays unplayable and gets the warning.
        bool playable = false;
        if (auto handle = set_handles.get(caster))
            if (const engine::anim::AnimationSet* set = animation_sets->get(handle->set.id())) {
                playable = set->contains(*name);
                for (std::string_view suffix : {"left_down", "left_up", "right_down", "right_up"})
                    playable = playable || set->contains(fmt::format("{}_{}", *name, suffix));
            }
        // The override is inserted only when there is something to play, because the cast waits
        // for it; without one the effects go ahead ungated.
        if (playable)
            commands.entity(caster).insert(engine::anim::AnimationOverride::play(*name, CAST_ANIMATION_DATA));
        else
            engine::log::warn(LOG_TARGET,
                              "Caster {} lacks animation '{}' for ability {} — applying effects without an "
                              "animation gate",
                              caster, *name, record->ability_id);
    }
}

} // namespace duskmere::gameplay::abilities::systems::initiation
