// What a creature does when no ability is worth it: its AIType's behaviour, and the chase into the
// attack band of a melee or ranged fighter.
#include "fixture.hpp"

#include "engine/log/log.hpp"

namespace {

using namespace ai_test;
using combat_mode::ai::AIType;
using combat_mode::ai::decide_by_ai_type;

struct Decision {
    QueuedAction action;
    std::vector<std::string> lines;
};

Decision decide(Fight& g, const DeciderState& d, AIType type = AIType::Aggressive) {
    engine::log::CaptureSink sink;
    Decision out;
    g.with_context(d, [&](AiDecisionContext& ctx, const ChooserServices&) {
        out.action = decide_by_ai_type(type, ctx);
    });
    for (const auto& r : sink.records())
        if (r.target.starts_with("duskmere::gameplay::combat_mode::ai"))
            out.lines.push_back(r.message);
    return out;
}

std::int32_t distance(IVec2 a, IVec2 b) {
    return std::abs(a.x - b.x) + std::abs(a.y - b.y);
}

TEST(AiChase, MeleeAndRangedBands) {
    struct Case {
        BasicAiType type;
        IVec2 foe;
        CombatActionType action;
        std::optional<std::int32_t> ends_at; // the move's distance to the foe
        std::int32_t my_size = 1, foe_size = 1;
    };
    for (const Case& c : {
             Case{BasicAiType::Melee, {4, 2}, CombatActionType::Attack, {}},
             Case{BasicAiType::Melee, {3, 2}, CombatActionType::Move, 1}, // the same tile
             Case{BasicAiType::Melee, {5, 2}, CombatActionType::Move, 1},
             Case{BasicAiType::Ranged, {4, 2}, CombatActionType::Move, 3}, // backs off, preferring 3
             Case{BasicAiType::Ranged, {5, 2}, CombatActionType::Attack, {}},
             Case{BasicAiType::Ranged, {8, 2}, CombatActionType::Attack, {}},
             Case{BasicAiType::Ranged, {9, 2}, CombatActionType::Move, 3}, // approaches
             // Beside a big foe, though not beside its corner tile: the blow, not a dance round it.
             Case{BasicAiType::Melee, {4, 1}, CombatActionType::Attack, {}, 1, 2},
             Case{BasicAiType::Melee, {1, 2}, CombatActionType::Attack, {}, 1, 2},
             Case{BasicAiType::Melee, {4, 3}, CombatActionType::Move, 1, 1, 2}, // a corner apart
             // A big fighter strikes from whichever of its tiles stands beside the foe.
             Case{BasicAiType::Melee, {5, 3}, CombatActionType::Attack, {}, 2, 1},
         }) {
        SCOPED_TRACE(testing::Message() << int(c.type) << " foe at " << c.foe.x << "," << c.foe.y);
        Fight g(floor_rows(12, 6));
        const Entity me = g.fighter({3, 2}, Faction::Enemy, 10, c.my_size);
        const Entity foe = g.fighter(c.foe, Faction::Ally, 10, c.foe_size);
        g.settle();
        Decider d(me, {}, 3, c.type);
        auto [action, lines] = decide(g, d);
        EXPECT_EQ(action.action_type, c.action);
        if (c.action == CombatActionType::Attack) {
            EXPECT_EQ(action.target, foe);
            EXPECT_EQ(action.action_name, "attack");
            EXPECT_EQ(action.cost, 1u);
        }
        if (c.ends_at) {
            ASSERT_TRUE(action.target_area);
            EXPECT_EQ(distance(action.target_area->front(), c.foe), *c.ends_at);
            EXPECT_GE(action.cost, 1u);
            EXPECT_LE(action.cost, 2u); // one point kept for the attack
        }
    }
}

TEST(AiChase, ReservationFallsBackToTheWholeBudget) {
    Fight g(floor_rows(8, 3));
    const Entity me = g.fighter({1, 1}, Faction::Enemy);
    g.fighter({5, 1}, Faction::Ally);
    g.settle();
    // One point, one kept back: nothing to walk with, so the whole point goes on the walk.
    Decider d(me, {}, 1);
    auto [action, lines] = decide(g, d);
    ASSERT_EQ(action.action_type, CombatActionType::Move);
    EXPECT_EQ(action.cost, 1u);
    EXPECT_EQ(action.target_area, (std::vector<IVec2>{{4, 1}, {3, 1}, {2, 1}}));
}

TEST(AiChase, NoPathWaitsWithAWarning) {
    // A one-tile corridor held by something hostile that does not fight: not a step can be taken.
    Fight g({".", ".", "."});
    const Entity me = g.fighter({0, 0}, Faction::Enemy);
    g.world().spawn(GridArea{0, 1, 1, 1}, Faction::Ally);
    g.fighter({0, 2}, Faction::Ally);
    g.settle();
    Decider d(me, {}, 3);
    auto [action, lines] = decide(g, d);
    EXPECT_EQ(action.action_type, CombatActionType::Wait);
    EXPECT_EQ(action.cost, 0u);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("## Chase AI Constrained: No path to target entity ")) << lines[0];
    EXPECT_NE(lines[0].find("TargetConstraints { mover: "), std::string::npos) << lines[0];
}

TEST(AiFallback, EachTypeWithItsLine) {
    struct Case {
        AIType type;
        IVec2 foe;
        BasicAiType basic;
        CombatActionType action;
        std::uint64_t cost;
        const char* line;
    };
    for (const Case& c : {
             Case{AIType::Defensive,
                  {2, 1},
                  BasicAiType::Melee,
                  CombatActionType::Defend,
                  1,
                  "## Defensive AI: Defending"},
             // A skill without request would spend nothing and come back for ever: it waits.
             Case{AIType::Support,
                  {2, 1},
                  BasicAiType::Melee,
                  CombatActionType::Wait,
                  0,
                  "## Support AI: Using skill"},
             Case{AIType::Guard,
                  {2, 1},
                  BasicAiType::Melee,
                  CombatActionType::Attack,
                  1,
                  "## Guard AI: Enemy in range, attacking"},
             // A guard does not strike across the map: only within its band's reach.
             Case{AIType::Guard,
                  {3, 1},
                  BasicAiType::Melee,
                  CombatActionType::Wait,
                  0,
                  "## Guard AI: No enemy nearby, waiting"},
             Case{AIType::Guard,
                  {6, 1},
                  BasicAiType::Ranged,
                  CombatActionType::Attack,
                  1,
                  "## Guard AI: Enemy in range, attacking"},
             Case{AIType::Guard,
                  {7, 1},
                  BasicAiType::Ranged,
                  CombatActionType::Wait,
                  0,
                  "## Guard AI: No enemy nearby, waiting"},
             Case{AIType::Coward,
                  {2, 1},
                  BasicAiType::Melee,
                  CombatActionType::Move,
                  1,
                  "## Coward AI: Moving away"},
         }) {
        SCOPED_TRACE(c.line);
        Fight g(floor_rows(10, 3));
        const Entity me = g.fighter({1, 1}, Faction::Enemy);
        const Entity foe = g.fighter(c.foe, Faction::Ally);
        g.settle();
        Decider d(me, {}, 3, c.basic);
        auto [action, lines] = decide(g, d, c.type);
        EXPECT_EQ(action.action_type, c.action);
        EXPECT_EQ(action.cost, c.cost);
        EXPECT_EQ(lines, std::vector<std::string>{c.line});
        if (c.action == CombatActionType::Attack) {
            EXPECT_EQ(action.target, foe);
            EXPECT_EQ(action.action_name, "Guard Attack");
        }
        if (c.type == AIType::Coward) {
            EXPECT_FALSE(action.target_area || action.target_position);
        }
    }
    // Without a faction there are no foes: the guard waits and the chase waits silently.
    Fight g(floor_rows(6, 3));
    const Entity loner = g.fighter({1, 1}, std::nullopt);
    g.fighter({2, 1}, Faction::Ally);
    g.settle();
    Decider d(loner, {});
    EXPECT_EQ(decide(g, d, AIType::Guard).action.action_type, CombatActionType::Wait);
    auto chase = decide(g, d);
    EXPECT_EQ(chase.action.action_type, CombatActionType::Wait);
    EXPECT_TRUE(chase.lines.empty());
}

} // namespace
