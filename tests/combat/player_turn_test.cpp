// The player's turn: choices from the bar, the grid, the markers and Space; the markers shown while
// the player waits; combat moves; and where a chosen ability can be aimed.
#include "turn_fixture.hpp"

#include "src/gameplay/abilities/status/components.hpp"
#include "src/gameplay/items/item_store.hpp"
#include "src/gameplay/items/use_item.hpp"
#include "src/gameplay/movement/processing.hpp"
#include "src/gameplay/selectors/framework.hpp"

namespace {

using namespace turn_test;
using combat_mode::damage_indicator::CombatFeedbackText;
using combat_mode::movement::CombatMovementTarget;
using duskmere::interface::ability_grid::SelectAbilityEvent;
using duskmere::interface::ability_target_tiles::TargetTilesOutcome;
using duskmere::interface::combat_actions::CombatAction;
using duskmere::interface::combat_actions::SelectCombatActionEvent;
using items::item_store::ItemStore;
using items::use_item::ItemSource;
using selectors::movement::MoveSelectorPathSelected;
using selectors::movement::SpawnMoveSelector;
using selectors::skill::SkillSelectorSelected;
using selectors::skill::SpawnSkillSelector;
namespace targeting = abilities::targeting;

// Drives the player's turn frame by frame in a small world with a player at (1, 1) and a goblin
// next to it at (2, 1). A test writes messages or components, runs a frame, then checks the marker
// requests, the picked ability, the queued action, the waiting mark and the floating texts. The
// fixture starts with the player waiting, a marker set held on the grid and its inboxes emptied,
// so what a test reads was caused by that test. Reading an inbox consumes it. The abilities built
// by aimed differ in id, range and shape and target enemies.
AbilityDef aimed(std::string id, std::uint32_t range, targeting::SelectionShape shape) {
    AbilityDef def;
    def.id = std::move(id);
    def.targeting.range = targeting::RangeDef{targeting::RangeDef::Fixed{range}};
    def.targeting.selection = shape;
    def.targeting.filters.allowed_factions = {targeting::FactionTargetRule::Enemy};
    return def;
}

// w stands first because members are built in the order they are declared, and the initializers of
// player and goblin already call into it.
struct PlayerTurn : ::testing::Test {
    TurnWorld w;
    Inbox<CombatFeedbackText> texts;
    Inbox<SpawnMoveSelector> move_markers;
    Inbox<SpawnSkillSelector> skill_markers;
    Entity player = w.actor(1, 1, true);
    Entity goblin = w.actor(2, 1, false);

    PlayerTurn() {
        w.add_ability(aimed("basic_attack", 1, targeting::SelectionShape::Unit));
        w.add_ability(aimed("blast", 1, targeting::SelectionShape::Area));
        w.turn(player);
        w.world().insert(player, AwaitingPlayerInput{});
        // A marker set on the grid keeps the waiting player's markers from being requested again.
        hold_markers();
        w.frame();
        drain();
    }
    // An empty set is enough to count as markers. The call overwrites marker_owner, so a second
    // one needs release_markers first, or the earlier set stays on the grid with no handle to
    // remove it.
    void hold_markers() { marker_owner = w.world().spawn(selectors::SelectorSets{}); }
    void release_markers() { w.world().despawn(marker_owner); }
    void drain() {
        texts.take(w.world());
        move_markers.take(w.world());
        skill_markers.take(w.world());
    }
    std::vector<std::string> floating() {
        std::vector<std::string> out;
        for (auto& t : texts.take(w.world()))
            out.push_back(t.text);
        return out;
    }
    const SelectedAbility* selected() { return w.world().get_resource<SelectedAbility>(); }
    Entity marker_owner;
};

// A creature's turn start is noted at debug level only: it comes every turn, and is no warning.
TEST_F(PlayerTurn, TurnStartWaitsForThePlayerAndNotesCreatures) {
    w.world().remove<AwaitingPlayerInput>(player);
    w.world().insert_resource(SelectedAbility{"blast", std::nullopt});
    const test_support::LogFilterGuard filter("debug");
    engine::log::CaptureSink sink;
    w.write(combat_mode::manager::TurnStarted{player});
    w.write(combat_mode::manager::TurnStarted{goblin});
    w.frame();
    EXPECT_TRUE(w.has<AwaitingPlayerInput>(player));
    EXPECT_EQ(selected(), nullptr);
    EXPECT_EQ(log_lines(sink, engine::log::Level::Debug, "duskmere::gameplay::combat_mode::player_turn"),
              std::vector<std::string>{fmt::format("Turn started for non-player entity: {}", goblin)});
    EXPECT_TRUE(log_lines(sink, engine::log::Level::Warn).empty());
}

// EndTurn comes first and Move last, so Move alone takes effect: one marker request, no queued
// wait, and the player goes on waiting. Choosing Move also clears the ability picked before.
TEST_F(PlayerTurn, TheBarActsOnItsLastChoiceOfTheFrame) {
    w.write(SelectCombatActionEvent{CombatAction::EndTurn});
    w.write(SelectCombatActionEvent{CombatAction::Move});
    w.world().insert_resource(SelectedAbility{"blast", std::nullopt});
    w.frame();
    auto markers = move_markers.take(w.world());
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(markers[0], (SpawnMoveSelector{player, 4}));
    EXPECT_EQ(selected(), nullptr);
    EXPECT_FALSE(w.has<QueuedAction>(player));
    EXPECT_TRUE(w.has<AwaitingPlayerInput>(player));

    // EndTurn leaves the points for the wait to clear.
    w.write(SelectCombatActionEvent{CombatAction::EndTurn});
    w.frame();
    ASSERT_TRUE(w.has<QueuedAction>(player));
    EXPECT_EQ(w.get<QueuedAction>(player)->action_type, CombatActionType::Wait);
    EXPECT_FALSE(w.has<AwaitingPlayerInput>(player));
    EXPECT_EQ(w.get<ActionPointState>(player)->value, 3u);
}

TEST_F(PlayerTurn, AttackAsksForTheBasicAttacksMarkersOrSaysThereIsNoTarget) {
    w.write(SelectCombatActionEvent{CombatAction::Attack});
    w.frame();
    auto markers = skill_markers.take(w.world());
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(markers[0].valid, std::vector<IVec2>{IVec2(2, 1)});
    EXPECT_TRUE(markers[0].mark_units);
    ASSERT_NE(selected(), nullptr);
    EXPECT_EQ(*selected(), (SelectedAbility{"basic_attack", std::nullopt}));

    // The tracker keeps its own record of who stands where, so the goblin is taken out of the
    // world and out of the tracker.
    w.world().despawn(goblin);
    w.world().resource_mut<GridTracker>().untrack_entity(goblin);
    w.write(SelectCombatActionEvent{CombatAction::Attack});
    w.frame();
    EXPECT_TRUE(skill_markers.take(w.world()).empty());
    EXPECT_EQ(floating(), std::vector<std::string>{"No Valid Targets"});
    // The pick survives because the held marker set stops the waiting player's markers from being
    // renewed; that renewal would drop a pick that has no targets.
    EXPECT_EQ(selected()->ability_id, "basic_attack");
    EXPECT_TRUE(w.has<AwaitingPlayerInput>(player));
}

TEST_F(PlayerTurn, SpaceSkipsOnceAndOnlyOnThePlayersTurn) {
    using Keys = engine::input::ButtonInput<engine::input::KeyCode>;
    // A fresh ButtonInput replaces the old one, so Space counts as newly pressed whatever earlier
    // frames left behind.
    auto press_space = [&] {
        Keys keys;
        keys.press(engine::input::KeyCode::Space);
        w.world().insert_resource(std::move(keys));
    };
    // The player still carries AwaitingPlayerInput here, so it is the turn order that refuses the
    // key.
    w.turn(goblin);
    press_space();
    w.frame();
    EXPECT_FALSE(w.has<QueuedAction>(player));
    w.turn(player);
    press_space();
    w.frame();
    ASSERT_TRUE(w.has<QueuedAction>(player));
    EXPECT_EQ(w.get<QueuedAction>(player)->action_type, CombatActionType::Wait);
    // A skip with Space spends the points in the same frame, whereas EndTurn on the bar left them
    // at 3.
    EXPECT_EQ(w.get<ActionPointState>(player)->value, 0u);
    EXPECT_FALSE(w.has<AwaitingPlayerInput>(player));
    // Still held in the next frame: nothing more.
    w.world().remove<QueuedAction>(player);
    // Made able to act again, so the absence of a second wait is due to the key and not to the
    // missing component.
    w.world().insert(player, AwaitingPlayerInput{});
    // Forgets the fresh press but leaves the key down, which is the state of a key held into the
    // next frame.
    w.world().resource_mut<Keys>().clear();
    w.frame();
    EXPECT_FALSE(w.has<QueuedAction>(player));
}

TEST_F(PlayerTurn, GridPicksNeedOneWaitingPlayer) {
    w.write(SelectAbilityEvent{"nonexistent", std::nullopt});
    w.frame();
    EXPECT_TRUE(floating().empty());
    EXPECT_EQ(selected(), nullptr);

    // With two waiting players the choice has no clear owner and is dropped. The same message
    // works once the twin is gone, so nothing else stood in its way.
    Entity twin = w.actor(5, 5, true);
    w.world().insert(twin, AwaitingPlayerInput{});
    w.write(SelectAbilityEvent{"blast", std::string("potion")});
    w.frame();
    EXPECT_EQ(selected(), nullptr);
    w.world().despawn(twin);
    w.write(SelectAbilityEvent{"blast", std::string("potion")});
    w.frame();
    ASSERT_NE(selected(), nullptr);
    EXPECT_EQ(*selected(), (SelectedAbility{"blast", std::string("potion")}));
    auto markers = skill_markers.take(w.world());
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_FALSE(markers[0].mark_units);
}

TEST_F(PlayerTurn, MarkerClicksQueueTheCastAtTheRightTile) {
    engine::log::CaptureSink sink;
    w.write(SkillSelectorSelected{player, Entity::PLACEHOLDER, {4, 4}});
    // This pick adds no second warning, so the goblin's message is set aside before the picked
    // ability is looked up.
    w.write(SkillSelectorSelected{goblin, Entity::PLACEHOLDER, {4, 4}});
    w.frame();
    EXPECT_EQ(log_lines(sink, engine::log::Level::Warn),
              std::vector<std::string>{"Skill selector event but no ability selected"});
    EXPECT_FALSE(w.has<QueuedAction>(player));

    w.world().insert_resource(SelectedAbility{"blast", std::nullopt});
    w.write(SkillSelectorSelected{player, Entity::PLACEHOLDER, {4, 4}});
    w.frame();
    auto request = w.get<QueuedAction>(player)->ability_request;
    ASSERT_TRUE(request);
    EXPECT_EQ(request->ability_id, "blast");
    // Nobody stands on (4, 4), so the clicked tile is the target by itself. It lies beyond blast's
    // range of 1 from (1, 1): range is not judged at this step.
    EXPECT_EQ(request->targeting.target_entity, std::nullopt);
    EXPECT_EQ(request->targeting.target_tile, (IVec2{4, 4}));
    EXPECT_FALSE(w.has<AwaitingPlayerInput>(player));
    EXPECT_NE(selected(), nullptr) << "a queued skill keeps its pick";

    // A 2x2 creature is aimed at its tile nearest the player's corner, not at the clicked one.
    Entity ogre = w.actor(4, 0, false, 3, 50, 2);
    // The ogre at (4, 0) covers x 4 to 5 and y 0 to 1. From the player at (1, 1), tile (4, 1) is 3
    // away in x and 0 in y, nearer than the clicked (5, 1) at 4. The new pick replaces the action
    // queued before.
    w.write(SkillSelectorSelected{player, Entity::PLACEHOLDER, {5, 1}});
    w.frame();
    request = w.get<QueuedAction>(player)->ability_request;
    EXPECT_EQ(w.get<QueuedAction>(player)->target, ogre);
    EXPECT_EQ(request->targeting.target_entity, ogre);
    EXPECT_EQ(request->targeting.target_tile, (IVec2{4, 1}));

    // Out of the player's turn a pick queues nothing, and the log says why.
    w.world().remove<QueuedAction>(player);
    w.turn(goblin);
    // Drops the earlier records, so the expected list holds this pick's line alone. The pick names
    // the goblin's tile, a valid target, which leaves the turn as the reason for refusing.
    sink.clear();
    w.write(SkillSelectorSelected{player, Entity::PLACEHOLDER, {2, 1}});
    w.frame();
    EXPECT_FALSE(w.has<QueuedAction>(player));
    EXPECT_EQ(
        log_lines(sink, engine::log::Level::Info, "duskmere::gameplay::combat_mode::player_turn"),
        std::vector<std::string>{fmt::format("Skill marker pick for {} ignored: not its turn", player)});
}

TEST_F(PlayerTurn, ItemCastsNeedTheItem) {
    w.world().insert_resource(SelectedAbility{"blast", std::string("potion")});
    // An entry with a count of 0 is the same as having none: the cast is refused, the pick
    // dropped, and the player stays free to choose again.
    w.world().insert(player, ItemStore{{{"potion", 0}}, 0});
    w.write(SkillSelectorSelected{player, Entity::PLACEHOLDER, {2, 1}});
    w.frame();
    EXPECT_EQ(floating(), std::vector<std::string>{"No item left"});
    EXPECT_EQ(selected(), nullptr);
    EXPECT_FALSE(w.has<QueuedAction>(player));
    EXPECT_TRUE(w.has<AwaitingPlayerInput>(player));

    w.world().insert_resource(SelectedAbility{"blast", std::string("potion")});
    w.world().insert(player, ItemStore{{{"potion", 1}}, 0});
    w.write(SkillSelectorSelected{player, Entity::PLACEHOLDER, {2, 1}});
    w.frame();
    EXPECT_EQ(w.get<ItemSource>(player)->item_id, "potion");
    EXPECT_TRUE(w.has<QueuedAction>(player));

    w.world().remove<ItemSource>(player);
    w.world().remove<ItemStore>(player);
    engine::log::CaptureSink sink;
    // A missing store is handled apart from an empty one: it is logged as a warning and no
    // ItemSource is added. The pick is still there from the cast before.
    w.write(SkillSelectorSelected{player, Entity::PLACEHOLDER, {2, 1}});
    w.frame();
    EXPECT_FALSE(w.has<ItemSource>(player));
    EXPECT_EQ(log_lines(sink, engine::log::Level::Warn),
              std::vector<std::string>{fmt::format(
                  "handle_player_skill_event: no ItemStore on {}; item source \"potion\" skipped", player)});
}

TEST_F(PlayerTurn, AWaitingPlayerGetsItsPickedSkillsMarkersBackElseMovementMarkers) {
    w.world().insert_resource(SelectedAbility{"basic_attack", std::nullopt});
    w.frame();
    EXPECT_TRUE(skill_markers.take(w.world()).empty()) << "markers are still on the grid";
    // With the held set gone, nothing marks the grid and the waiting player's markers are asked
    // for again, here for the picked ability and not for movement.
    release_markers();
    w.frame();
    EXPECT_EQ(skill_markers.take(w.world()).size(), 1u);
    EXPECT_TRUE(move_markers.take(w.world()).empty());

    w.world().despawn(goblin);
    w.world().resource_mut<GridTracker>().untrack_entity(goblin);
    // The pick now has no target. It is dropped without a floating text, as no button was pressed,
    // and movement markers take its place in the same frame.
    w.frame();
    EXPECT_TRUE(skill_markers.take(w.world()).empty());
    EXPECT_EQ(move_markers.take(w.world()).size(), 1u);
    EXPECT_EQ(selected(), nullptr);
    EXPECT_TRUE(floating().empty());
}

TEST_F(PlayerTurn, AMovementMarkerClickQueuesTheReversedPath) {
    w.world().remove<AwaitingPlayerInput>(player);
    // The click lists tiles in walking order from (1, 1), ending on (2, 3). The queued action
    // holds them back to front, so the next step is the last element and the destination the
    // first.
    w.write(MoveSelectorPathSelected{player, Entity::PLACEHOLDER, {{1, 2}, {1, 3}, {2, 3}}, 2});
    w.write(MoveSelectorPathSelected{goblin, Entity::PLACEHOLDER, {{2, 2}}, 1});
    w.frame();
    const QueuedAction* move = w.get<QueuedAction>(player);
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->action_type, CombatActionType::Move);
    EXPECT_EQ(move->target_area, (std::vector<IVec2>{{2, 3}, {1, 3}, {1, 2}}));
    EXPECT_EQ(move->cost, 2u);
    EXPECT_FALSE(w.has<QueuedAction>(goblin));
}

// A rooted or stunned mover does not walk, whether its move names a tile or a ready path (as every
// move of the player and the AI does): "rooted" floats over it and the move completes at once as a
// walk of no tiles instead of holding the fight for good. The points stay paid.
TEST_F(PlayerTurn, ARootedOrStunnedMoverIsRefusedAndTheMoveCompletes) {
    using duskmere::gameplay::movement::processing::MovementPath;
    using duskmere::gameplay::movement::processing::MovementTarget;
    namespace status = abilities::status::components;
    Inbox<CombatActionComplete> done;
    // The two shapes of a move: a single destination in target_position, or a ready path in
    // target_area, stored destination first as a marker click queues it.
    QueuedAction to_tile{.action_type = CombatActionType::Move, .target_position = IVec2{4, 1}, .cost = 1};
    QueuedAction along_path{.action_type = CombatActionType::Move, .cost = 1};
    along_path.target_area = std::vector<IVec2>{{1, 3}, {1, 2}};
    struct Case {
        const char* name;
        bool stunned;
        QueuedAction move;
    };
    const Case cases[] = {{"rooted, to a tile", false, to_tile},
                          {"rooted, along a path", false, along_path},
                          {"stunned, along a path", true, along_path}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Points are set back to 3 for each case. The move costs 1, so 2 must be left although no
        // tile is walked.
        w.world().insert(player, engine::anim::AnimationStatus::named("idle"), ActionPointState{3}, c.move);
        if (c.stunned)
            w.world().insert(player, status::Stunned{});
        else
            w.world().insert(player, status::Rooted{});
        w.frame();
        EXPECT_EQ(floating(), std::vector<std::string>{"rooted"});
        EXPECT_FALSE(w.has<CombatMovementTarget>(player) || w.has<MovementTarget>(player) ||
                     w.has<MovementPath>(player));
        // Left true, the fight would wait for the end of a walk that does not start.
        EXPECT_FALSE(w.combat().waiting_for_animation);
        EXPECT_EQ(w.get<ActionPointState>(player)->value, 2u);
        auto completions = done.take(w.world());
        ASSERT_EQ(completions.size(), 1u);
        EXPECT_EQ(completions[0].action_type, CombatActionType::Move);
        // By the next frame the completion has been handled and both action components are gone,
        // so the next case begins without leftovers.
        w.frame();
        EXPECT_FALSE(w.has<QueuedAction>(player) || w.has<ExecutingAction>(player));
        w.world().remove<status::Rooted>(player);
        w.world().remove<status::Stunned>(player);
    }

    // Free to move, the same path is walked.
    w.world().insert(player, along_path);
    w.frame();
    EXPECT_TRUE(floating().empty());
    EXPECT_TRUE(w.has<MovementPath>(player));
    EXPECT_TRUE(w.combat().waiting_for_animation);
    w.turn(goblin);
    w.world().insert(goblin, CombatMovementTarget{{4, 1}});
    w.frame();
    EXPECT_EQ(w.get<MovementTarget>(goblin)->target, (IVec2{4, 1}));
}

// A rooted player is not offered a walk: no movement markers while it waits, none from the bar's
// Move button (which says why), but the picked skill's markers still come back.
TEST_F(PlayerTurn, ARootedPlayerGetsNoMovementMarkers) {
    w.world().insert(player, abilities::status::components::Rooted{});
    // Without the held set the waiting player would be offered movement markers again, if the root
    // did not stop it.
    release_markers();
    w.frame();
    EXPECT_TRUE(move_markers.take(w.world()).empty());
    w.write(SelectCombatActionEvent{CombatAction::Move});
    w.frame();
    EXPECT_TRUE(move_markers.take(w.world()).empty());
    // Two frames have run since the texts were drained, so a single entry shows that the withheld
    // markers pass in silence and just the button explains itself.
    EXPECT_EQ(floating(), std::vector<std::string>{"rooted"});

    w.world().insert_resource(SelectedAbility{"basic_attack", std::nullopt});
    w.frame();
    EXPECT_EQ(skill_markers.take(w.world()).size(), 1u);

    // Held again so that the one request counted below comes from the button; the renewal for a
    // waiting player could add a second.
    hold_markers();
    w.world().remove<abilities::status::components::Rooted>(player);
    w.world().remove_resource<SelectedAbility>();
    w.write(SelectCombatActionEvent{CombatAction::Move});
    w.frame();
    EXPECT_EQ(move_markers.take(w.world()).size(), 1u);
}

TEST_F(PlayerTurn, LeavingTheGameDropsThePick) {
    w.world().insert_resource(SelectedAbility{"blast", std::nullopt});
    w.world().resource_mut<engine::app::NextState<duskmere::system::state::GameState>>().set(
        duskmere::system::state::GameState::MainMenu);
    w.frame();
    EXPECT_EQ(selected(), nullptr);
}

// The operation's outcomes, called directly.
struct Outcomes {
    // The system below leaves its results in this resource, in call order, for the test to read.
    std::vector<TargetTilesOutcome> seen;
};
void record(engine::ecs::In<std::pair<Entity, std::string>> in, engine::ecs::Commands commands,
            combat_mode::player_turn::AbilityTargeting targeting, engine::ecs::ResMut<Outcomes> out) {
    out->seen.push_back(targeting.request_markers(commands, in.value.first, in.value.second, std::nullopt));
}

TEST_F(PlayerTurn, TargetTilesHaveThreeOutcomes) {
    w.world().insert_resource(Outcomes{});
    // Spawned with a speed but no GridArea, so it has no place on the grid; the outcome is the
    // same NotFound as for an unknown ability.
    Entity off_grid = w.world().spawn(GridSpeed{1});
    // At (9, 9) the goblin is far beyond the attack's range of 1, so the ability is known but has
    // nothing to hit.
    Entity alone = w.actor(9, 9, true);
    const std::vector<std::pair<Entity, std::string>> calls = {{player, "nonexistent"},
                                                               {off_grid, "basic_attack"},
                                                               {alone, "basic_attack"},
                                                               {player, "basic_attack"}};
    for (const auto& call : calls)
        ASSERT_TRUE(engine::ecs::run_system_cached_with(w.world(), &record, call));
    EXPECT_EQ(
        w.world().resource<Outcomes>().seen,
        (std::vector<TargetTilesOutcome>{TargetTilesOutcome::NotFound, TargetTilesOutcome::NotFound,
                                         TargetTilesOutcome::NoValidTargets, TargetTilesOutcome::Requested}));
    // Of the four calls just the last sends a request; the other outcomes leave no message behind.
    // The held marker set does not stop a direct call.
    auto markers = skill_markers.take(w.world());
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(markers[0].entity, player);
    EXPECT_EQ(markers[0].color, duskmere::interface::ability_target_tiles::TARGET_MARKER_COLOR);
}

} // namespace
