// The decision system: who decides when, what it logs and what it queues.
#include "fixture.hpp"

#include "engine/log/log.hpp"
#include "engine/reflect/reflect.hpp"
#include "src/actors/tags.hpp"
#include "src/gameplay/combat_mode/ai/decision.hpp"

namespace {

using namespace ai_test;
using combat_mode::actions::ExecutingAction;
using combat_mode::ai::AIType;
using combat_mode::transition::CombatState;
using norrick_dice::Dice;

// Runs ai_decision_system in a small fight and checks the QueuedAction it leaves on the creature
// whose turn it is, along with the "@@" lines it logs. The system reads the CombatState resource
// inserted here, so a test spawns its creatures, settles, names the one to act with turn_of and
// only then runs frames. A queued action stays on the creature and blocks further decisions, so a
// test that wants a second one from the same creature must remove the first.
struct DecidingFight : Fight {
    explicit DecidingFight(std::vector<std::string> rows) : Fight(std::move(rows)) {
        app.insert_resource(CombatState{});
        app.add_systems(engine::app::Update, combat_mode::ai::ai_decision_system);
    }
    // A creature as spawning builds one: Aggressive, its band, speed 3 and 3 points.
    Entity creature(IVec2 at, Faction side, std::vector<std::string> ids = {}, std::uint64_t ap = 3) {
        Entity e = fighter(at, side);
        world().insert(e, AIType::Aggressive, BasicAiType::Melee, entity_stats::combat_stats::GridSpeed{3},
                       entity_stats::combat_stats::ActionPointState{ap},
                       abilities::components::AbilityInventory{std::move(ids)});
        return e;
    }
    // Both fields are written on each call, so a later plain turn_of(e) also clears a waiting flag
    // left by an earlier case.
    void turn_of(Entity e, bool waiting = false) {
        auto& c = world().resource_mut<CombatState>();
        c.current_turn = e;
        c.waiting_for_animation = waiting;
    }
    // Runs exactly one frame while the sink is alive and keeps only the AI's "@@" lines; the "##"
    // lines of the fallback behaviours are dropped. A decision gives two lines, selecting and
    // selected, so an empty result stands for a frame without a decision.
    std::vector<std::string> decide_lines() {
        engine::log::CaptureSink sink;
        frames(1);
        std::vector<std::string> out;
        for (const auto& r : sink.records())
            if (r.target.starts_with("duskmere::gameplay::combat_mode::ai") && r.message.starts_with("@@"))
                out.push_back(r.message);
        return out;
    }
};

TEST(AiDecision, DecidesOnlyForAnIdleAiTurn) {
    DecidingFight g(floor_rows(8, 3));
    const Entity me = g.creature({1, 1}, Faction::Enemy);
    const Entity hero = g.creature({2, 1}, Faction::Ally);
    // The hero comes from creature() as well, so it has an AIType and points like the enemy. Its
    // side and this tag are all that set it apart when its turn comes.
    g.world().insert(hero, duskmere::actors::tags::Player{});
    g.settle();

    struct Case {
        const char* what;
        std::function<void()> setup;
    };
    // The cases share one world and run in this order, each starting from what the one before left
    // behind. Reordering them changes what they test.
    for (const Case& c : {
             Case{"no turn", [&] { g.world().resource_mut<CombatState>().current_turn.reset(); }},
             Case{"the player's turn", [&] { g.turn_of(hero); }},
             Case{"an action in progress", [&] { g.turn_of(me, true); }},
             Case{"already queued",
                  [&] {
                      g.turn_of(me);
                      g.world().insert(me, QueuedAction{});
                  }},
             Case{"already executing",
                  [&] {
                      g.turn_of(me);
                      // Takes away the action queued by the previous case, so that ExecutingAction
                      // alone has to hold the decision back.
                      g.world().remove<QueuedAction>(me);
                      g.world().insert(me, ExecutingAction{});
                  }},
         }) {
        SCOPED_TRACE(c.what);
        c.setup();
        EXPECT_TRUE(g.decide_lines().empty());
        EXPECT_FALSE(g.world().get<QueuedAction>(hero));
    }
    // The last block still in place: the queued action went in the final case, and turn_of resets
    // the waiting flag.
    g.world().remove<ExecutingAction>(me);
    g.turn_of(me);
    auto lines = g.decide_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], fmt::format("@@ AI Aggressive selecting action for entity {}", me));
    EXPECT_TRUE(lines[1].starts_with("@@ AI Aggressive selected action: ")) << lines[1];
    const auto* queued = g.world().get<QueuedAction>(me);
    ASSERT_TRUE(queued);
    // No abilities were given and the hero at (2,1) is one tile from (1,1), so the melee fallback
    // strikes at once instead of walking.
    EXPECT_EQ(queued->action_type, CombatActionType::Attack);
    EXPECT_EQ(queued->target, hero);
    EXPECT_EQ(lines[1], "@@ AI Aggressive selected action: " + combat_mode::actions::debug_text(*queued));
    EXPECT_NE(lines[1].find("ability_request: None"), std::string::npos) << lines[1];
    // Queued once: the next frame leaves it alone.
    EXPECT_TRUE(g.decide_lines().empty());
}

// A creature whose points are spent is at the end of its turn: it decides nothing, however many
// frames pass before the turn moves on. With points back, an affordable ability comes first.
TEST(AiDecision, NoDecisionOnceThePointsAreSpent) {
    DecidingFight g(floor_rows(8, 3));
    g.add(ability("stab", {damage(Dice{Dice::Static{5}})}));
    // Ability, adjacent foe and turn are all in place; the zero points are the one thing that
    // keeps it from deciding.
    const Entity me = g.creature({1, 1}, Faction::Enemy, {"stab"}, 0);
    g.creature({2, 1}, Faction::Ally);
    g.settle();
    g.turn_of(me);
    for (int frame = 0; frame < 5; ++frame)
        EXPECT_TRUE(g.decide_lines().empty()) << "frame " << frame;
    EXPECT_FALSE(g.world().get<QueuedAction>(me));
    // Replaces the spent points. The turn is still this creature's, so the next frame decides
    // without another turn_of.
    g.world().insert(me, entity_stats::combat_stats::ActionPointState{3});
    EXPECT_EQ(g.decide_lines().size(), 2u);
    const auto* queued = g.world().get<QueuedAction>(me);
    ASSERT_TRUE(queued && queued->ability_request);
    EXPECT_EQ(queued->action_type, CombatActionType::Skill);
    EXPECT_EQ(queued->ability_request->ability_id, "stab");
}

// A rooted (or stunned) creature plans no walk: neither a move into an ability's range nor a chase.
// What it can do where it stands it still does.
TEST(AiDecision, ARootedCreaturePlansNoMove) {
    namespace status = abilities::status::components;
    struct Case {
        const char* what;
        std::function<void(engine::ecs::World&, Entity)> hold;
        // The action expected with the foe at distance 5, then with it at distance 1.
        CombatActionType far, near;
    };
    // The two holds differ up close: a rooted creature still uses its ability, while a stunned one
    // falls back to the plain attack.
    const Case cases[] = {
        {"free", [](engine::ecs::World&, Entity) {}, CombatActionType::Move, CombatActionType::Skill},
        {"rooted", [](engine::ecs::World& w, Entity e) { w.insert(e, status::Rooted{}); },
         CombatActionType::Wait, CombatActionType::Skill},
        {"stunned", [](engine::ecs::World& w, Entity e) { w.insert(e, status::Stunned{}); },
         CombatActionType::Wait, CombatActionType::Attack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh fight for each case, so no status or queued action carries over.
        DecidingFight g(floor_rows(10, 3));
        g.add(ability("stab", {damage(Dice{Dice::Static{5}})}));
        const Entity me = g.creature({1, 1}, Faction::Enemy, {"stab"});
        const Entity hero = g.creature({6, 1}, Faction::Ally);
        g.settle();
        c.hold(g.world(), me);
        g.turn_of(me);
        g.frames(1);
        ASSERT_TRUE(g.world().get<QueuedAction>(me));
        EXPECT_EQ(g.world().get<QueuedAction>(me)->action_type, c.far) << "the foe five tiles away";

        // From x = 6 to x = 2, right beside the creature at x = 1.
        g.world().get_mut<GridArea>(hero)->x = 2;
        g.settle();
        // Without this the system would skip the creature and the check below would read the
        // earlier far decision again.
        g.world().remove<QueuedAction>(me);
        g.frames(1);
        ASSERT_TRUE(g.world().get<QueuedAction>(me));
        EXPECT_EQ(g.world().get<QueuedAction>(me)->action_type, c.near) << "the foe next to it";
    }
}

// Whatever its AI type, a rooted or stunned creature plans no walk: a refused move would still cost
// it a point each time it is tried.
TEST(AiDecision, NoAiTypePlansAMoveForAHeldCreature) {
    namespace status = abilities::status::components;
    struct Case {
        AIType type;
        CombatActionType free, held;
    };
    // With no abilities and the foe five tiles off, the type's fallback decides. Only Aggressive
    // and Coward would walk, so only their answer changes to Wait when held; Defend and Wait need
    // no step.
    const Case cases[] = {
        {AIType::Aggressive, CombatActionType::Move, CombatActionType::Wait},
        {AIType::Defensive, CombatActionType::Defend, CombatActionType::Defend},
        {AIType::Support, CombatActionType::Wait, CombatActionType::Wait},
        {AIType::Guard, CombatActionType::Wait, CombatActionType::Wait},
        {AIType::Coward, CombatActionType::Move, CombatActionType::Wait},
    };
    enum class Hold { None, Rooted, Stunned };
    for (const Case& c : cases) {
        for (const Hold hold : {Hold::None, Hold::Rooted, Hold::Stunned}) {
            // Indexed by the value of Hold, so the names must keep the order of its enumerators.
            constexpr const char* HOLD_NAMES[] = {"free", "rooted", "stunned"};
            SCOPED_TRACE(testing::Message() << engine::reflect::debug_text(c.type) << ", " << HOLD_NAMES[int(hold)]);
            DecidingFight g(floor_rows(10, 3));
            const Entity me = g.creature({1, 1}, Faction::Enemy);
            // Overwrites the Aggressive type that creature() gave it.
            g.world().insert(me, c.type);
            g.creature({6, 1}, Faction::Ally);
            g.settle();
            if (hold == Hold::Rooted)
                g.world().insert(me, status::Rooted{});
            if (hold == Hold::Stunned)
                g.world().insert(me, status::Stunned{});
            g.turn_of(me);
            g.frames(1);
            const auto* queued = g.world().get<QueuedAction>(me);
            ASSERT_TRUE(queued);
            EXPECT_EQ(queued->action_type, hold == Hold::None ? c.free : c.held);
        }
    }
}

} // namespace
