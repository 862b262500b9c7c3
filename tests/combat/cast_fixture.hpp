/*
 * Builds a small app already in game and in combat mode, lets a test register abilities and spawn
 * actors, and then pushes cast requests through it. A cast hands the turn to the caster, puts a
 * request component on it and runs a frame. An accepted cast is read back through the caster's
 * `CastingAbility` and the pending abilities, a refused one through `Refusals`, which an observer
 * fills as refusals appear. Abilities have to be added before the frame that handles a request for
 * them, since requests name them by id.
 */
#pragma once
// A headless combat world with the combat plugin, abilities built in code and actors on the grid:
// enough to drive cast requests through the initiation chain frame by frame.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/anim/anim.hpp"
#include "engine/app/app.hpp"
#include "engine/app/state.hpp"
#include "engine/input/button_input.hpp"
#include "engine/input/keycode.hpp"
#include "engine/log/log.hpp"
#include "src/actors/tags.hpp"
#include "src/gameplay/abilities/status/def.hpp"
#include "src/gameplay/abilities/systems/initiation.hpp"
#include "src/gameplay/combat_mode/plugin.hpp"
#include "src/gameplay/combat_mode/turn_order.hpp"
#include "src/gameplay/items/use_item.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"
#include "src/interface/ability_grid.hpp"
#include "src/system/state.hpp"

namespace cast_test {

using namespace duskmere::gameplay;
using abilities::ability_def::AbilityDef;
using abilities::cast_request::AbilityCastRequest;
using abilities::cast_request::CastFailureReason;
using abilities::cast_request::FailedCastRequest;
using abilities::cast_request::RequestedTargeting;
using abilities::cast_request::ValidatedCastRequest;
using abilities::components::AbilityCooldowns;
using abilities::components::CastingAbility;
using abilities::components::PendingAbilities;
using abilities::runtime::PendingAbility;
using abilities::runtime::PendingAbilityState;
using abilities::targeting::RangeDef;
using combat_mode::transition::CombatState;
using engine::anim::AnimationOverride;
using engine::anim::AnimationSet;
using engine::anim::Direction;
using engine::anim::Facing;
using engine::ecs::Entity;
using engine::math::IVec2;
using entity_stats::combat_stats::ActionPointState;
using entity_stats::combat_stats::ManaStat;
using entity_stats::combat_stats::StatValue;
using norrick_gridcore::tracking::GridTracker;

inline AbilityDef ability(std::string id, RangeDef range = {RangeDef::Fixed{8}}, std::uint32_t ap = 1,
                          std::uint32_t mana = 0) {
    AbilityDef def;
    def.id = std::move(id);
    // Filled by position: action points, then mana, with the other three left at zero.
    // `ability("x", {RangeDef::Fixed{8}}, 2, 3)` gives {2, 3, 0, 0, 0}.
    def.costs = {ap, mana, 0, 0, 0};
    def.targeting.range = range;
    // This name has to be one of those in `CastWorld::attack_set`, which `actor` gives to its
    // actors.
    def.visuals.caster_animation = {abilities::visuals::CasterAnimationSet::Single{"attack"}};
    return def;
}

// Aims at a tile alone; the first and last parts of the targeting stay empty.
inline RequestedTargeting at(std::int32_t x, std::int32_t y) {
    return RequestedTargeting{std::nullopt, IVec2{x, y}, std::nullopt};
}

// Every refusal seen, by caster: the action completion takes the request off in the same frame.
struct Refusals {
    // Holds one reason per caster, so a newer refusal replaces one that was not read yet.
    std::unordered_map<Entity, CastFailureReason> last;
};
// Runs on the insertion itself, so the reason is copied out before the component is taken off
// again.
inline void record_refusal(engine::ecs::On<engine::ecs::OnInsert<FailedCastRequest>> added,
                           engine::ecs::Query<const FailedCastRequest&> requests,
                           engine::ecs::ResMut<Refusals> seen) {
    if (auto request = requests.get(added.entity()))
        seen->last[added.entity()] = request->reason;
}

struct CastWorld {
    engine::app::App app;
    // Set at the end of the constructor and shared by every entity that `actor` spawns.
    engine::asset::Handle<AnimationSet> attack_set;

    CastWorld() {
        app.add_plugins(engine::app::HeadlessPlugins{});
        engine::app::init_state(app, duskmere::system::state::GameState::InGame);
        app.insert_resource(mode_manager::GameplayMode{mode_manager::GameplayModeKind::Combat});
        app.insert_resource(duskmere::assets::setup::AssetHandles{});
        app.insert_resource(engine::asset::Assets<AbilityDef>{});
        app.insert_resource(engine::asset::Assets<AnimationSet>{});
        app.insert_resource(GridTracker{});
        app.insert_resource(engine::asset::Assets<abilities::status::def::StatusEffectDef>{});
        app.insert_resource(engine::input::ButtonInput<engine::input::KeyCode>{});
        // The ability grid writes the picks that combat reads.
        app.add_message<duskmere::interface::ability_grid::SelectAbilityEvent>();
        app.add_plugins(combat_mode::plugin);
        // `record_refusal` takes this resource mutably, so it has to exist by the time the
        // observer first fires.
        app.insert_resource(Refusals{});
        app.add_observer(&record_refusal);
        // Has to follow the insertion of `Assets<AnimationSet>`, which `animation_set` writes to.
        attack_set = animation_set({"idle", "attack"});
    }
    engine::ecs::World& world() { return app.world(); }

    engine::asset::Handle<AbilityDef> add(AbilityDef def) {
        // Copied first, because `def` is moved from on the next line and the id is still needed as
        // the map key.
        std::string id = def.id;
        auto handle = world().resource_mut<engine::asset::Assets<AbilityDef>>().add(std::move(def));
        // Makes the ability findable by its id; adding another under the same id points the id at
        // the newer one.
        world().resource_mut<duskmere::assets::setup::AssetHandles>().abilities[id] = handle;
        return handle;
    }
    // Gives each name the same two-frame list, so sets differ only in their names; a repeated name
    // yields one entry.
    engine::asset::Handle<AnimationSet> animation_set(std::vector<std::string> names) {
        AnimationSet set;
        for (auto& n : names)
            set.animations[n] = engine::anim::FrameList{{0, 1}, 0.1f};
        return world().resource_mut<engine::asset::Assets<AnimationSet>>().add(std::move(set));
    }
    // An actor on the grid (unless `w` is 0) with action points, mana, a facing and the attack set. A
    // player in the fight, so that a refused cast leaves its points and the turn stays with it.
    Entity actor(std::int32_t x, std::int32_t y, std::uint64_t ap = 3, std::int32_t mana = 5,
                 std::int32_t w = 1) {
        Entity e = world().spawn(ActionPointState{ap}, ManaStat{StatValue::full(mana)},
                                 Facing{Direction::Down}, engine::anim::AnimationSetHandle{attack_set},
                                 duskmere::actors::tags::Player{}, combat_mode::turn_order::Combatant{});
        // `w` is both width and height: 2 covers a 2 by 2 square from (x, y). At 0 the entity is
        // spawned but the tracker never learns of it.
        if (w > 0)
            world().resource_mut<GridTracker>().track_area(e, {x, y, w, w});
        return e;
    }
    // `std::nullopt` leaves nobody holding the turn. Leaving out `count` sets the turn count back
    // to 0.
    void turn(std::optional<Entity> e, std::uint32_t count = 0) {
        auto& combat = world().resource_mut<CombatState>();
        combat.current_turn = e;
        combat.turn_count = count;
        // The turn is placed by hand: an action "in progress" keeps the turn order from moving it on.
        combat.waiting_for_animation = true;
    }
    // Only places the request; nothing handles it until the app is updated, so a test can arrange
    // more before that frame.
    void request(Entity caster, std::string id, RequestedTargeting targeting = {}) {
        world().insert(caster, AbilityCastRequest{std::move(id), targeting, 0});
    }
    // Requests on the turn holder and runs one frame.
    void cast(Entity caster, std::string id, RequestedTargeting targeting = {}) {
        // Hands the present count back in, because the default would reset it: a count of 3 is
        // still 3 after the cast.
        turn(caster, world().resource<CombatState>().turn_count);
        request(caster, std::move(id), targeting);
        app.update();
    }
    template <class T> const T* get(Entity e) { return world().get<T>(e); }
    const PendingAbilities& pending() { return world().resource<PendingAbilities>(); }
    // Goes from the caster's `CastingAbility` to the pending entry with that instance id; null
    // when the caster is not casting.
    const PendingAbility* record(Entity caster) {
        const CastingAbility* c = get<CastingAbility>(caster);
        return c ? pending().get(c->instance_id) : nullptr;
    }
    // The refusal of the caster's last request, if it was refused.
    std::optional<CastFailureReason> refusal(Entity e) {
        // Reading consumes the entry: a second call gives `std::nullopt` until the caster is
        // refused again.
        auto& seen = world().resource_mut<Refusals>().last;
        auto found = seen.find(e);
        if (found == seen.end())
            return std::nullopt;
        // Taken before the erase, which invalidates `found`.
        auto reason = found->second;
        seen.erase(found);
        return reason;
    }
    // Dereferences without a check, as does `mana`, so the entity must carry the component, as
    // those from `actor` do.
    std::uint64_t points(Entity e) { return get<ActionPointState>(e)->value; }
    StatValue mana(Entity e) { return get<ManaStat>(e)->value; }
};

// Keeps messages in the order they were logged. The level must match exactly, so asking for
// warnings leaves out errors, while the target is matched by prefix and takes in nested modules
// such as `duskmere::gameplay::abilities`.
inline std::vector<std::string> lines(const engine::log::CaptureSink& sink, engine::log::Level level) {
    std::vector<std::string> out;
    for (const auto& r : sink.records())
        if (r.level == level && r.target.starts_with("duskmere::gameplay"))
            out.push_back(r.message);
    return out;
}

} // namespace cast_test
