/*
 * Runs a small world frame by frame and checks when one entity seeing another starts a fight.
 * Tests spawn entities with an area, a view range and perhaps a faction, let frames pass, then
 * take the EnterCombat and FieldOfViewChanged messages gathered so far. Views are stored on the
 * entities and refreshed as frames run, so several tests let them settle first and then move
 * someone. Taking empties a collector, which is how the messages of the setup are kept out of the
 * later checks.
 */
#include "fixture.hpp"
#include "src/gameplay/combat_mode/combat_resolution.hpp"

#include <algorithm>

namespace {

using namespace movement_test;
using duskmere::actors::faction::Faction;
using duskmere::actors::tags::Player;
using duskmere::gameplay::combat_mode::transition::EnterCombat;
using duskmere::gameplay::mode_manager::GameplayModeKind;
using duskmere::gameplay::vision::FieldOfView;
using duskmere::gameplay::vision::FieldOfViewChanged;
using duskmere::gameplay::vision::VisionRange;
using duskmere::interface::components::ElementID;
using norrick_gridcore::components::GridArea;

// The default level is 20 tiles wide and 9 high, so (19, 8) is its last corner. One frame has
// already run when a test spawns its first entity.
struct Sight : World {
    Collector<EnterCombat> combat;
    Collector<FieldOfViewChanged> changed;
    explicit Sight(std::vector<std::string> rows = floor_rows(20, 9)) : World({level_of(rows)}) {
        activate("test");
        frames(1);
    }
    // Both collectors are pumped after each frame rather than once at the end, so a long run
    // doesn't depend on how long the message queue keeps old entries.
    void run(int n) {
        for (int i = 0; i < n; ++i) {
            frames(1);
            combat.pump(*this);
            changed.pump(*this);
        }
    }
    // The area is a square growing from its anchor: size 3 at (0, 0) covers (0, 0) to (2, 2).
    Entity player(IVec2 at, std::int32_t size = 1, std::int32_t range = 6) {
        return world().spawn(Player{}, Faction::Ally, GridArea{at.x, at.y, size, size}, VisionRange{range});
    }
    // The faction is added after the spawn so that nullopt can leave the entity without one. The
    // name fits the default; passing Ally makes a friend with the same sight.
    Entity enemy(IVec2 at, std::int32_t range = 4, std::optional<Faction> faction = Faction::Enemy) {
        Entity e = world().spawn(GridArea{at.x, at.y, 1, 1}, VisionRange{range});
        if (faction)
            world().insert(e, *faction);
        return e;
    }
    // Sorts a copy, and sorted() does the same to the expected list, so the order in which a
    // message names its combatants doesn't matter.
    std::vector<Entity> combatants(const EnterCombat& m) {
        auto out = m.combatants;
        std::sort(out.begin(), out.end());
        return out;
    }
};

std::vector<Entity> sorted(std::vector<Entity> v) {
    std::sort(v.begin(), v.end());
    return v;
}

TEST(HostileSight, RangeZeroSeesOnlyItsOwnTile) {
    Sight s;
    const Entity p = s.player({2, 2});
    // At range 0 this enemy misses the player one tile away. The player's range of 6 does cover
    // (3, 2), but while nobody moves that starts nothing.
    s.enemy({3, 2}, 0);
    s.run(3);
    EXPECT_TRUE(s.combat.take(s).empty());
    const Entity under = s.enemy({2, 2}, 0);
    s.run(3);
    auto combat = s.combat.take(s);
    ASSERT_EQ(combat.size(), 1u);
    // The blind enemy at (3, 2) stays out of the fight that its neighbour starts.
    EXPECT_EQ(s.combatants(combat[0]), sorted({p, under}));
}

TEST(HostileSight, AnyTileOfALargePlayerIsSeen) {
    Sight s;
    s.player({0, 0}, 3);
    // From (4, 2) at range 2 the enemy sees (2, 2), the player's far corner, not its anchor (0, 0).
    s.enemy({4, 2}, 2);
    s.run(3);
    EXPECT_EQ(s.combat.take(s).size(), 1u);
}

TEST(HostileSight, TwoEnemiesOneMessageAndAlliesOrFactionlessNever) {
    Sight s;
    const Entity p = s.player({5, 4});
    const Entity a = s.enemy({7, 4});
    const Entity b = s.enemy({5, 6});
    // This ally and the factionless entity below both stand next to the player, well inside range
    // 4, so distance can't be what keeps them out.
    s.enemy({4, 4}, 4, Faction::Ally);
    s.enemy({6, 5}, 4, std::nullopt);
    s.run(3);
    auto combat = s.combat.take(s);
    ASSERT_EQ(combat.size(), 1u);
    EXPECT_EQ(s.combatants(combat[0]), sorted({p, a, b}));
}

TEST(HostileSight, NothingInCombatModeAndUnchangedRefreshesAreSilent) {
    Sight s;
    // Set before anyone is spawned, so the first sight already falls in combat mode.
    s.set_mode(GameplayModeKind::Combat);
    const Entity p = s.player({5, 4});
    const Entity e = s.enemy({7, 4});
    s.run(3);
    EXPECT_TRUE(s.combat.take(s).empty());
    // Fields of view keep updating in combat.
    EXPECT_TRUE(s.world().get<FieldOfView>(e)->visible_tiles.contains({5, 4}));
    // Throws away the messages of the first views, leaving just those the rewrite below might
    // cause.
    s.changed.take(s);
    // Rewriting the same area refreshes to the same set: no component write, no message.
    s.world().get_mut<GridArea>(p)->x = 5;
    s.run(2);
    EXPECT_TRUE(s.changed.take(s).empty());
}

TEST(HostileSight, GroupPullInKeepsOnlyActors) {
    Sight s;
    const Entity p = s.player({2, 2}, 1, 6);
    // Range 0 keeps both orcs from seeing the player, so the fight has to start from the player's
    // own view.
    const Entity spotted = s.enemy({5, 2}, 0);
    // 17 columns from the player and far outside its range of 6: the shared group is the one way
    // in.
    const Entity mate = s.enemy({19, 8}, 0);
    const Entity banner = s.world().spawn(ElementID{"banner"});
    s.world().insert(spotted, ElementID{"orc_a"});
    s.world().insert(mate, ElementID{"orc_b"});
    auto& groups = s.world().resource_mut<duskmere::world::groups::EntityGroups>();
    // The banner exists but has no area or faction, and never_spawned has no entity at all.
    // Neither may end up among the combatants.
    for (const char* m : {"orc_a", "orc_b", "banner", "never_spawned"})
        groups.link(m, "camp");
    s.run(2);
    s.combat.take(s);
    // The player's stored view (from (2, 2), range 6) holds the orc at (5, 2): its next step looks.
    s.world().get_mut<GridArea>(p)->x = 1;
    s.run(2);
    auto combat = s.combat.take(s);
    ASSERT_EQ(combat.size(), 1u);
    EXPECT_EQ(s.combatants(combat[0]), sorted({p, spotted, mate}));
    (void)banner;
}

TEST(HostileSight, AMoveDuringCombatIsExaminedWhenExploreReturns) {
    Sight s;
    const Entity p = s.player({2, 2}, 1, 6);
    const Entity e = s.enemy({5, 2}, 0);
    s.run(2);
    s.combat.take(s);
    s.set_mode(GameplayModeKind::Combat);
    // The step is taken in combat mode and stays silent there. From (1, 2) the enemy at (5, 2) is
    // still within range 6.
    s.world().get_mut<GridArea>(p)->x = 1;
    s.run(3);
    EXPECT_TRUE(s.combat.take(s).empty());
    s.set_mode(GameplayModeKind::Explore);
    // A single frame without a new move is enough, so the earlier step must have been kept for
    // examination.
    s.run(1);
    auto combat = s.combat.take(s);
    ASSERT_EQ(combat.size(), 1u);
    EXPECT_EQ(s.combatants(combat[0]), sorted({p, e}));
}

// After a lost fight the fallen hero lies where enemies can see it: neither check starts a fight
// with it, whoever looks.
TEST(HostileSight, ADefeatedPlayerIsNeverDrawnIntoAFight) {
    Sight s;
    const Entity p = s.player({2, 2}, 1, 6);
    s.world().insert(p, duskmere::gameplay::combat_mode::combat_resolution::Defeated{});
    // With the default range of 4 this enemy sees the hero 3 tiles away.
    const Entity e = s.enemy({5, 2});
    s.run(3);
    EXPECT_TRUE(s.combat.take(s).empty()) << "an enemy spawned in sight";
    s.world().get_mut<GridArea>(e)->x = 4;
    s.run(3);
    EXPECT_TRUE(s.combat.take(s).empty()) << "an enemy walking in sight";
    s.world().get_mut<GridArea>(p)->x = 1;
    s.run(3);
    EXPECT_TRUE(s.combat.take(s).empty()) << "the hero's own view holding the enemy";

    // Counter-check: with the component gone, another enemy step starts a fight, so the silence
    // above came from Defeated and not from the setup.
    s.world().remove<duskmere::gameplay::combat_mode::combat_resolution::Defeated>(p);
    s.world().get_mut<GridArea>(e)->x = 3;
    s.run(3);
    EXPECT_EQ(s.combat.take(s).size(), 1u) << "the same sight with a living hero";
}

} // namespace
