// Status definitions, their reading, and the status manager: stacking, decay, ticks, markers.
#include "engine/log/log.hpp"
#include "fixture.hpp"

namespace stats_test {

using abilities::common::AbilityCategory;
using abilities::status::components::Rooted;
using abilities::status::components::Silenced;
using abilities::status::components::Stunned;
using abilities::status::def::DecayPolicy;
using abilities::status::def::read_status_file;
using abilities::status::def::StackingPolicy;

// ---- reading ------------------------------------------------------------------------------------

TEST(StatusFile, MinimalDefinitionTakesEveryDefault) {
    // One definition in three spellings: an object, a list holding that object, and a positional
    // array with the id first and the name second. The last must be taken as a single definition,
    // not as a list of two.
    for (const char* text :
         {R"({"id": "x", "name": "X"})", R"([{"id": "x", "name": "X"}])", R"(["x", "X"])"}) {
        auto defs = read_status_file(text);
        // The streamed text is evaluated only when the assertion fails, so `error()` is not called
        // on a successful read.
        ASSERT_TRUE(defs.has_value()) << text << ": " << defs.error().message();
        ASSERT_EQ(defs->defs.size(), 1u);
        const StatusEffectDef& d = defs->defs.front();
        EXPECT_EQ(d.id, "x");
        EXPECT_EQ(d.description, "");
        EXPECT_TRUE(d.icon.is_none());
        EXPECT_EQ(d.stacking, StackingPolicy{});
        EXPECT_EQ(d.decay, DecayPolicy::Duration);
        EXPECT_TRUE(d.tick.empty());
        EXPECT_EQ(d.control, abilities::status::def::ControlFlags{});
        EXPECT_TRUE(d.modifiers.empty());
    }
}

TEST(StatusFile, AcceptedAndRefusedForms) {
    // Each row adds one fragment to a definition that is valid without it, so the outcome depends
    // on that fragment alone.
    struct Case {
        const char* rest; // keys after id and name
        bool accepted;
    };
    // The rows mark the limits of leniency. Unknown keys pass, but a repeated known key is
    // refused. A variant without content may be a bare word or an object with null, while one that
    // carries content, such as "stack" or "add", is refused as a bare word. A positional array may
    // not run past its last field, so the third element after "evasion" and its operation is
    // refused. Null is fine for the icon but not for the description.
    const Case cases[] = {
        {R"("stacking": "stack")", false},
        {R"("stacking": {"stack": {"max_stacks": 0}})", true},
        {R"("stacking": {"stack": [7]})", true},
        {R"("stacking": {"extend": null})", true},
        {R"("stacking": "grow")", false},
        {R"("decay": "per_turn_stack")", true},
        {R"("control": {"prevents_casting": true, "extra": 1})", true},
        {R"("control": [true, false])", true},
        {R"("control": {"prevents_action": true, "prevents_action": false})", false},
        {R"("icon": null)", true},
        {R"("icon": "status_icons")", true},
        {R"("icon": 5)", false},
        {R"("description": null)", false},
        {R"("tick": {"heal": {"target": "caster", "amount": 1}})", false},
        {R"("tick": [{"heal": {"target": "caster", "amount": "1d"}}])", false},
        {R"("modifiers": [{"target": "resistance", "op": {"add": 1}}])", false},
        {R"("modifiers": [{"target": "attack_power", "op": "add"}])", false},
        {R"("modifiers": [["evasion", {"add": 3}, 1]])", false},
        {R"("modifiers": [{"target": {"attack_power": null}, "op": {"add": 1}}])", true},
        {R"("modifiers": [{"target": "luck", "op": {"add": 1}}])", false},
        {R"("unknown": [1, 2, 3])", true},
    };
    for (const Case& c : cases) {
        std::string text = std::string(R"({"id": "x", "name": "X", )") + c.rest + "}";
        auto read = read_status_file(text);
        // Even a refused definition leaves the read itself successful; the refusal shows only in
        // the two lists checked next.
        ASSERT_TRUE(read.has_value()) << text;
        EXPECT_EQ(read->defs.size(), c.accepted ? 1u : 0u) << text;
        // Checking `skipped` beside `defs` makes sure that a definition left out is also reported,
        // and that an accepted one brings no report.
        EXPECT_EQ(read->skipped.empty(), c.accepted) << text;
    }
}

TEST(StatusFile, ModifierObjectAndArrayFormsAgree) {
    auto object = read_status_file(
        R"({"id": "a", "name": "A", "modifiers": [{"target": "evasion", "op": {"add": 3}}]})");
    auto array = read_status_file(R"({"id": "a", "name": "A", "modifiers": [["evasion", {"add": 3}]]})");
    // The sizes are settled before `front()` is used, since calling it on an empty vector is
    // undefined.
    ASSERT_TRUE(object && array && object->defs.size() == 1 && array->defs.size() == 1);
    EXPECT_EQ(object->defs.front().modifiers, array->defs.front().modifiers);
    using entity_stats::modifiers::ModifierOp;
    using entity_stats::modifiers::ModTarget;
    // The two forms were just found equal, so checking the object's modifier against the expected
    // values covers the array form as well.
    EXPECT_EQ(object->defs.front().modifiers.at(0).target, ModTarget{ModTarget::Evasion{}});
    EXPECT_EQ(object->defs.front().modifiers.at(0).op, ModifierOp::add(3.0f));
}

// A refusal inside a definition leaves out that definition alone, naming the field; only a value
// that holds no definition, or text that is not JSON, fails the whole file.
TEST(StatusFile, ARefusalCostsOnlyItsDefinition) {
    const char* untagged = "data did not match any variant of untagged enum StatusEffectDefSet";
    struct Case {
        const char* text;
        std::size_t kept;
        // Compared exactly. Keys are joined by dots and list positions stand in brackets; the path
        // is empty when the definition as a whole is refused, as with the ten-element array.
        const char* path;
        // Looked for as a substring, so an empty string matches any message and the "1d" row tests
        // only its path.
        const char* error;
    };
    // Column 54 in the first row is the opening brace of the third definition: the bracket takes
    // column 1, each full object 24 columns and each separator 2. The ten-element row fills all
    // nine fields in order and is refused for the extra 1 at the end.
    const Case cases[] = {
        {R"([{"id": "a", "name": "A"}, {"id": "b", "name": "B"}, {"id": "c"}])", 2, "name",
         "missing field `name` at line 1 column 54"},
        {R"({"id": "a"})", 0, "name", "missing field `name`"},
        {R"(["x", "X", "", null, "refresh", "duration", [], {}, [], 1])", 0, "",
         "invalid length 10, expected 9 elements in sequence"},
        {R"({"id": "a", "name": "A", "tick": [{"heal": {"target": "caster", "amount": "1d"}}]})", 0,
         "tick[0].heal.amount", ""},
        {R"({"id": "a", "name": "A", "stacking": {"stack": {"max_stacks": -1}}})", 0, "stacking.stack.max_stacks",
         "invalid value: integer `-1`, expected u32"},
    };
    for (const Case& c : cases) {
        auto read = read_status_file(c.text);
        ASSERT_TRUE(read.has_value()) << c.text;
        EXPECT_EQ(read->defs.size(), c.kept) << c.text;
        // One refusal gives one entry, also in the first row, where the two good neighbours are
        // kept.
        ASSERT_EQ(read->skipped.size(), 1u) << c.text;
        EXPECT_EQ(read->skipped[0].error.path, c.path) << c.text;
        EXPECT_NE(read->skipped[0].error.to_string().find(c.error), std::string::npos)
            << c.text << ": " << read->skipped[0].error.to_string();
    }
    EXPECT_EQ(read_status_file(R"("poisoned")").error().message(), untagged);
    // The object fills columns 1 to 24 and the space is column 25, so the stray x stands at 26.
    EXPECT_EQ(read_status_file(R"({"id": "a", "name": "A"} x)").error().message(),
              "trailing characters at line 1 column 26");
    // Nesting: 127 levels parse (and then make no definition), 128 are refused while parsing.
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    auto deep = read_status_file(nested(127));
    ASSERT_TRUE(deep.has_value());
    EXPECT_TRUE(deep->defs.empty());
    EXPECT_EQ(deep->skipped.size(), 1u);
    EXPECT_NE(read_status_file(nested(128)).error().message().find("recursion limit exceeded"),
              std::string::npos);
    // An empty list is a valid file with nothing in it: neither an error nor a skipped definition.
    auto empty = read_status_file("[]");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->defs.empty() && empty->skipped.empty());
    // Reading does not compare ids, so both definitions come back and duplicates are left to
    // whoever uses the list.
    auto twice = read_status_file(R"([{"id": "a", "name": "First"}, {"id": "a", "name": "Second"}])");
    ASSERT_TRUE(twice.has_value());
    EXPECT_EQ(twice->defs.size(), 2u);
}

// ---- stacking and decay -------------------------------------------------------------------------

void tick_one(engine::ecs::In<Entity> in, StatusManager statuses,
              abilities::action_execution::damage_heal::DamageHealHandler handler) {
    // The manager and the damage handler are system parameters, so a tick has to run as a system;
    // this one only passes the entity on.
    statuses.tick_entity_statuses(in.value, handler);
}

struct Ticking : StatusWorld {
    // One call stands for one turn start of `e`. A failed ASSERT here leaves only this method, and
    // the calling test goes on.
    void tick(Entity e) { ASSERT_TRUE(engine::ecs::run_system_cached_with(world(), &tick_one, e)); }
};

TEST(StatusStacking, RepeatedApplicationsFollowThePolicy) {
    Ticking w;
    Entity e = w.actor();
    for (int i = 0; i < 6; ++i)
        w.apply(e, "poisoned", 3);
    // An entry reads id, remaining turns, stacks. Six applications stop at the cap of five, and
    // the remaining turns stay at 3 instead of adding up.
    EXPECT_EQ(w.statuses(e), (std::vector<ActiveStatus>{{"poisoned", 3, 5}}));

    w.apply(e, "regenerating", 5);
    w.apply(e, "regenerating", 2); // a refresh can shorten
    w.apply(e, "hasted", 5);
    w.apply(e, "hasted", 2); // extend adds
    w.apply(e, "brittle", 4);
    w.apply(e, "brittle", 4); // max_stacks 0: the second application takes the only stack away
    // Entries keep the order of their first application. The extended status has 5 + 2 = 7 turns
    // on a single stack, and the one with no stacks stays listed until a tick removes it.
    EXPECT_EQ(w.statuses(e),
              (std::vector<ActiveStatus>{
                  {"poisoned", 3, 5}, {"regenerating", 2, 1}, {"hasted", 7, 1}, {"brittle", 4, 0}}));
    // Every application floats its text, including the sixth poisoning, which adds no stack, and
    // the second "brittle", which removes one.
    EXPECT_EQ(w.feedback(), (std::vector<std::string>{"Poisoned", "Poisoned", "Poisoned", "Poisoned",
                                                      "Poisoned", "Poisoned", "Regenerating", "Regenerating",
                                                      "Hasted", "Hasted", "Brittle", "Brittle"}));
}

TEST(StatusStacking, ExtendSaturatesAtTheLargestDuration) {
    Ticking w;
    Entity e = w.actor();
    w.apply(e, "hasted", 4'000'000'000u);
    w.apply(e, "hasted", 4'000'000'000u);
    // The sum of 8,000,000,000 does not fit in 32 bits; wrapping round would leave 3,705,032,704,
    // shorter than either application.
    EXPECT_EQ(w.statuses(e).at(0).remaining, UINT32_MAX);
}

TEST(StatusDecay, EachPolicyWearsOffAsDefined) {
    Ticking w;
    Entity e = w.actor();
    w.apply(e, "stunned", 1);  // duration 1: gone at the next turn start
    w.apply(e, "rooted", 0);   // duration 0: the same
    w.apply(e, "weakened", 2); // duration: one turn more
    w.apply(e, "poisoned", 9); // per-turn-stack: remaining untouched
    w.apply(e, "poisoned", 9);
    w.apply(e, "cursed", 1); // persistent
    w.apply(e, "brittle", 1);
    w.apply(e, "brittle", 1); // 0 stacks, per-turn-stack: removed at the next turn start
    EXPECT_TRUE(w.has<Stunned>(e) && w.has<Rooted>(e) && w.has<Silenced>(e));

    w.tick(e);
    // "weakened" goes from 2 turns to 1, while "poisoned" goes from 2 stacks to 1 and keeps its 9
    // turns. "cursed" keeps both numbers.
    EXPECT_EQ(w.statuses(e),
              (std::vector<ActiveStatus>{{"weakened", 1, 1}, {"poisoned", 9, 1}, {"cursed", 1, 1}}));
    // Markers follow the entries: those of ended statuses are gone, and Silenced stays because a
    // remaining entry still calls for it.
    EXPECT_FALSE(w.has<Stunned>(e));
    EXPECT_FALSE(w.has<Rooted>(e));
    EXPECT_TRUE(w.has<Silenced>(e));

    // The second tick ends "weakened" and the last "poisoned" stack. After the third, "cursed" is
    // still there although its remaining count is only 1.
    w.tick(e);
    w.tick(e);
    EXPECT_EQ(w.statuses(e), (std::vector<ActiveStatus>{{"cursed", 1, 1}}));
}

TEST(StatusDecay, AnEntryWithoutADefinitionNeverEnds) {
    Ticking w;
    Entity e = w.actor();
    // The component is inserted by hand because `apply` turns unknown ids away and could not
    // create such an entry. One remaining turn would end a duration status at the first tick.
    w.world().insert(e, StatusEffects{{{"forgotten", 1, 1}}});
    w.tick(e);
    w.tick(e);
    EXPECT_EQ(w.statuses(e), (std::vector<ActiveStatus>{{"forgotten", 1, 1}}));
}

TEST(StatusApply, UnknownIdWarnsAndChangesNothing) {
    Ticking w;
    Entity e = w.actor();
    // The sink has to exist before the call whose warning it records.
    engine::log::CaptureSink logs;
    w.apply(e, "blessed", 3);
    EXPECT_TRUE(logs.contains(engine::log::Level::Warn, "ApplyStatus references unknown status 'blessed'"));
    // Not even an empty component is left on the actor.
    EXPECT_FALSE(w.has<StatusEffects>(e));
    EXPECT_TRUE(w.feedback().empty());
}

// Queued writes of one run used to lose all but the last application; later operations of the same
// run now build on what the run already wrote.
TEST(StatusApply, OperationsOfOneRunBuildOnEachOther) {
    Ticking w;
    Entity e = w.actor();
    Entity other = w.actor();
    // The operations for `e` are split by one for `other`, so the state being built must be kept
    // per entity. If each started from the stored component, the last write would leave `e` with a
    // single stack of "weakened" and no stun.
    w.apply_many({{e, "stunned", 2}, {e, "weakened", 3}, {other, "rooted", 1}, {e, "weakened", 3}});
    EXPECT_EQ(w.statuses(e), (std::vector<ActiveStatus>{{"stunned", 2, 1}, {"weakened", 3, 2}}));
    EXPECT_EQ(w.statuses(other), (std::vector<ActiveStatus>{{"rooted", 1, 1}}));
    EXPECT_TRUE(w.has<Stunned>(e));
    EXPECT_EQ(w.feedback().size(), 4u);

    // A later run starts from the components again.
    w.apply(e, "stunned", 5);
    EXPECT_EQ(w.statuses(e), (std::vector<ActiveStatus>{{"stunned", 5, 1}, {"weakened", 3, 2}}));

    Entity fresh = w.actor(40);
    // Applying and ticking share one run here, so the tick must see an entry that was written only
    // moments before. Its one turn goes from 1 to 0 and the entry disappears.
    ASSERT_TRUE(
        engine::ecs::run_system_cached_with(w.world(), &apply_then_tick, ApplyRequest{fresh, "mended", 1}));
    EXPECT_TRUE(w.statuses(fresh).empty()) << "the tick saw the application and decayed it";
    EXPECT_EQ(w.health(fresh), 40);
}

// ---- ticks --------------------------------------------------------------------------------------

TEST(StatusTick, EachStackRunsTheTickActions) {
    Ticking w;
    Entity e = w.actor(100);
    for (int i = 0; i < 3; ++i)
        w.apply(e, "thorned", 2);
    // Opened after the applications, so the records come from the tick alone.
    engine::log::CaptureSink logs;
    w.tick(e);
    // 2 damage per stack, whatever the action's target says; the push is skipped with a warning.
    EXPECT_EQ(w.health(e), 94);
    // Counted rather than searched for with `contains`, which could not tell one warning from the
    // three that three stacks must give.
    std::size_t warnings = 0;
    for (const auto& r : logs.records())
        if (r.message == "Status 'thorned' tick action Discriminant(5) unsupported as a tick; skipping")
            ++warnings;
    EXPECT_EQ(warnings, 3u);
}

TEST(StatusTick, PoisonRollsOncePerStackAndHealsThroughModifiers) {
    Ticking w;
    Entity e = w.actor(100);
    for (int i = 0; i < 3; ++i)
        w.apply(e, "poisoned", 3);
    w.tick(e);
    // The rolls are random, so only their range is checked: three rolls of 1 to 4 take between 3
    // and 12 health.
    EXPECT_GE(w.health(e), 100 - 12);
    EXPECT_LE(w.health(e), 100 - 3);
    EXPECT_EQ(w.statuses(e).at(0).stacks, 2u);

    // Spawned with 10 of 50 health so that there is room for healing to show.
    Entity hurt = w.world().spawn(HealthStat{{10, 10, 50}});
    w.apply(hurt, "mended", 3);
    w.apply(hurt, "grievous_wounds", 3);
    w.tick(hurt);
    // 10 + 4 / 2 = 12; without the second status it would be 14.
    EXPECT_EQ(w.health(hurt), 12) << "4 healing halved by grievous wounds";

    Entity ghost = w.world().spawn_empty(); // no health: the tick's failure is not reported
    w.apply(ghost, "mended", 1);
    w.tick(ghost);
    EXPECT_TRUE(w.statuses(ghost).empty()) << "the failed heal does not stop the decay";
}

// ---- control queries ----------------------------------------------------------------------------

void query_control(engine::ecs::In<Entity> in, StatusManager statuses,
                   engine::ecs::ResMut<std::vector<int>> out) {
    // Each run appends three numbers, 0 or 1: attack prevented, spell prevented, movement
    // prevented.
    out->push_back(statuses.is_cast_prevented(in.value, AbilityCategory::Attack));
    out->push_back(statuses.is_cast_prevented(in.value, AbilityCategory::Spell));
    out->push_back(statuses.is_movement_prevented(in.value));
}

TEST(StatusControl, MarkersDecideCastingAndMoving) {
    Ticking w;
    // The system writes into this resource, so it has to be in the world before the first run.
    w.world().insert_resource(std::vector<int>{});
    Entity silenced = w.actor(), stunned = w.actor(), rooted = w.actor(), free = w.actor();
    w.apply(silenced, "silenced", 2);
    w.apply(stunned, "stunned", 2);
    w.apply(rooted, "rooted", 2);
    // The placeholder stands for no living entity; the queries must answer it with "not prevented"
    // instead of failing.
    for (Entity e : {silenced, stunned, rooted, free, Entity::PLACEHOLDER})
        ASSERT_TRUE(engine::ecs::run_system_cached_with(w.world(), &query_control, e));
    // Read in threes, in the order of the loop. Silence stops spells but leaves attacks and
    // movement, a stun stops all three, and rooting stops movement only. The last six zeros belong
    // to the free actor and the placeholder.
    EXPECT_EQ(w.world().resource<std::vector<int>>(),
              (std::vector<int>{0, 1, 0, /*stunned*/ 1, 1, 1, /*rooted*/ 0, 0, 1, 0, 0, 0, 0, 0, 0}));
}

} // namespace stats_test
