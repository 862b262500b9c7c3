// What the game writes to its log as it reaches a state, for whoever drives it from outside: each
// line once when its state changes, never again while the state holds.
#include "engine/log/log.hpp"
#include "game.hpp"
#include "src/actors/tags.hpp"
#include "src/gameplay/interaction/target.hpp"
#include "src/gameplay/items/drops.hpp"
#include "src/interface/components/widgets/item_list.hpp"
#include "src/interface/transfer_screen/screen.hpp"
#include "src/system/milestones.hpp"
#include "tests/support/log_filter.hpp"

#include <algorithm>

namespace item_screens_test {
namespace {

using duskmere::gameplay::items::interaction::Interactable;
using duskmere::interface::components::widgets::item_list::ListRow;
using duskmere::interface::components::widgets::item_list::ListTab;
namespace tr = duskmere::interface::transfer_screen;

// The milestones at debug level, the rest as the game logs it, for the test's lifetime.
struct MilestoneLog {
    test_support::LogFilterGuard filter{std::string("info,") + duskmere::system::milestones::LOG_TARGET + "=debug"};
    engine::log::CaptureSink sink;
    std::size_t count(std::string_view message) const {
        return static_cast<std::size_t>(std::ranges::count_if(sink.records(), [&](const engine::log::Record& r) {
            return r.target == duskmere::system::milestones::LOG_TARGET && r.message == message;
        }));
    }
};

TEST(Milestones, EachStateIsWrittenOnceWhenItIsReached) {
    MilestoneLog log;
    Game g;
    g.frame(10);
    EXPECT_EQ(log.count("Game state: InGame"), 1u);
    EXPECT_EQ(log.count("Player carries 0 coin(s)"), 1u);

    // A store written again with the same content is not a new line.
    g.give({{"minor_healing_potion", 2}}, 5);
    g.frame(3);
    g.give({{"minor_healing_potion", 2}}, 5);
    g.frame(3);
    EXPECT_EQ(log.count("Player carries 2x 'minor_healing_potion', 5 coin(s)"), 1u);

    Entity chest = Entity::PLACEHOLDER;
    for (Entity e : g.all<engine::ecs::With<duskmere::actors::tags::Pickup>, engine::ecs::With<Interactable>,
                          engine::ecs::Without<duskmere::gameplay::items::drops::LootBag>>())
        chest = e;
    ASSERT_NE(chest, Entity::PLACEHOLDER);
    g.transfer_state().container = chest;
    g.frame(5);
    EXPECT_EQ(log.count("Transfer screen open"), 1u);
    EXPECT_EQ(log.count("Transfer screen tab 0"), 1u);

    // The tab a click chooses; a row under the pointer brings the tooltip, a pointer off it takes it
    // away.
    for (Entity tab : g.all<engine::ecs::With<ListTab>>())
        if (g.world().get<ListTab>(tab)->filter == 2) {
            g.click(tab);
            break;
        }
    g.frame(5);
    EXPECT_EQ(log.count("Transfer screen tab 2"), 1u);
    for (Entity tab : g.all<engine::ecs::With<ListTab>>())
        if (g.world().get<ListTab>(tab)->filter == 0) {
            g.click(tab);
            break;
        }
    g.frame(5);
    std::vector<Entity> rows;
    for (Entity e : engine::ecs::descendants(g.world(), g.one<tr::TransferContainerListRoot>()))
        if (g.world().has<ListRow>(e))
            rows.push_back(e);
    ASSERT_FALSE(rows.empty());
    g.hover(rows.front());
    g.frame(10);
    EXPECT_EQ(log.count("Tooltip shown"), 1u);
    EXPECT_EQ(log.count("Tooltip hidden"), 0u);
    g.move_to(Vec2{2.0f, 2.0f});
    g.frame(10);
    EXPECT_EQ(log.count("Tooltip hidden"), 1u);
    EXPECT_EQ(log.count("Tooltip shown"), 1u);

    g.transfer_state().container.reset();
    g.frame(5);
    EXPECT_EQ(log.count("Transfer screen closed"), 1u);
    EXPECT_EQ(log.count("Transfer screen open"), 1u);
}

} // namespace
} // namespace item_screens_test
