// The ability chooser on small fights: placements, range tests, move-then-cast, summons, the groups
// an ability is judged against, and the weighted draw.
#include "fixture.hpp"

#include "libs/dice/roll.hpp"

#include "src/spawning/templates.hpp"

#include <set>

namespace {

using namespace ai_test;
using combat_mode::ai::targeting::draw_candidate;
using norrick_dice::Dice;

// Dice that give the same value on each roll, so the expected weights can be written as exact
// numbers.
Dice fixed_dice(std::int32_t v) {
    return Dice{Dice::Static{v}};
}

// Falls back to a shared empty request, so a candidate without one fails the comparison instead of
// dereferencing an empty optional. Otherwise the reference points into the candidate, which must
// outlive it.
const abilities::cast_request::AbilityCastRequest& request_of(const AiCandidate& c) {
    static const abilities::cast_request::AbilityCastRequest none{};
    return c.action.ability_request ? *c.action.ability_request : none;
}

TEST(AiChooser, UnitAbilityTakesTheFoeItHurtsMost) {
    Fight g(floor_rows(8, 3));
    const Entity me = g.fighter({1, 1}, Faction::Enemy);
    // A hit of 5 counts in full against 10 health but for no more than 3 against the weaker foe,
    // so the tougher one wins with weight 5.
    const Entity tough = g.fighter({2, 1}, Faction::Ally, 10);
    g.fighter({1, 2}, Faction::Ally, 3);
    g.fighter({0, 1}, Faction::Enemy); // a friend next to it is never the target
    g.add(ability("stab", {damage(fixed_dice(5))}));
    g.settle();
    Decider d(me, {"stab"});
    auto cs = g.candidates(d);
    // Two foes stand within reach, yet the ability yields one candidate holding its best target,
    // not one per target.
    ASSERT_EQ(cs.size(), 1u);
    EXPECT_EQ(cs[0].ability_id, "stab");
    EXPECT_FLOAT_EQ(cs[0].weight, 5.0f);
    EXPECT_EQ(cs[0].action.action_type, CombatActionType::Skill);
    EXPECT_EQ(cs[0].action.cost, 0u);
    EXPECT_EQ(request_of(cs[0]).targeting.target_entity, tough);
    // Aiming at a unit fills only the entity; the tile stays empty.
    EXPECT_FALSE(request_of(cs[0]).targeting.target_tile);
}

TEST(AiChooser, SkipsWhatItCannotPayOrUse) {
    Fight g(floor_rows(6, 3));
    const Entity me = g.fighter({1, 1}, Faction::Enemy);
    g.fighter({2, 1}, Faction::Ally);
    // Each refused ability differs from "stab" in a single respect, so its absence points to one
    // rule: action points, mana or cooldown. "unknown" is listed for the creature but never added
    // to the fight.
    auto costly = ability("costly", {damage(fixed_dice(5))});
    costly.costs.action_points = 4;
    auto pricey = ability("pricey", {damage(fixed_dice(5))});
    pricey.costs.mana = 11;
    auto spell = ability("spell", {damage(fixed_dice(5))});
    spell.category = abilities::common::AbilityCategory::Spell;
    g.add(costly);
    g.add(pricey);
    g.add(spell);
    g.add(ability("resting", {damage(fixed_dice(5))}));
    g.add(ability("stab", {damage(fixed_dice(5))}));
    abilities::components::AbilityCooldowns cooldowns;
    cooldowns.set("resting", 2);
    g.settle();

    Decider d(me, {"costly", "pricey", "unknown", "resting", "spell", "stab"});
    // The state holds a plain pointer, so the cooldowns must live as long as the decider is used.
    d.state.cooldowns = &cooldowns;
    // Asks for the candidates afresh on each call, so the same helper shows the effect of every
    // status added below.
    auto ids = [&] {
        std::vector<std::string> out;
        for (const auto& c : g.candidates(d))
            out.push_back(c.ability_id);
        return out;
    };
    EXPECT_EQ(ids(), (std::vector<std::string>{"spell", "stab"}));
    // A silenced creature still strikes but casts no spell; a stunned one does neither, so it never
    // picks what validation would refuse.
    g.world().insert(me, abilities::status::components::Silenced{});
    g.settle();
    EXPECT_EQ(ids(), (std::vector<std::string>{"stab"}));
    // The silence is still in place, so this only has to take away the remaining strike.
    g.world().insert(me, abilities::status::components::Stunned{});
    g.settle();
    EXPECT_TRUE(ids().empty());
}

TEST(AiChooser, OutOfRangeBecomesAMoveTowardsACastingTile) {
    Fight g(floor_rows(12, 3));
    const Entity me = g.fighter({1, 1}, Faction::Enemy);
    g.fighter({6, 1}, Faction::Ally);
    // The cast alone costs three points, so the budgets of 3, 4 and 5 below leave 0, 1 and 2
    // points for walking.
    auto slow = ability("slow", {damage(fixed_dice(5))});
    slow.costs.action_points = 3;
    g.add(slow);
    g.settle();

    struct Case {
        std::uint64_t ap;
        float weight;      // 5 x factor
        IVec2 destination; // first of target_area
        std::uint64_t cost;
    };
    // The nearest casting tile, (5, 1), is four tiles away. At three tiles a point that takes two
    // points, which is why the cost is 2 in each case. Halving the ability's worth of 5 gives 2.5.
    for (const Case& c : {
             // The cost takes every point: only the full-budget move, worth half for closing in.
             Case{3, 2.5f, {5, 1}, 2},
             // One point left (3 tiles) falls short of the band: the full-budget move, worth half.
             Case{4, 2.5f, {5, 1}, 2},
             // Two points to walk and three to cast: the move reaches the band, full worth.
             Case{5, 5.0f, {5, 1}, 2},
         }) {
        SCOPED_TRACE(c.ap);
        Decider d(me, {"slow"}, c.ap);
        auto cs = g.candidates(d);
        ASSERT_EQ(cs.size(), 1u);
        EXPECT_EQ(cs[0].action.action_type, CombatActionType::Move);
        EXPECT_FLOAT_EQ(cs[0].weight, c.weight);
        ASSERT_TRUE(cs[0].action.target_area);
        const auto& area = *cs[0].action.target_area;
        EXPECT_EQ(area.front(), c.destination);
        EXPECT_EQ(area.back(), (IVec2{2, 1})); // the next step last; the mover's tile left out
        EXPECT_EQ(cs[0].action.cost, c.cost);
        // A move carries no cast request, even with five points, where walking and casting would
        // both be affordable.
        EXPECT_FALSE(cs[0].action.ability_request);
    }
}

TEST(AiChooser, RangesOfEachKind) {
    struct Case {
        RangeDef range;
        std::int32_t distance;
        bool cast; // else moved towards
    };
    // The pairs sit on either side of each limit. Weapon range here still reaches 5 but not 6, and
    // the upper end of MinMax is included. A foe at distance 1 is too close for {2, 3}, and that
    // too is answered with a move.
    for (const Case& c : {
             Case{{RangeDef::WeaponRange{}}, 1, true},
             Case{{RangeDef::WeaponRange{}}, 5, true},
             Case{{RangeDef::WeaponRange{}}, 6, false},
             Case{{RangeDef::MinMax{2, 3}}, 1, false},
             Case{{RangeDef::MinMax{2, 3}}, 3, true},
             Case{{RangeDef::Fixed{2}}, 3, false},
         }) {
        SCOPED_TRACE(c.distance);
        Fight g(floor_rows(12, 3));
        const Entity me = g.fighter({1, 1}, Faction::Enemy);
        // The foe stands on the caster's row, so the column difference is the distance. The
        // farthest, 1 + 6 = 7, still fits the floor of twelve columns.
        g.fighter({1 + c.distance, 1}, Faction::Ally);
        g.add(ability("a", {damage(fixed_dice(5))}, c.range));
        g.settle();
        Decider d(me, {"a"});
        auto cs = g.candidates(d);
        ASSERT_EQ(cs.size(), 1u);
        EXPECT_EQ(cs[0].action.action_type, c.cast ? CombatActionType::Skill : CombatActionType::Move);
    }
    // A self-only heal lands on the caster's own tile only.
    Fight g(floor_rows(6, 3));
    // Starting at 4 health leaves room for the whole heal, so the weight is the full 3.
    const Entity me = g.fighter({1, 1}, Faction::Enemy, 4);
    g.add(ability("mend", {heal(fixed_dice(3))}, {RangeDef::SelfOnly{}}, SelectionShape::Unit,
                  {FactionTargetRule::SelfOnly}));
    g.settle();
    Decider d(me, {"mend"});
    auto cs = g.candidates(d);
    ASSERT_EQ(cs.size(), 1u);
    EXPECT_EQ(request_of(cs[0]).targeting.target_entity, me);
    EXPECT_FLOAT_EQ(cs[0].weight, 3.0f);
}

TEST(AiChooser, HealsOnlyWhatFriendsMiss) {
    Fight g(floor_rows(6, 3));
    const Entity me = g.fighter({1, 1}, Faction::Enemy);
    const Entity mate = g.fighter({2, 1}, Faction::Enemy);
    g.fighter({3, 1}, Faction::Ally, 2); // a hurt foe is no reason to heal
    g.add(ability("mend", {heal(fixed_dice(6))}, {RangeDef::Fixed{3}}, SelectionShape::Unit,
                  {FactionTargetRule::Ally}));
    g.settle();
    Decider d(me, {"mend"});
    // Nobody on the caster's side is hurt, so the heal is worth nothing. Such an ability is left
    // out of the list; it does not appear with weight zero.
    EXPECT_TRUE(g.candidates(d).empty());
    // At 7 of 10 the friend misses three points, so a heal of 6 counts only for those 3.
    g.world().insert(mate, HealthStat{{7, 10, 10}});
    auto cs = g.candidates(d);
    ASSERT_EQ(cs.size(), 1u);
    EXPECT_EQ(request_of(cs[0]).targeting.target_entity, mate);
    EXPECT_FLOAT_EQ(cs[0].weight, 3.0f);
}

TEST(AiChooser, AreaCountsFriendsOnlyWhenItsGroupHoldsThem) {
    // Builds the same five-damage area ability each time, so only the target groups and the shape
    // differ between cases.
    auto blast = [](std::vector<FactionTargetRule> factions, EffectShape shape) {
        auto def = ability("blast", {damage(fixed_dice(5))}, {RangeDef::Fixed{5}}, SelectionShape::Area,
                           std::move(factions));
        def.targeting.aim_rules.shape = std::move(shape);
        return def;
    };
    struct Case {
        const char* what;
        std::vector<FactionTargetRule> factions;
        EffectShape shape;
        // Empty means that no candidate is expected at all.
        std::optional<float> weight;
    };
    // Centred on the foe at (4, 1), a radius of 1 also covers the friend at (5, 1). Both would
    // lose 5, so counting the friend gives 5 - 5 = 0 and the candidate disappears.
    const EffectShape circle{EffectShape::Circle{1}};
    for (const Case& c : {
             Case{"foes only: the friend is spared in the reckoning",
                  {FactionTargetRule::Enemy},
                  circle,
                  5.0f},
             Case{"foes and friends: the friend's loss cancels it",
                  {FactionTargetRule::Enemy, FactionTargetRule::Ally},
                  circle,
                  std::nullopt},
             Case{"line", {FactionTargetRule::Enemy}, {EffectShape::Line{3, true}}, std::nullopt},
             Case{"cone", {FactionTargetRule::Enemy}, {EffectShape::Cone{3, 90}}, std::nullopt},
             Case{"path", {FactionTargetRule::Enemy}, {EffectShape::Path{3}}, std::nullopt},
         }) {
        SCOPED_TRACE(c.what);
        Fight g(floor_rows(8, 3));
        const Entity me = g.fighter({1, 1}, Faction::Enemy);
        g.fighter({4, 1}, Faction::Ally);
        g.fighter({5, 1}, Faction::Enemy);
        g.add(blast(c.factions, c.shape));
        g.settle();
        Decider d(me, {"blast"});
        auto cs = g.candidates(d);
        // Lines, cones and paths aimed as an area give no candidate here, although a foe stands
        // three tiles away and the ability's range is 5.
        ASSERT_EQ(cs.size(), c.weight ? 1u : 0u);
        if (c.weight) {
            EXPECT_FLOAT_EQ(cs[0].weight, *c.weight);
            // The aim is the foe's own tile.
            EXPECT_EQ(request_of(cs[0]).targeting.target_tile, (IVec2{4, 1}));
        }
    }
}

TEST(AiChooser, DirectionsInOrderFirstBestKept) {
    // The caster stands in the middle of the floor, so each of the eight neighbouring directions
    // has a tile to hit.
    Fight g(floor_rows(5, 5));
    const Entity me = g.fighter({2, 2}, Faction::Enemy);
    auto sweep = ability("sweep", {damage(fixed_dice(5))}, {RangeDef::Fixed{1}}, SelectionShape::Direction);
    sweep.targeting.aim_rules.shape = {EffectShape::Line{1, true}};
    g.add(sweep);
    // West is spawned before east and still loses the tie, so the result comes from the order of
    // directions and not from the order in which foes were created.
    const Entity west = g.fighter({1, 2}, Faction::Ally);
    const Entity east = g.fighter({3, 2}, Faction::Ally);
    g.settle();
    Decider d(me, {"sweep"});
    // The size check reports a missing candidate, and the test for empty keeps the helper from
    // indexing an empty list. The direction is returned by value because the candidates end with
    // the call.
    auto direction = [&] {
        auto cs = g.candidates(d);
        EXPECT_EQ(cs.size(), 1u);
        return cs.empty() ? std::optional<IVec2>{} : request_of(cs[0]).targeting.direction;
    };
    EXPECT_EQ(direction(), (IVec2{1, 0})); // a tie: (1, 0) comes first
    g.world().despawn(east);
    g.world().despawn(west);
    // With only this foe left, the offset (1, 1) - (2, 2) gives (-1, -1), so diagonals are tried
    // as well as straight directions.
    g.fighter({1, 1}, Faction::Ally);
    g.settle();
    EXPECT_EQ(direction(), (IVec2{-1, -1}));
}

TEST(AiChooser, SummonsHalveTheirWeightStepTowardsTheFoeAndRespectTheLimit) {
    Fight g(floor_rows(6, 3));
    const Entity me = g.fighter({1, 1}, Faction::Enemy);
    g.fighter({4, 1}, Faction::Ally);
    g.add(ability("summon", {spawn_entity()}, {RangeDef::Fixed{1}}, SelectionShape::Tile));
    g.settle();
    Decider d(me, {"summon"});
    // Returns nothing when there is no candidate, which lets the same helper cover the limit case
    // at the end. The weight is checked on each call that finds one, since the chosen tile must
    // not change it.
    auto tile = [&]() -> std::optional<IVec2> {
        auto cs = g.candidates(d);
        if (cs.empty())
            return std::nullopt;
        EXPECT_FLOAT_EQ(cs[0].weight, 12.5f); // 25 for the spawn, halved
        return request_of(cs[0]).targeting.target_tile;
    };
    // The foe is three columns to the right, so the step towards it from (1, 1) is (2, 1).
    EXPECT_EQ(tile(), (IVec2{2, 1}));
    // The step is taken: the first free neighbour, row by row from y - 1.
    g.world().spawn(GridArea{2, 1, 1, 1});
    // The scan starts in row 0, where (0, 0) is now occupied, so (1, 0) is the first free tile.
    g.world().spawn(GridArea{0, 0, 1, 1});
    g.settle();
    EXPECT_EQ(tile(), (IVec2{1, 0}));
    // At the limit the summon is not considered at all.
    g.world().insert(me, duskmere::spawning::templates::SummonLimit{1});
    g.world().spawn(duskmere::spawning::templates::SummonedBy{me});
    g.settle();
    EXPECT_EQ(tile(), std::nullopt);
}

// A fight replays from its seed: the draw takes its number from the seeded thread generator, and
// only when there is something to draw from.
TEST(AiChooser, SeededDrawsReplay) {
    Fight g(floor_rows(6, 3));
    const Entity me = g.fighter({1, 1}, Faction::Enemy);
    g.fighter({2, 1}, Faction::Ally);
    g.add(ability("jab", {damage(fixed_dice(5))}));
    g.add(ability("cut", {damage(fixed_dice(5))}));
    g.settle();
    Decider d(me, {"jab", "cut"});
    auto run = [&] {
        // Seeding inside the helper starts both runs from the same generator state. Any extra draw
        // during a decision would shift the picks after it.
        norrick_dice::seed_thread_generator(7);
        std::vector<std::string> picks;
        for (int i = 0; i < 16; ++i)
            g.with_context(d, [&](AiDecisionContext& ctx, const ChooserServices& s) {
                auto action = combat_mode::ai::targeting::choose_ai_ability(ctx, s);
                // An empty entry stands for a decision without a cast, so each of the sixteen
                // rounds keeps its place in the comparison.
                picks.push_back(action && action->ability_request ? action->ability_request->ability_id : "");
            });
        return picks;
    };
    const auto first = run();
    EXPECT_EQ(run(), first);
    // Both abilities weigh 5, so each should turn up in sixteen draws, which a chooser that always
    // took the first would not manage. The seed fixes the picks, so these checks do not fail by
    // chance.
    EXPECT_NE(std::ranges::find(first, "jab"), first.end());
    EXPECT_NE(std::ranges::find(first, "cut"), first.end());
}

TEST(AiChooser, WeightedDraw) {
    auto of = [](std::vector<float> weights) {
        std::vector<AiCandidate> out;
        for (float w : weights)
            out.push_back(AiCandidate{"a", w, {}});
        return out;
    };
    struct Case {
        std::vector<float> weights;
        float u;
        std::optional<std::size_t> drawn;
    };
    // The draw compares r = u x total with the running sums: for {3, 1}, u = 0.74 gives 2.96,
    // below 3, hence the first. Negative weights stay in the total, so {2, -3} sums to -1 and
    // draws nothing. For {-1, 2} at u = 0 the sums are -1 and 1, and only the second exceeds 0.
    for (const Case& c : {
             Case{{3, 1}, 0.0f, 0},
             Case{{3, 1}, 0.74f, 0},
             Case{{3, 1}, 0.75f, 1}, // r = 3 is not below the first running sum
             Case{{3, 1}, 1.0f, 1},  // no sum exceeds r: the last
             Case{{3, 1}, 7.0f, 1},  // u is clamped
             Case{{0, 0}, 0.5f, std::nullopt},
             Case{{2, -3}, 0.5f, std::nullopt},
             Case{{-1, 2}, 0.0f, 1},
             Case{{}, 0.5f, std::nullopt},
         }) {
        SCOPED_TRACE(c.u);
        EXPECT_EQ(draw_candidate(of(c.weights), c.u), c.drawn);
    }
}

} // namespace

namespace {

using namespace ai_test;

TEST(AiContext, FoesFriendsNearestAndOwnFigures) {
    Fight g(floor_rows(8, 8));
    const Entity me = g.fighter({3, 3}, Faction::Enemy);
    const Entity mate = g.fighter({0, 0}, Faction::Enemy);
    // This foe and the next are both two tiles from the caster, which makes the tie for the
    // nearest.
    const Entity first = g.fighter({5, 3}, Faction::Ally);
    const Entity second = g.fighter({3, 5}, Faction::Ally, 0); // as near, met later; 0 health still listed
    // This fighter and the next stand only one tile away, so counting either as a foe would also
    // show as a nearest distance of 1 instead of 2.
    g.fighter({3, 4}, std::nullopt);                           // no faction: neither foe nor friend...
    g.world().remove<combat_mode::turn_order::Combatant>(
        g.fighter({3, 2}, Faction::Ally)); // ...nor one out of combat
    g.world().insert(me, duskmere::spawning::templates::SummonLimit{2});
    g.world().spawn(duskmere::spawning::templates::SummonedBy{me});
    g.settle();
    // The budget is wider than 32 bits on purpose: cutting it gives 2, whereas clamping would give
    // 4294967295.
    Decider d(me, {}, (std::uint64_t{1} << 32) + 2);
    d.mana = ManaStat{{7, 7, 9}};
    g.with_context(d, [&](AiDecisionContext& ctx, const ChooserServices&) {
        // The lists keep the query's order, which is the engine's; compare them as sets.
        auto ids = [](const std::vector<combat_mode::ai::AiTargetInfo>& list) {
            std::set<Entity> out;
            for (const auto& t : list)
                out.insert(t.entity);
            return out;
        };
        EXPECT_EQ(ids(ctx.foes), (std::set<Entity>{first, second}));
        // The caster counts among its own friends, so abilities that help friends can consider it
        // too.
        EXPECT_EQ(ids(ctx.friends), (std::set<Entity>{me, mate}));
        // Equally near: the one met first.
        ASSERT_EQ(ctx.foes.size(), 2u);
        EXPECT_EQ(ctx.nearest_foe, ctx.foes[0].entity);
        EXPECT_EQ(ctx.nearest_foe_position, ctx.foes[0].position);
        EXPECT_FLOAT_EQ(ctx.nearest_foe_distance, 2.0f);
        EXPECT_EQ(ctx.caster_position, (IVec2{3, 3}));
        EXPECT_EQ(ctx.action_points, 2u); // the low 32 bits
        EXPECT_EQ(ctx.mana, 7);
        EXPECT_FALSE(ctx.summon_limit_reached); // one of two
        for (const auto& foe : ctx.foes)
            EXPECT_EQ(foe.health, foe.entity == second ? 0 : 10);
    });
    // Out of the combatant query: no position, no lists, no nearest foe.
    g.world().remove<combat_mode::turn_order::Combatant>(me);
    g.settle();
    // A creature without a mana record is read as having 0 mana.
    d.state.mana = nullptr;
    g.with_context(d, [&](AiDecisionContext& ctx, const ChooserServices&) {
        EXPECT_TRUE(ctx.foes.empty());
        EXPECT_TRUE(ctx.friends.empty());
        EXPECT_FALSE(ctx.nearest_foe);
        EXPECT_EQ(ctx.caster_position, (IVec2{0, 0}));
        // Zero here means that no foe was found, not that one is adjacent or on the same tile, so
        // nearest_foe has to be checked before the distance is used.
        EXPECT_EQ(ctx.nearest_foe_distance, 0.0f);
        EXPECT_EQ(ctx.mana, 0);
    });
}

// Reach maps shared across the questions of one decision give the plans fresh searches give.
TEST(AiContext, SharedReachMapsPlanAsFreshSearches) {
    Fight g({
        "..........",
        "..####....",
        "..#..#....",
        "......#...",
        "..........",
    });
    const Entity me = g.fighter({0, 0}, Faction::Enemy);
    g.fighter({4, 2}, Faction::Enemy);
    g.fighter({7, 1}, Faction::Ally);
    g.settle();
    Decider d(me, {});
    g.with_context(d, [&](AiDecisionContext& ctx, const ChooserServices&) {
        namespace pm = duskmere::gameplay::movement::path_manager;
        // The targets are an occupied foe's tile, two open tiles and the mover's own tile. They
        // form the outer loop, so maps filled for the first target are used again for the later
        // ones.
        for (IVec2 target : {IVec2{7, 1}, IVec2{3, 3}, IVec2{9, 4}, IVec2{0, 0}})
            for (std::uint32_t ap : {0u, 1u, 2u, 3u})
                for (std::uint32_t reservation : {0u, 1u}) {
                    const pm::TargetConstraints k{me, 3, ap, reservation, 1, 3, 2, 2};
                    // The call with ctx.reach may reuse earlier searches, while the one without it
                    // starts from nothing. Equal plans show that no answer depends on which
                    // questions came before.
                    EXPECT_EQ(pm::find_path_into_range(ctx.paths, {0, 0}, target, k, ctx.reach),
                              pm::find_path_into_range(ctx.paths, {0, 0}, target, k));
                }
        // The loops ask 4 x 4 x 2 = 32 questions, but with 0 to 3 points there are at most four
        // distinct budgets. More entries would mean that maps are being kept for something besides
        // the budget, such as the target.
        EXPECT_LE(ctx.reach.by_budget.size(), 4u);
    });
}

} // namespace
