// States: start value entered once, one transition a frame, last request wins, identity
// transitions, state-scoped despawn.
#include "engine/app/state.hpp"

#include <gtest/gtest.h>

using namespace engine::app;
using namespace engine::ecs;

namespace state_test {

// Drives an App with a three-value state through whole frames and judges the enter and exit
// systems by the order of their entries in a shared log. make_app builds the same app for each
// test and resets the transition counter but not the log, so a test that reads the log clears it
// first. A request goes into NextState and takes effect at the next StateTransition, so it needs
// an update before State shows it.
enum class Mode : std::uint8_t { Boot, Menu, Play };
std::vector<std::string> g_log;

void enter_boot() { g_log.push_back("enter Boot"); }
void enter_menu() { g_log.push_back("enter Menu"); }
void exit_menu() { g_log.push_back("exit Menu"); }
void enter_play() { g_log.push_back("enter Play"); }
void request_menu(ResMut<NextState<Mode>> next) { next->set(Mode::Menu); }
void request_play(ResMut<NextState<Mode>> next) { next->set(Mode::Play); }
int g_transitions = 0;
// Clearing the reader marks the events as read, so the next frame does not add them again.
void count_transitions(MessageReader<StateTransitionEvent<Mode>> r) { g_transitions += int(r.len()); r.clear(); }

App make_app() {
    g_transitions = 0;
    App app;
    init_state(app, Mode::Boot);
    app.add_systems(OnEnter(Mode::Boot), enter_boot);
    app.add_systems(OnEnter(Mode::Menu), enter_menu);
    app.add_systems(OnExit(Mode::Menu), exit_menu);
    app.add_systems(OnEnter(Mode::Play), enter_play);
    app.add_systems(Last, count_transitions);
    return app;
}

TEST(State, StartValueEnteredOnceInTheFirstFrame) {
    auto app = make_app();
    g_log.clear();
    app.update();
    app.update();
    EXPECT_EQ(g_log, (std::vector<std::string>{"enter Boot"}));
    EXPECT_EQ(app.world().resource<State<Mode>>().value, Mode::Boot);
}

TEST(State, LastRequestOfAFrameWinsAndIdentityReentersTheState) {
    auto app = make_app();
    app.update();
    g_log.clear();
    // chain fixes the order: Play is requested first and Menu overwrites it, so "enter Play" must
    // not show up in the log.
    app.add_systems(Update, chain(request_play, request_menu));
    app.update(); // requests land after this frame's StateTransition
    EXPECT_TRUE(g_log.empty());
    app.update();
    EXPECT_EQ(app.world().resource<State<Mode>>().value, Mode::Menu);
    // Menu requested again while in Menu: exit and enter run again.
    app.update();
    EXPECT_EQ(g_log, (std::vector<std::string>{"enter Menu", "exit Menu", "enter Menu"}));
    // The first update enters Boot, the third goes from Boot to Menu and the fourth from Menu to
    // Menu.
    EXPECT_EQ(g_transitions, 3); // initial + two
}

TEST(State, DespawnOnExitTakesDescendantsAndInStateGates) {
    auto app = make_app();
    app.update();
    app.world().resource_mut<NextState<Mode>>().set(Mode::Menu);
    app.update();
    Entity screen = app.world().spawn(DespawnOnExit<Mode>{Mode::Menu});
    Entity button = app.world().spawn(ChildOf{screen});
    Entity keep = app.world().spawn(DespawnOnExit<Mode>{Mode::Play});
    int menu_runs = 0;
    app.add_systems(Update, SystemConfigs([&] { ++menu_runs; }).run_if(in_state(Mode::Menu)));
    app.update();
    EXPECT_EQ(menu_runs, 1);
    app.world().resource_mut<NextState<Mode>>().set(Mode::Play);
    app.update();
    EXPECT_FALSE(app.world().contains(screen));
    // button has no DespawnOnExit of its own; it goes because it is a child of screen.
    EXPECT_FALSE(app.world().contains(button));
    EXPECT_TRUE(app.world().contains(keep));
    EXPECT_EQ(menu_runs, 1);
}

} // namespace state_test
