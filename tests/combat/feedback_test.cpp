// The combat log's lines and the floating texts over actors.
#include "turn_fixture.hpp"

#include "src/gameplay/abilities/cast_request.hpp"
#include "src/gameplay/abilities/components.hpp"
#include "src/gameplay/abilities/pending_abilities.hpp"
#include "src/gameplay/abilities/status/def.hpp"

namespace {

using namespace turn_test;
using abilities::cast_request::CastFailureReason;
using abilities::cast_request::FailedCastRequest;
using abilities::components::CastingAbility;
using abilities::components::PendingAbilities;
using abilities::runtime::PendingAbility;
using combat_mode::animation::AttackExecuted;
using combat_mode::combat_log::CombatLog;
using namespace combat_mode::damage_indicator;
using engine::render::Text2d;
using engine::render::TextColor;
using entity_stats::combat_stats::ManaStat;
using abilities::status::components::ActiveStatus;
using abilities::status::components::StatusEffects;
using combat_mode::manager::TurnStarted;

// The fixture shared by the log and text tests. One enemy is given a name and the other is left
// without, so a test can reach both the named form of a line and the "a creature" form.
struct Feedback : ::testing::Test {
    TurnWorld w;
    Entity goblin = w.actor(2, 1, false, 3, 12);
    Entity nameless = w.actor(3, 1, false);

    // The name goes in after the actors exist, so one frame is run and its output thrown away.
    // Each test then starts with an empty log and no floating texts from the setup itself.
    Feedback() {
        w.world().insert(goblin, engine::ecs::Name{"Goblin"});
        w.frame();
        log().lines.clear();
        clear_texts();
    }
    CombatLog& log() { return w.world().resource_mut<CombatLog>(); }
    // A copy, so a comparison holds the lines as they stood at the call even if the log is cleared
    // or trimmed afterwards.
    std::vector<std::string> lines() { return {log().lines.begin(), log().lines.end()}; }
    // The floating texts alive, with their colours.
    std::vector<std::pair<std::string, Color>> texts() {
        // The pairs come in the query's own order, which says nothing about which actor a text
        // belongs to. Tests that change several actors or stats at once sort the result before
        // comparing.
        std::vector<std::pair<std::string, Color>> out;
        for (auto [text, color] :
             engine::ecs::Query<const Text2d&, const TextColor&, engine::ecs::With<FloatingText>>(
                 w.world(), 0, w.world().change_tick()))
            out.emplace_back(text.text, color.color);
        return out;
    }
    void clear_texts() {
        // The entities are gathered first and despawned in a second loop, because despawning
        // inside the query would change the storage it is walking.
        std::vector<Entity> all;
        for (Entity e : engine::ecs::Query<Entity, engine::ecs::With<FloatingText>>(w.world(), 0,
                                                                                    w.world().change_tick()))
            all.push_back(e);
        for (Entity e : all)
            w.world().despawn(e);
    }
    // A stat changed from one value to another the way the fight changes it.
    template <class Stat> void change(Entity e, std::int32_t from, std::int32_t to) {
        // A test can change a stat the actor was not spawned with, such as mana, so it is added on
        // first use.
        if (!w.has<Stat>(e))
            w.world().insert(e, Stat{});
        auto stat = w.world().get_mut<Stat>(e);
        // The starting value is written straight into the stat and only the step to the new value
        // goes through set(), so the report covers that step alone. After 12 to 0, a change of 3
        // to 1 is expected as 2 damage, whatever the stat held before.
        stat->value = StatValue{from, from, 50};
        stat->set(to);
    }
    void set_health(Entity e, std::int32_t from, std::int32_t to) { change<HealthStat>(e, from, to); }
};

TEST_F(Feedback, LinesNameWhoDidWhatToWhom) {
    const Entity blank = w.world().spawn(engine::ecs::Name{""});
    w.write(AttackExecuted{"attack", goblin, blank});
    // No entity with this id was spawned, so there is no name to find and the line falls back to
    // "a creature" instead of being dropped.
    w.write(AttackExecuted{"attack", goblin, Entity{999, 0}});
    w.frame();
    EXPECT_EQ(lines(), (std::vector<std::string>{"Goblin attacked ", "Goblin attacked a creature"}));
    log().lines.clear();
    // Reaching zero gives two lines, the damage and then the defeat. The goblin has no sprite or
    // animation here and stays in the world at zero, which lets the steps below go on using it.
    set_health(goblin, 12, 0);
    w.frame();
    set_health(goblin, 3, 1);
    w.frame();
    // A fighter already at zero who loses nothing must not be reported as defeated a second time.
    set_health(goblin, 0, 0);
    w.frame();
    // Gains are not logged: 10 to 14 adds no line to the expected list.
    set_health(goblin, 10, 14);
    w.frame();
    EXPECT_EQ(lines(), (std::vector<std::string>{"Goblin took 12 damage", "Goblin was defeated",
                                                 "Goblin took 2 damage"}));
}

// A killing blow is reported although its victim is gone in the same frame, and although the
// player's fall ends the fight in that frame: the lines, and the number where the victim stood.
TEST_F(Feedback, AKillingBlowIsLoggedAndShownWhereTheVictimStood) {
    // With only 5 health one blow fells the hero. The line gives the health lost, so it reads 5
    // however hard the blow was.
    const Entity hero = w.actor(5, 5, true, 3, 5);
    w.world().insert(hero, engine::ecs::Name{"Hero"});
    // With these components a fallen enemy is despawned in the frame of its fall, which is the
    // situation under test. Without them the goblin would linger at zero, as it does in the test
    // above.
    for (Entity e : {hero, goblin})
        w.world().insert(e, engine::render::Sprite{}, engine::anim::AnimationSetHandle{},
                         engine::anim::AnimationStatus::named("idle"));
    w.frame();
    log().lines.clear();
    clear_texts();
    // Looks for a text up to 8 units to either side of a point and 0 to 24 units above it, which
    // leaves room for the spread and rise of the text. A tile is 8 units wide, so the goblin on
    // tile (2, 1) stood at (16, 8) and the hero on (5, 5) at (40, 40).
    auto shown_near = [&](const std::string& text, engine::math::Vec2 at) {
        for (auto [t, transform] :
             engine::ecs::Query<const Text2d&, const engine::ecs::Transform&,
                                engine::ecs::With<FloatingText>>(w.world(), 0, w.world().change_tick()))
            if (t.text == text && std::abs(transform.translation.x - at.x) <= 8.0f &&
                transform.translation.y >= at.y && transform.translation.y <= at.y + 24.0f)
                return true;
        return false;
    };

    w.write(AttackExecuted{"attack", hero, goblin});
    w.frame();
    EXPECT_FALSE(w.world().contains(goblin));
    EXPECT_EQ(lines(), (std::vector<std::string>{"Hero attacked Goblin", "Goblin took 12 damage",
                                                 "Goblin was defeated"}));
    EXPECT_TRUE(shown_near("-12", {16.0f, 8.0f}));

    log().lines.clear();
    w.world().insert(nameless, engine::ecs::Name{"Orc"});
    w.combat().turn_queue.push_back(nameless);
    w.write(AttackExecuted{"attack", nameless, hero});
    w.frame();
    EXPECT_EQ(w.world().resource<mode_manager::GameplayMode>().value, mode_manager::GameplayModeKind::Explore)
        << "the fall ends the fight in its frame";
    // The lines are read only after one more frame, so the test accepts a report made in the frame
    // of the fall or in the one after it.
    w.frame();
    EXPECT_EQ(lines(),
              (std::vector<std::string>{"Orc attacked Hero", "Hero took 5 damage", "Hero was defeated"}));
    EXPECT_TRUE(shown_near("-5", {40.0f, 40.0f}));

    // A hit that lands after the deaths of the frame that ends the fight (an ability's effect) is
    // reported in the next frame; later changes out of combat wait for the next fight.
    w.world().resource_mut<mode_manager::GameplayMode>().value = mode_manager::GameplayModeKind::Combat;
    // A frame in combat mode comes first, so that the next change is made while a fight is
    // running. The log is cleared after it to drop whatever that frame wrote.
    w.frame();
    log().lines.clear();
    set_health(nameless, 50, 40);
    w.world().resource_mut<mode_manager::GameplayMode>().value = mode_manager::GameplayModeKind::Explore;
    w.frame();
    // The same size of loss as before, so if it were logged out of combat a second "Orc took 10
    // damage" would show up below.
    set_health(nameless, 40, 30);
    w.frame();
    EXPECT_EQ(lines(), std::vector<std::string>{"Orc took 10 damage"});
}

// Statuses with fixed tick amounts, so that a frame's total is known.
constexpr const char* TICKING_STATUSES = R"([
  {"id": "venom", "name": "Venom", "stacking": {"stack": {"max_stacks": 5}}, "decay": "per_turn_stack",
   "tick": [{"damage": {"target": "caster", "amount": 2, "damage_type": "poison",
                        "hit_rules": {"can_miss": false, "can_crit": false, "base_accuracy": 0}}}]},
  {"id": "mending", "name": "Mending", "stacking": {"stack": {"max_stacks": 5}}, "decay": "per_turn_stack",
   "tick": [{"heal": {"target": "caster", "amount": 3}}]}
])";

// Adds known statuses to the fixture: a stack of venom takes 2 health at a turn start and a stack
// of mending gives 3, so expected totals can be worked out by hand.
struct Ticks : Feedback {
    Ticks() {
        auto defs = abilities::status::def::read_status_file(TICKING_STATUSES);
        // A constructor cannot use a fatal assertion, so the failure is recorded here and the
        // check below keeps the missing value from being read.
        EXPECT_TRUE(defs.has_value());
        if (defs)
            for (auto& d : defs->defs)
                w.world().resource_mut<abilities::status::manager::StatusDefs>().add(std::move(d));
    }
    // A named enemy that dies like one: despawned in the frame of its fall, a corpse in its place.
    Entity hunter(std::int32_t health, std::int32_t maximum, std::vector<ActiveStatus> statuses) {
        const Entity e = w.actor(4, 4, false, 3, maximum);
        // Replaces the health the actor was spawned with, so the fighter can start below its
        // maximum. The frame that follows absorbs this change, and its lines and texts are cleared
        // before the caller sees the entity.
        w.world().insert(e, engine::ecs::Name{"Hunter"}, HealthStat{StatValue{health, health, maximum}},
                         StatusEffects{std::move(statuses)}, engine::render::Sprite{},
                         engine::anim::AnimationSetHandle{}, engine::anim::AnimationStatus::named("idle"));
        w.frame();
        log().lines.clear();
        clear_texts();
        return e;
    }
    std::vector<std::string> text_list() {
        std::vector<std::string> out;
        for (const auto& [text, color] : texts())
            out.push_back(text);
        return out;
    }
};

// A turn start lands every stack of a tick in one frame, and a blow can land in it too. The log
// gives all the fighter lost in the frame, a heal of the same frame is a number of its own beside
// the loss, and a fall to a tick is a defeat like any other.
TEST_F(Ticks, AFramesLossesAndHealsAreReportedApart) {
    // The health column is the value before the frame. The healed column is what really lands:
    // three stacks of mending offer 9, but from 45 of 50 only 5 fit.
    struct Case {
        std::vector<ActiveStatus> statuses;
        std::int32_t health;
        bool blow;
        std::int32_t healed;
        // "{}" is all the frame's loss, where a blow of unknown size takes part.
        std::vector<std::string> lines;
        std::vector<std::string> texts;
    };
    auto venom = [](std::uint32_t stacks) { return ActiveStatus{"venom", 3, stacks}; };
    auto mending = [](std::uint32_t stacks) { return ActiveStatus{"mending", 3, stacks}; };
    // Losses are cut at the health that is left: three stacks of venom take 6 from 7, but only 5
    // from 5, and that brings the defeat line. In the blow case with mending, 30 health leaves
    // room for the full 9, so the cap cannot blur the sum.
    const std::vector<Case> cases = {
        {{venom(3)}, 7, false, 0, {"Hunter took 6 damage"}, {"-6"}},
        {{venom(3)}, 5, false, 0, {"Hunter took 5 damage", "Hunter was defeated"}, {"-5"}},
        {{venom(2)}, 2, false, 0, {"Hunter took 2 damage", "Hunter was defeated"}, {"-2"}},
        {{mending(3)}, 45, false, 5, {}, {"+5"}}, // capped at the maximum of 50
        {{venom(1), mending(1)}, 20, false, 3, {"Hunter took 2 damage"}, {"-2", "+3"}},
        // Felled and mended back within the frame: hurt, but standing.
        {{venom(1), mending(1)}, 2, false, 3, {"Hunter took 2 damage"}, {"-2", "+3"}},
        {{mending(3)}, 30, true, 9, {"Goblin attacked Hunter", "Hunter took {} damage"}, {"-{}", "+9"}},
        {{venom(2)}, 50, true, 0, {"Goblin attacked Hunter", "Hunter took {} damage"}, {"-{}"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} statuses on {}{}", c.statuses.size(), c.health, c.blow ? " and a blow" : ""));
        // Survivors of earlier cases stay in the world under the same name. Only the new hunter is
        // sent a turn start, so the old ones do not tick.
        const Entity e = hunter(c.health, 50, c.statuses);
        w.write(TurnStarted{e});
        if (c.blow)
            w.write(AttackExecuted{"attack", goblin, e});
        w.frame();
        const bool defeated = std::ranges::count(lines(), std::string("Hunter was defeated")) == 1;
        EXPECT_EQ(w.world().contains(e), !defeated) << "a fallen enemy is gone in its frame";
        // Works the loss out from the stat: start plus healing minus end. Venom on 7 ends at 1,
        // giving 7 + 0 - 1 = 6. A defeated hunter no longer exists, so its end counts as 0 and its
        // stat must not be read.
        const std::int64_t lost =
            std::int64_t(c.health) + c.healed - (defeated ? 0 : w.get<HealthStat>(e)->value.current);
        std::vector<std::string> expected_lines, expected_texts;
        // The pattern is only known at run time, hence fmt::runtime. A line without "{}" ignores
        // the extra argument and stays as written.
        for (const auto& line : c.lines)
            expected_lines.push_back(fmt::format(fmt::runtime(line), lost));
        for (const auto& text : c.texts)
            expected_texts.push_back(fmt::format(fmt::runtime(text), lost));
        EXPECT_EQ(lines(), expected_lines);
        // Compared unsorted, so the loss has to be spawned before the heal of the same frame.
        EXPECT_EQ(text_list(), expected_texts);
        if (c.blow) {
            // Shows that the blow took part in the total: the ticks alone would cost 4 with two
            // stacks of venom and nothing with mending.
            EXPECT_GE(lost, 8) << "a blow of at least 8";
        }
    }
}

// Each frame's number counts from where the frame before left the stat: a fading venom shows -6,
// -4, -2 over three turns, and the turn-start mana gains show one at a time.
TEST_F(Ticks, EachFrameCountsFromWhereTheLastLeftOff) {
    // Three stacks cost 6, and one stack fades each turn, so the next turns cost 4 and 2.
    const Entity e = hunter(50, 50, {ActiveStatus{"venom", 3, 3}});
    // Mana is added after the hunter was set up, so another frame and another clearing keep its
    // arrival out of the first turn's texts.
    w.world().insert(e, ManaStat{StatValue{10, 10, 20}});
    w.frame();
    clear_texts();
    std::vector<std::vector<std::string>> shown;
    for (int turn = 0; turn < 3; ++turn) {
        w.write(TurnStarted{e});
        w.frame();
        auto now = text_list();
        // Plus sorts before minus in ASCII, so the mana gain comes first in each expected pair.
        std::sort(now.begin(), now.end());
        shown.push_back(now);
        // Texts outlive their frame. Without this, the second turn would collect the first turn's
        // numbers again.
        clear_texts();
    }
    EXPECT_EQ(shown, (std::vector<std::vector<std::string>>{{"+1", "-6"}, {"+1", "-4"}, {"+1", "-2"}}));
    EXPECT_EQ(lines(), (std::vector<std::string>{"Hunter took 6 damage", "Hunter took 4 damage",
                                                 "Hunter took 2 damage"}));
}

TEST_F(Feedback, CastLinesNameTheAbilityAndTheTarget) {
    AbilityDef bolt;
    bolt.id = "bolt";
    bolt.name = "Venom Bolt";
    w.add_ability(bolt);
    struct Case {
        std::string ability;
        abilities::runtime::LockedTargeting targeting;
        std::string line;
    };
    // One case for each ending of the line: a locked entity, a tile with no entity, and neither of
    // them. An ability with no definition is named by its raw id.
    const std::vector<Case> cases = {
        {"bolt", {nameless, IVec2{3, 1}, std::nullopt, std::nullopt}, "Goblin cast Venom Bolt at a creature"},
        {"unknown_id", {std::nullopt, IVec2{3, 1}, std::nullopt, std::nullopt}, "Goblin cast unknown_id at the empty tile"},
        {"bolt", {}, "Goblin cast Venom Bolt at the area"},
    };
    for (const Case& c : cases) {
        PendingAbility record;
        record.instance_id = w.world().resource_mut<PendingAbilities>().next_instance_id();
        record.ability_id = c.ability;
        record.caster = goblin;
        record.targeting = c.targeting;
        // Re-inserted over the one before: a new cast all the same.
        w.world().insert(goblin, CastingAbility{w.world().resource_mut<PendingAbilities>().insert(record)});
        // One frame per cast: the caster holds a single cast component, so inserting all three
        // before a frame would leave only the last to be logged.
        w.frame();
    }
    std::vector<std::string> expected;
    for (const Case& c : cases)
        expected.push_back(c.line);
    EXPECT_EQ(lines(), expected);
}

TEST_F(Feedback, PushLineLogsUnderItsTargetAndKeepsTheNewestThousand) {
    const test_support::LogFilterGuard filter("warn,combat_log=info");
    engine::log::CaptureSink sink;
    for (int i = 0; i < 1005; ++i)
        log().push_line(i % 2 ? "same" : fmt::format("line {}", i));
    EXPECT_EQ(log().lines.size(), CombatLog::MAX_LINES);
    EXPECT_EQ(log().lines.front(), "same");
    EXPECT_EQ(log().lines[1], "line 6");
    EXPECT_EQ(log().lines.back(), "line 1004");
    EXPECT_EQ(log_lines(sink, engine::log::Level::Info, "combat_log").size(), 1005u);
}

TEST_F(Feedback, HealthManaAndRefusalsFloatInTheirColours) {
    set_health(goblin, 30, 23);
    set_health(nameless, 23, 27);
    change<ManaStat>(goblin, 10, 12);
    // A mana loss shows no number, so 12 to 9 has no entry in the expected list, while the gain of
    // 2 does.
    change<ManaStat>(nameless, 12, 9);
    w.frame();
    auto shown = texts();
    std::sort(shown.begin(), shown.end(), [](auto& a, auto& b) { return a.first < b.first; });
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, Color>>{
                         {"+2", MANA_BLUE}, {"+4", HEAL_GREEN}, {"-7", DAMAGE_RED}}));
    clear_texts();
    // A stat set to the value it already had gives no text, not a zero.
    set_health(goblin, 5, 5);
    w.frame();
    EXPECT_TRUE(texts().empty());

    // Each reason has its own words and colour. The last row expects nothing: a missing ability is
    // refused without a text.
    const std::vector<std::pair<CastFailureReason, std::vector<std::pair<std::string, Color>>>> refusals = {
        {CastFailureReason::InsufficientActionPoints, {{"too tired", FATIGUE_BROWN}}},
        {CastFailureReason::InsufficientMana, {{"exhausted", MANA_BLUE}}},
        {CastFailureReason::OnCooldown, {{"on cooldown", COOLDOWN_ORANGE}}},
        {CastFailureReason::NoLineOfSight, {{"no sight", TARGETING_YELLOW}}},
        {CastFailureReason::Silenced, {{"silenced", SILENCE_PURPLE}}},
        {CastFailureReason::AbilityNotFound, {}},
    };
    for (const auto& [reason, expected] : refusals) {
        SCOPED_TRACE(static_cast<int>(reason));
        w.world().insert(goblin, FailedCastRequest{"x", reason});
        w.frame();
        EXPECT_EQ(texts(), expected);
        clear_texts();
    }
}

TEST_F(Feedback, TextsRiseFadeAndGoEvenAfterTheFight) {
    // Two equal messages in one frame must give two texts, since repeats are not merged. The third
    // names an entity that does not exist and has no place to float over, so it is dropped.
    w.write(CombatFeedbackText{goblin, "Stunned!", TARGETING_YELLOW});
    w.write(CombatFeedbackText{goblin, "Stunned!", TARGETING_YELLOW});
    w.write(CombatFeedbackText{Entity{999, 0}, "lost", TARGETING_YELLOW});
    w.frame();
    ASSERT_EQ(texts().size(), 2u);
    std::vector<Entity> alive;
    for (Entity e :
         engine::ecs::Query<Entity, engine::ecs::With<FloatingText>>(w.world(), 0, w.world().change_tick()))
        alive.push_back(e);
    const Entity text = alive[0];
    const auto start = w.get<engine::ecs::Transform>(text)->translation;
    EXPECT_EQ(start.z, FLOATING_TEXT_DEPTH);
    // The goblin's tile lies at height 8, so a new text starts at least 4 units above it.
    EXPECT_GE(start.y, 12.0f);

    // A frame of no time neither moves nor ages a text.
    w.app.insert_resource(engine::app::TimeUpdateStrategy::manual_duration(engine::app::Duration{}));
    w.frame();
    EXPECT_EQ(w.get<engine::ecs::Transform>(text)->translation, start);
    // The age is still zero after the frame that spawned the text and the frame of no time, so the
    // ages below are exact multiples of 120 ms.
    EXPECT_EQ(w.get<FloatingText>(text)->timer.elapsed_secs(), 0.0f);

    // The fight ends; the text still runs its course.
    w.world().resource_mut<mode_manager::GameplayMode>().value = mode_manager::GameplayModeKind::Explore;
    w.app.insert_resource(
        engine::app::TimeUpdateStrategy::manual_duration(engine::app::Duration::from_millis(120)));
    // Frame counts run from the start, not from the row before: after 6 frames (720 ms) the text
    // is still opaque, and 2 frames later (960 ms) it is half faded.
    const std::vector<std::pair<int, float>> alpha_after = {{6, 1.0f}, {8, 0.5f}};
    int frames = 0;
    for (auto [upto, alpha] : alpha_after) {
        while (frames < upto) {
            w.frame();
            ++frames;
        }
        EXPECT_NEAR(w.get<TextColor>(text)->color.alpha(), alpha, 1e-4f) << frames;
    }
    EXPECT_NE(w.get<engine::ecs::Transform>(text)->translation, start);
    // Three more frames bring the age to 11 x 120 = 1320 ms, by which time the text must have been
    // despawned, not just left invisible.
    for (int i = 0; i < 3; ++i)
        w.frame();
    EXPECT_FALSE(w.world().contains(text));
}

} // namespace
