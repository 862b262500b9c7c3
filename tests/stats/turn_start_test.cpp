// The turn-start status systems in the arrangement combat mode gives them: after the action-point
// reset and the player's turn start, skip then tick, chained.
#include "fixture.hpp"
#include "src/actors/tags.hpp"
#include "src/gameplay/combat_mode/player_turn.hpp"

namespace stats_test {

using abilities::status::components::Stunned;
using combat_mode::player_turn::AwaitingPlayerInput;
using engine::ecs::MessageReader;
using engine::ecs::Query;
using entity_stats::combat_stats::ActionPointQuery;
using entity_stats::combat_stats::ActionPoints;
using entity_stats::combat_stats::ActionPointState;

// Stand-ins for combat mode's two turn-start systems.
void reset_action_points(MessageReader<TurnStarted> turns, Query<ActionPointQuery> actors) {
    turns.for_each([&](const TurnStarted& t) {
        // An entity lacking either action-point component gives no match and is passed over. The
        // points are set to the allowance, not added to it, so unspent ones do not carry over.
        if (auto ap = actors.get(t.entity))
            ap->points_left->value = ap->allowance.value;
    });
}
void start_player_turn(MessageReader<TurnStarted> turns,
                       Query<Entity, engine::ecs::With<duskmere::actors::tags::Player>> players,
                       engine::ecs::Commands commands) {
    turns.for_each([&](const TurnStarted& t) {
        // The marker goes only to entities tagged as players; the turn start of a creature adds
        // none.
        if (players.contains(t.entity))
            commands.entity(t.entity).insert(AwaitingPlayerInput{});
    });
}

struct Combat : StatusWorld {
    Combat() {
        using namespace abilities::status::manager;
        // The order matters at both ends. A skip before the reset would have its zeroed points
        // filled up again, and a tick before the skip would remove a stun on its last turn before
        // it could cost that turn.
        app.add_systems(engine::app::Update,
                        engine::app::chain(reset_action_points, start_player_turn, skip_stunned_turn_system,
                                           tick_status_effects_system));
    }
    Entity combatant(bool player) {
        // The combatant starts with 0 points and an allowance of 3, so a later 3 shows that the
        // reset ran and was not undone.
        Entity e = world().spawn(HealthStat{StatValue::full(30)}, ActionPoints{3}, ActionPointState{0});
        if (player)
            world().insert(e, duskmere::actors::tags::Player{});
        return e;
    }
    // All the messages are written before the single update, so every listed turn starts in the
    // same frame.
    void turn(std::vector<Entity> starting) {
        for (Entity e : starting)
            world().write_message(TurnStarted{e});
        app.update();
    }
    // Only for entities that have ActionPointState, since the lookup is dereferenced without a
    // check.
    std::uint64_t points(Entity e) { return world().get<ActionPointState>(e)->value; }
};

TEST(TurnStart, AStunnedPlayerLosesItsTurn) {
    Combat c;
    Entity player = c.combatant(true);
    c.apply(player, "stunned", 2);
    // Reading the feedback also empties it. This drops the text floated by the application, so the
    // next read holds only what the turn produced.
    c.feedback();
    c.turn({player});
    EXPECT_EQ(c.points(player), 0u);
    EXPECT_FALSE(c.has<AwaitingPlayerInput>(player));
    EXPECT_EQ(c.feedback(), std::vector<std::string>{"Stunned!"});

    c.turn({player}); // remaining 1 → the stun wears off at this start, but the marker stood: skipped
    EXPECT_EQ(c.points(player), 0u);
    EXPECT_FALSE(c.has<Stunned>(player));

    // The stun went from 2 turns to 1 to 0 over the two skipped starts, so this one is normal:
    // full points and the input marker.
    c.turn({player});
    EXPECT_EQ(c.points(player), 3u);
    EXPECT_TRUE(c.has<AwaitingPlayerInput>(player));
    EXPECT_TRUE(c.feedback().size() == 1u) << "only the second skip floated a text";
}

TEST(TurnStart, AOneTurnStunCostsExactlyOneTurn) {
    Combat c;
    Entity enemy = c.combatant(false);
    c.apply(enemy, "stunned", 1);
    // The skip and the decay happen in the same update: the points are lost, yet the status is
    // already gone when the turn ends.
    c.turn({enemy});
    EXPECT_EQ(c.points(enemy), 0u);
    EXPECT_TRUE(c.statuses(enemy).empty());
    c.turn({enemy});
    EXPECT_EQ(c.points(enemy), 3u);
}

TEST(TurnStart, EveryStartOfTheFrameTicksInMessageOrder) {
    Combat c;
    Entity a = c.combatant(false), b = c.combatant(false);
    // Without action points the skip has nothing to take away, so neither a skip nor its text may
    // happen.
    Entity stunned_without_points = c.world().spawn(HealthStat{StatValue::full(5)});
    c.apply(a, "thorned", 1);
    c.apply(b, "thorned", 1);
    c.apply(stunned_without_points, "stunned", 3);
    c.feedback();
    c.turn({a, b, stunned_without_points});
    // One stack of "thorned" deals 2 damage: 30 - 2 = 28 for both, although they started in the
    // same frame.
    EXPECT_EQ(c.world().get<HealthStat>(a)->value.current, 28);
    EXPECT_EQ(c.world().get<HealthStat>(b)->value.current, 28);
    EXPECT_TRUE(c.statuses(a).empty() && c.statuses(b).empty());
    EXPECT_TRUE(c.feedback().empty()) << "a stunned combatant without action points is left alone";
    // From 3 turns to 2: the tick still wears the stun down although the skip passed this entity
    // over.
    EXPECT_EQ(c.statuses(stunned_without_points).at(0).remaining, 2u);
}

// The named query term, alone and beside other terms.
TEST(ActionPointQueryTerm, MatchesEntitiesWithBothComponents) {
    engine::app::App app;
    World& w = app.world();
    Entity both = w.spawn(ActionPoints{4}, ActionPointState{1}, entity_stats::combat_stats::GridSpeed{2});
    // Each of the next two entities has only one of the two components, so neither may match and
    // `n` must stay at 1.
    w.spawn(ActionPoints{4});
    w.spawn(ActionPointState{1});
    std::size_t n = 0;
    for (ActionPointQuery ap : Query<ActionPointQuery>(w, 0, w.change_tick())) {
        ++n;
        // 1 + 4 = 5, written through the query into the component itself, as the lookup after the
        // loop confirms.
        ap.points_left->value += ap.allowance.value;
    }
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(w.get<ActionPointState>(both)->value, 5u);
    // Among other terms the named one takes a single place in the item, so three terms unpack into
    // three names.
    Query<Entity, const entity_stats::combat_stats::GridSpeed&, ActionPointQuery> moving(w, 0,
                                                                                         w.change_tick());
    auto item = moving.get(both);
    ASSERT_TRUE(item.has_value());
    auto [e, speed, ap] = *item;
    EXPECT_EQ(e, both);
    // Speed 2 times the 5 points the loop left.
    EXPECT_EQ(speed.value * ap.points_left.get().value, 10);
    EXPECT_TRUE(ap.points_left->try_spend(5));
    // Spending the 5 points left 0, so a further point is refused and the unsigned count stays at
    // 0 instead of wrapping.
    EXPECT_FALSE(ap.points_left->try_spend(1));
    EXPECT_EQ(w.get<ActionPointState>(both)->value, 0u);
}

} // namespace stats_test
