// The shipped game, headless, on its first level in combat with the player holding the turn: cast
// requests become paid, animated casts in flight in the frame they are accepted.
#include "../assets/support.hpp"
#include "cast_fixture.hpp"
#include "engine/anim/anim.hpp"
#include "engine/app/time.hpp"
#include "libs/gridcore/components.hpp"
#include "src/actors/tags.hpp"
#include "src/app.hpp"
#include "src/gameplay/abilities/cast_request.hpp"
#include "src/gameplay/abilities/components.hpp"
#include "src/gameplay/abilities/pending_abilities.hpp"
#include "src/gameplay/combat_mode/transition.hpp"
#include "src/gameplay/entity_stats/combat_stats.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"
#include "src/world/definitions.hpp"

#include <gtest/gtest.h>

namespace {

using namespace duskmere::gameplay;
using abilities::cast_request::AbilityCastRequest;
using abilities::cast_request::CastFailureReason;
using abilities::cast_request::FailedCastRequest;
using abilities::cast_request::RequestedTargeting;
using abilities::components::CastingAbility;
using abilities::components::PendingAbilities;
using abilities::runtime::PendingAbilityState;
using duskmere::system::state::GameState;
using engine::ecs::Entity;
using engine::ecs::Query;
using engine::ecs::With;
using engine::math::IVec2;
using entity_stats::combat_stats::ActionPointState;
using entity_stats::combat_stats::ManaStat;
using norrick_gridcore::components::GridArea;

template <class Tag> Entity first_with(engine::ecs::World& w) {
    for (Entity e : Query<Entity, With<Tag>, With<GridArea>>(w, 0, w.change_tick()))
        return e;
    return Entity::PLACEHOLDER;
}

TEST(CastRoad, RequestsOnTheFirstLevelBecomePaidAnimatedCasts) {
    duskmere::EngineDefaults defaults;
    defaults.headless = true;
    engine::app::App app = duskmere::build_app(std::move(defaults));
    app.insert_resource(
        engine::app::TimeUpdateStrategy::manual_duration(engine::app::Duration::from_millis(100)));
    auto run_until = [&](GameState s) {
        for (int i = 0; i < 100 && assets_test::state_of(app) != s; ++i)
            assets_test::settle_and_update(app);
        return assets_test::state_of(app) == s;
    };
    ASSERT_TRUE(run_until(GameState::Splash));
    auto& w = app.world();
    w.resource_mut<engine::app::NextState<GameState>>().set(GameState::Loading);
    ASSERT_TRUE(run_until(GameState::MainMenu));
    app.insert_resource(duskmere::world::definitions::NextLevel{"the_academy_of_tests_entrance"});
    ASSERT_TRUE(run_until(GameState::InGame));
    for (int i = 0; i < 2; ++i)
        assets_test::settle_and_update(app);

    const Entity player = first_with<duskmere::actors::tags::Player>(w);
    const Entity creature = first_with<duskmere::actors::tags::Creep>(w);
    ASSERT_NE(player, Entity::PLACEHOLDER);
    ASSERT_NE(creature, Entity::PLACEHOLDER);
    // Turn order comes later: combat and the player's turn are set up by hand, the creature three
    // tiles to the player's right.
    const GridArea at = *w.get<GridArea>(player);
    *w.get_mut<GridArea>(creature) = GridArea{at.x + 3, at.y, 1, 1};
    w.resource_mut<mode_manager::GameplayMode>().value = mode_manager::GameplayModeKind::Combat;
    auto& combat = w.resource_mut<combat_mode::transition::CombatState>();
    combat.current_turn = player;
    combat.turn_count = 4;
    combat.waiting_for_animation = true; // holds the turn order on the player
    assets_test::settle_and_update(app);
    const std::uint64_t points = w.get<ActionPointState>(player)->value;
    const std::int32_t mana = w.get<ManaStat>(player)->value.current;
    ASSERT_GE(points, 3u);

    const RequestedTargeting at_creature{creature, IVec2{at.x + 3, at.y}, std::nullopt};
    w.insert(player, AbilityCastRequest{"venom_bolt", at_creature, 0});
    assets_test::settle_and_update(app);
    ASSERT_TRUE(w.get<CastingAbility>(player));
    EXPECT_EQ(w.get<CastingAbility>(player)->instance_id, "pending_0");
    EXPECT_EQ(w.get<ActionPointState>(player)->value, points - 1);
    EXPECT_EQ(w.get<ManaStat>(player)->value.current, mana - 10);
    EXPECT_EQ(w.get<engine::anim::Facing>(player)->direction, engine::anim::Direction::Right);
    ASSERT_TRUE(w.get<engine::anim::AnimationOverride>(player));
    EXPECT_EQ(w.get<engine::anim::AnimationOverride>(player)->name, "attack");

    w.insert(player,
             AbilityCastRequest{"charged_strike", {std::nullopt, IVec2{at.x + 1, at.y}, std::nullopt}, 0});
    assets_test::settle_and_update(app);
    const auto* charged = w.resource<PendingAbilities>().get(w.get<CastingAbility>(player)->instance_id);
    ASSERT_TRUE(charged);
    EXPECT_EQ(charged->ability_id, "charged_strike");
    EXPECT_EQ(charged->state, PendingAbilityState::charging());
    EXPECT_EQ(charged->resolve_on_turn, 5u);

    const std::uint64_t before = w.get<ActionPointState>(player)->value;
    // The refusal completes the action in the same frame, which takes the request off again.
    app.insert_resource(cast_test::Refusals{});
    app.add_observer(&cast_test::record_refusal);
    w.insert(player, AbilityCastRequest{"basic_attack", at_creature, 0});
    assets_test::settle_and_update(app);
    EXPECT_EQ(w.resource<cast_test::Refusals>().last.at(player), CastFailureReason::OutOfRange);
    EXPECT_EQ(w.get<ActionPointState>(player)->value, before);
    EXPECT_EQ(w.resource<PendingAbilities>().size(), 2u);
}

} // namespace
