/*
 * Runs the phases of a cast against the grid and the action handlers. execute_ability_action looks
 * up the pending record, fills the shared AbilityExecutionContext with its targets, then hands the
 * actions one by one to run_action, which turns an ActionTarget into entities or tiles by reading
 * that context. The record has to be in the table while a phase runs, since the caster is found
 * through it. complete_pending_ability ends a filed cast and takes its marker off the caster,
 * while execute_immediate files a record just for the length of one phase.
 */
#include "src/gameplay/abilities/pending_manager.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "engine/log/log.hpp"
#include "engine/reflect/reflect.hpp"
#include "libs/dice/roll.hpp"
#include "src/graphics/vfx/vfx.hpp"

namespace duskmere::gameplay::abilities::managers {

using actions::AbilityAction;
using actions::ActionTarget;
using runtime::PendingAbility;
using runtime::PendingAbilityState;

namespace {

constexpr std::string_view LOG_TARGET = "duskmere::gameplay::abilities::managers";

// Tested before debug text is built: arguments are evaluated even when the logger drops the line,
// and reflecting a whole action would then be wasted work.
bool info_on() {
    return engine::log::filter().enabled(engine::log::Level::Info, LOG_TARGET);
}

template <class T> std::string debug(const T& value) {
    return engine::reflect::debug_text(value);
}

std::string entity_list(const std::vector<Entity>& entities) {
    return fmt::format("[{}]", fmt::join(entities, ", "));
}

// unique drops only neighbouring repeats, so the sort has to come first: 7, 3, 7 becomes 3, 7. It
// also gives targets a fixed order.
void sort_unique(std::vector<Entity>& entities) {
    std::ranges::sort(entities);
    entities.erase(std::unique(entities.begin(), entities.end()), entities.end());
}

} // namespace

// The first listed cell stands for an entity that covers several. No value means the entity is not
// on the grid, whether its entry is missing or empty.
std::optional<IVec2> PendingAbilityManager::first_cell(Entity entity) const {
    const auto& cells = action_handler.movement.grid->entity_cells;
    const auto found = cells.find(entity);
    if (found == cells.end() || found->second.empty())
        return std::nullopt;
    return IVec2{found->second.front().x, found->second.front().y};
}

// The caster is looked up through the table, so once the record is removed a context that still
// names it has no caster.
std::optional<Entity> PendingAbilityManager::context_caster() const {
    const auto& ctx = context.get();
    if (!ctx.instance_id)
        return std::nullopt;
    const PendingAbility* record = pending.get().get(*ctx.instance_id);
    return record ? std::optional(record->caster) : std::nullopt;
}

// Appends to the list and then sorts all of it, earlier contents included. Removing repeats
// matters because an entity covering two of the tiles is met twice and would otherwise be struck
// twice.
void PendingAbilityManager::gather_entities(std::span<const IVec2> tiles, std::vector<Entity>& out) const {
    const auto& cells = action_handler.movement.grid->cell_entities;
    for (IVec2 tile : tiles)
        if (auto it = cells.find({tile.x, tile.y}); it != cells.end())
            out.insert(out.end(), it->second.begin(), it->second.end());
    sort_unique(out);
}

std::vector<Entity> PendingAbilityManager::resolve_targets_with_health(ActionTarget target) const {
    std::vector<Entity> targets = resolve_target_entities(target);
    std::erase_if(targets, [&](Entity e) { return !action_handler.damage_heal.health.contains(e); });
    return targets;
}

// Tile kinds are looked up on the grid at the moment of the call, so they see what earlier actions
// of the phase changed there. Entity kinds return what the context holds; AffectedEntities was
// gathered at the start of the phase and also includes a primary target outside the area, which
// AffectedTiles would miss.
std::vector<Entity> PendingAbilityManager::resolve_target_entities(ActionTarget target) const {
    const auto& ctx = context.get();
    std::vector<Entity> out;
    switch (target) {
    case ActionTarget::Caster:
        if (auto caster = context_caster())
            out.push_back(*caster);
        break;
    case ActionTarget::PrimaryTarget:
        if (ctx.primary_target)
            out.push_back(*ctx.primary_target);
        break;
    case ActionTarget::SelectedTile:
        if (ctx.selected_tile)
            out = action_handler.movement.grid->entities_at(ctx.selected_tile->x, ctx.selected_tile->y);
        break;
    case ActionTarget::AffectedTiles:
        gather_entities(ctx.affected_tiles, out);
        break;
    case ActionTarget::AffectedEntities:
        out = ctx.affected_entities;
        break;
    case ActionTarget::TraversedTiles:
        gather_entities(ctx.traversed_tiles, out);
        break;
    case ActionTarget::TraversedEntities:
        out = ctx.traversed_entities;
        break;
    case ActionTarget::SpawnedEntities:
        out = ctx.spawned_entities;
        break;
    }
    return out;
}

std::vector<IVec2> PendingAbilityManager::resolve_target_tiles(ActionTarget target) const {
    const auto& ctx = context.get();
    std::vector<IVec2> out;
    switch (target) {
    case ActionTarget::Caster:
        // A caster covering several cells yields all of them, unlike first_cell.
        if (auto caster = context_caster()) {
            const auto& cells = action_handler.movement.grid->entity_cells;
            if (auto it = cells.find(*caster); it != cells.end())
                for (const auto& cell : it->second)
                    out.push_back({cell.x, cell.y});
        }
        break;
    case ActionTarget::SelectedTile:
        if (ctx.selected_tile)
            out.push_back(*ctx.selected_tile);
        break;
    case ActionTarget::AffectedTiles:
        out = ctx.affected_tiles;
        break;
    case ActionTarget::TraversedTiles:
        out = ctx.traversed_tiles;
        break;
    // These kinds name entities and yield no tiles; the caller gets an empty list.
    case ActionTarget::PrimaryTarget:
    case ActionTarget::AffectedEntities:
    case ActionTarget::TraversedEntities:
    case ActionTarget::SpawnedEntities:
        break;
    }
    return out;
}

// Builds the context from scratch, then runs the actions in order up to the first error. Whatever
// earlier actions did stays done, and the error is returned as it came. The record must already be
// stored under instance_id.
std::expected<void, AbilityError>
PendingAbilityManager::execute_ability_action(std::string_view instance_id,
                                              const targeting::EffectShape& shape,
                                              std::span<const AbilityAction> actions) {
    components::AbilityExecutionContext& ctx = *context;
    // The reset comes before the lookup, so nothing of the previous phase is left behind even when
    // the id is unknown.
    ctx.reset(std::string(instance_id));

    const PendingAbility* record = pending.get().get(instance_id);
    if (!record)
        return std::unexpected(AbilityError::not_found());
    ctx.primary_target = record->targeting.primary_target;
    ctx.selected_tile = record->targeting.selected_tile;
    // A named unit that has left the grid since the cast (dead of something else, or a summon whose
    // time ran out) is out of its reach: it is no target, and a cast aimed at it alone lands
    // nowhere rather than on its caster's tile. A named tile is still struck.
    const std::optional<IVec2> target_cell =
        ctx.primary_target ? first_cell(*ctx.primary_target) : std::nullopt;
    bool departed = false;
    // The caster is exempt: a cast on itself, as execute_immediate files it, keeps its target even
    // when the caster stands on no cell.
    if (ctx.primary_target && *ctx.primary_target != record->caster && !target_cell) {
        engine::log::info(LOG_TARGET, "Ability {} target {} has left the grid: {}", instance_id,
                          *ctx.primary_target,
                          ctx.selected_tile ? "only its tile is struck" : "it strikes nobody");
        ctx.primary_target.reset();
        departed = true;
    }

    // Cached tiles win over a fresh computation, also when the target has departed. Otherwise the
    // area is computed from the aim; with the target gone and no tile chosen the list stays empty.
    if (record->targeting.cached_affected_tiles) {
        ctx.affected_tiles = *record->targeting.cached_affected_tiles;
    } else if (!departed || ctx.selected_tile) {
        // A chosen tile takes precedence over the target's cell: with the target at (4, 2) and the
        // tile (6, 2) chosen, the aim is (6, 2).
        const std::optional<IVec2> aim = ctx.selected_tile ? ctx.selected_tile : target_cell;
        ctx.affected_tiles = targeting_managers::cast_effect_tiles(
            targeting, action_handler.movement.grid.get(), shape, first_cell(record->caster), aim);
    }
    gather_entities(ctx.affected_tiles, ctx.affected_entities);
    // A target off the affected tiles still counts as affected. It goes to the end, after the
    // sorted entities, and the search keeps it from being listed twice.
    if (ctx.primary_target &&
        std::ranges::find(ctx.affected_entities, *ctx.primary_target) == ctx.affected_entities.end())
        ctx.affected_entities.push_back(*ctx.primary_target);

    engine::log::info(LOG_TARGET, "Executing phase with {} actions for ability {}", actions.size(),
                      instance_id);
    for (const AbilityAction& action : actions)
        if (auto done = run_action(action); !done)
            return done;
    return {};
}

// Dispatches on the action kind. Having no target, caster or tile to work with is a success, so
// the next actions still run; an error from a handler comes back as action_failed and ends the
// phase.
std::expected<void, AbilityError> PendingAbilityManager::run_action(const AbilityAction& action) {
    using namespace actions;
    const bool info = info_on();
    return std::visit(
        [&](const auto& a) -> std::expected<void, AbilityError> {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, MoveCasterAction>) {
                if (info)
                    engine::log::info(LOG_TARGET, "Executing move caster action: {}", debug(a));
                const std::optional<Entity> caster = context_caster();
                if (!caster) {
                    engine::log::warn(LOG_TARGET, "Move caster action has no caster");
                    return {};
                }
                const std::optional<IVec2> tile = first_cell(*caster);
                if (!tile) {
                    engine::log::warn(LOG_TARGET, "Move caster action caster has no tile");
                    return {};
                }
                // The plan is reported only: the caster stays where it stands.
                auto plan = action_handler.movement.resolve_caster_move(*context, *caster, *tile, a);
                // A plan that cannot be made ends the phase, even though a successful one moves
                // nobody.
                if (!plan)
                    return std::unexpected(AbilityError::action_failed(std::move(plan.error())));
                return {};
            } else if constexpr (std::is_same_v<A, DamageAction>) {
                auto& handler = action_handler.damage_heal;
                // Corpses and chests take no damage: found alone, they are no valid targets.
                const std::vector<Entity> targets = resolve_targets_with_health(a.target);
                if (targets.empty()) {
                    engine::log::warn(LOG_TARGET, "Damage action has no valid targets ({})", debug(a.target));
                    return {};
                }
                const std::optional<Entity> caster = context_caster();
                // Taken once before the loop, so each target faces the same attacker stats
                // whatever earlier blows of this action bring about. Without a caster the default
                // stats are used.
                const entity_stats::combat_stats::CombatStats attacker =
                    caster ? handler.modifiers.effective_combat_stats(*caster)
                           : entity_stats::combat_stats::CombatStats{};
                // One source is forked for the whole action and passed to each blow in list order.
                norrick_dice::RandomSource random = norrick_dice::fork_random_source();
                for (Entity target : targets)
                    if (auto outcome = handler.apply_damage(target, caster, attacker, a, random); !outcome)
                        return std::unexpected(AbilityError::action_failed(std::move(outcome.error())));
                return {};
            } else if constexpr (std::is_same_v<A, HealAction>) {
                if (info)
                    engine::log::info(LOG_TARGET, "Executing heal action: {}", debug(a));
                auto& handler = action_handler.damage_heal;
                const std::vector<Entity> targets = resolve_targets_with_health(a.target);
                if (targets.empty()) {
                    engine::log::warn(LOG_TARGET, "Heal action has no valid targets");
                    return {};
                }
                if (info)
                    engine::log::info(LOG_TARGET, "Heal targets: {}", entity_list(targets));
                const std::optional<Entity> caster = context_caster();
                norrick_dice::RandomSource random = norrick_dice::fork_random_source();
                for (Entity target : targets)
                    if (auto outcome = handler.heal_target(target, caster, a, random); !outcome)
                        return std::unexpected(AbilityError::action_failed(std::move(outcome.error())));
                return {};
            } else if constexpr (std::is_same_v<A, ApplyStatusAction>) {
                if (info)
                    engine::log::info(LOG_TARGET, "Executing apply status action: {}", debug(a));
                // A status lands where a blow would: the chests, bags and corpses of an area bear none.
                const std::vector<Entity> targets = resolve_targets_with_health(a.target);
                if (targets.empty()) {
                    engine::log::warn(LOG_TARGET, "Apply status action has no valid targets");
                    return {};
                }
                if (info)
                    engine::log::info(LOG_TARGET, "Apply status targets: {}", entity_list(targets));
                action_handler.status.apply_status_action(targets, a);
                return {};
            } else if constexpr (std::is_same_v<A, SpawnEntityAction>) {
                const std::optional<Entity> caster = context_caster();
                const std::optional<IVec2> tile = caster ? first_cell(*caster) : std::nullopt;
                // This test also covers a missing caster, since the tile is then empty; that is
                // why caster can be dereferenced below.
                if (!tile)
                    return {};
                if (auto spawned = action_handler.spawning.spawn_entities(*context, *caster, a, *tile);
                    !spawned)
                    return std::unexpected(AbilityError::action_failed(std::move(spawned.error())));
                return {};
            } else if constexpr (std::is_same_v<A, PlayVfxAction>) {
                if (info)
                    engine::log::info(LOG_TARGET, "Executing VFX action: {}", debug(a));
                const std::vector<IVec2> tiles = resolve_target_tiles(a.target);
                auto& utility = action_handler.utility;
                graphics::vfx::spawn_vfx_on_tiles(utility.commands, utility.handles.get(),
                                                  utility.map.active_level_resource(), a.vfx, tiles);
                return {};
            } else {
                if (info) {
                    if constexpr (std::is_same_v<A, RemoveStatusAction>)
                        engine::log::info(LOG_TARGET, "Execute remove status action: {}", debug(a));
                    else if constexpr (std::is_same_v<A, PushAction>)
                        engine::log::info(LOG_TARGET, "Execute push action: {}", debug(a));
                    else if constexpr (std::is_same_v<A, PullAction>)
                        engine::log::info(LOG_TARGET, "Execute pull action: {}", debug(a));
                    else if constexpr (std::is_same_v<A, TeleportAction>)
                        engine::log::info(LOG_TARGET, "Execute teleport action: {}", debug(a));
                    else if constexpr (std::is_same_v<A, SpawnHazardAction>)
                        engine::log::info(LOG_TARGET, "Execute spawn hazard action: {}", debug(a));
                    else if constexpr (std::is_same_v<A, SpawnProjectileAction>)
                        engine::log::info(LOG_TARGET, "Execute spawn projectile action: {}", debug(a));
                    else if constexpr (std::is_same_v<A, ModifyTerrainAction>)
                        engine::log::info(LOG_TARGET, "Execute modify terrain action: {}", debug(a));
                    else if constexpr (std::is_same_v<A, PlaySfxAction>)
                        engine::log::info(LOG_TARGET, "Execute SFX action: {}", debug(a));
                    else
                        engine::log::info(LOG_TARGET, "Execute wait action: {}", debug(a));
                }
                return {};
            }
        },
        action.value);
}

// Ends a cast: finds who carries its marker, takes the marker off, then drops the record. The
// search has to come before the removal because it starts from the record. An unknown id leaves
// the table's records as they are.
void PendingAbilityManager::complete_pending_ability(std::string_view instance_id) {
    components::PendingAbilities& table = *pending;
    std::optional<Entity> holder;
    if (const PendingAbility* record = table.get(instance_id)) {
        // The ids are compared because the caster may by now carry the marker of another cast,
        // which must stay.
        if (auto c = casting.get(record->caster); c && std::get<1>(*c).instance_id == instance_id)
            holder = record->caster;
    }
    // Searches every marker when the record is gone or its caster does not carry this id, so a
    // marker left on some other entity is still found.
    if (!holder)
        for (auto [entity, cast] : casting)
            if (cast.instance_id == instance_id) {
                holder = entity;
                break;
            }
    if (holder)
        commands.entity(*holder).remove<components::CastingAbility>();
    if (PendingAbility* record = table.get_mut(instance_id))
        record->state = PendingAbilityState::completed();
    table.remove(instance_id);
}

// Runs the definition's complete phase at once, with the entity as both caster and primary target.
// It charges no costs, starts no cooldown and sets no CastingAbility marker. The record is filed
// because the context and the actions read the caster from the table.
std::expected<void, AbilityError> PendingAbilityManager::execute_immediate(const ability_def::AbilityDef& def,
                                                                           Entity entity) {
    components::PendingAbilities& table = *pending;
    PendingAbility record;
    record.instance_id = table.next_instance_id();
    record.ability_id = def.id;
    record.caster = entity;
    record.state = PendingAbilityState::awaiting_resolution();
    // With no tile selected, the shape is aimed at the entity's own first cell.
    record.targeting.primary_target = entity;
    const std::string id = table.insert(std::move(record));

    const std::vector<actions::AbilityAction> phase = def.complete_phase;
    const targeting::EffectShape shape = def.targeting.aim_rules.shape;
    auto result = execute_ability_action(id, shape, phase);
    // Removed whether the phase succeeded or failed, so no later walk over the table finds it. The
    // context still names the id, and context_caster answers nothing until the next phase resets
    // it.
    pending->remove(id);
    return result;
}

} // namespace duskmere::gameplay::abilities::managers
