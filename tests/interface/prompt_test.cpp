// The interaction prompt: its text, and which calls change anything.
#include "src/graphics/opacity/opacity.hpp"
#include "src/interface/components/element_map.hpp"
#include "src/interface/components/tools/interact_prompt_manager.hpp"
#include "toolkit_app.hpp"

#include <functional>

namespace {

using namespace toolkit_test;
using namespace duskmere::interface::components::tools::interact_prompt_manager;
using duskmere::graphics::opacity::ComputedTreeOpacity;

// The key hint and action come first, then the target's name if there is one, then the Tab hint if
// the flag is set. The bullet stands between parts that are present, so a missing name leaves no
// empty gap.
TEST(InteractPrompt, Format) {
    EXPECT_EQ(format_interact_prompt("Open", std::nullopt, false), "[E] Open");
    EXPECT_EQ(format_interact_prompt("Open", std::nullopt, true), "[E] Open \u2022 [Tab] Next");
    EXPECT_EQ(format_interact_prompt("Talk", "Mira", false), "[E] Talk \u2022 Mira");
    EXPECT_EQ(format_interact_prompt("Open", "Chest", true), "[E] Open \u2022 Chest \u2022 [Tab] Next");
}

using Calls = std::function<void(InteractPromptManager&)>;
// The manager is a system parameter, so a test reaches it by running a system. The calls arrive as
// a pointer, which is valid because run() keeps its argument alive until the system has returned.
void run_calls(engine::ecs::In<Calls*> calls, InteractPromptManager manager) {
    (*calls.value)(manager);
}

struct PromptFixture {
    ToolkitApp t;
    PromptFixture() {
        // The state is put in by hand before the first frame, so a test begins with no text and no
        // prompt entity recorded.
        t.world().insert_resource(InteractPromptState{});
        t.update();
    }
    World& w() { return t.world(); }
    Entity spawn_prompt() {
        // Both opacity values start at 0, so a later computed value of 1 can come only from the
        // fade that set_prompt starts.
        const Entity e =
            w().spawn(engine::ui::Node{}, duskmere::interface::components::ElementID{"interact_prompt"},
                      ComputedTreeOpacity{0.0f}, duskmere::graphics::opacity::TreeOpacitySource{0.0f});
        t.update();
        return e;
    }
    // Runs the calls in one system; returns how many commands they queued.
    std::size_t run(Calls calls) {
        // What is measured is the net growth in entities. A call that despawns as many as it
        // spawns, or merely alters components, also gives 0, so a replaced badge has to be checked
        // by its entity.
        const std::size_t before = w().entity_count();
        EXPECT_TRUE(engine::ecs::run_system_cached_with(w(), &run_calls, &calls).has_value());
        return w().entity_count() - before;
    }
    const InteractPromptState& state() { return w().resource<InteractPromptState>(); }
    // Walks two levels, prompt to badge to text. The Text pointer is used unchecked, so whatever
    // hangs below a badge must carry a Text.
    std::vector<std::string> texts(Entity prompt) {
        std::vector<std::string> out;
        for (Entity badge : t.children(prompt))
            for (Entity text : t.children(badge))
                out.push_back(w().get<engine::ui::Text>(text)->text);
        return out;
    }
};

TEST(InteractPrompt, UnchangedCallsCostNothing) {
    if (!fonts_present())
        GTEST_SKIP() << "fonts-dejavu-core missing";
    PromptFixture f;
    // Before the screen exists the text is only recorded.
    EXPECT_EQ(f.run([](InteractPromptManager& m) { m.set_prompt("[E] Open"); }), 0u);
    EXPECT_EQ(f.state(), (InteractPromptState{"[E] Open", std::nullopt}));
    // The text is recorded but no prompt entity is, and repeating the call must still spawn
    // nothing.
    EXPECT_EQ(f.run([](InteractPromptManager& m) { m.set_prompt("[E] Open"); }), 0u);

    const Entity prompt = f.spawn_prompt();
    // The text equals the recorded one, yet this call must act: the state held no prompt entity,
    // and now there is one to draw on. Comparing the text alone would leave the new screen empty.
    EXPECT_GT(f.run([](InteractPromptManager& m) { m.set_prompt("[E] Open"); }), 0u);
    EXPECT_EQ(f.state(), (InteractPromptState{"[E] Open", prompt}));
    EXPECT_EQ(f.texts(prompt), std::vector<std::string>{"[E] Open"});
    // Five frames are 250 ms, enough for the fade to finish, so the value can be compared exactly.
    f.t.update(5);
    EXPECT_EQ(f.w().get<ComputedTreeOpacity>(prompt)->value, 1.0f);

    // The same text again: no change at all, not even of the state's mark.
    const auto changed_before = f.w().resource_ticks(engine::ecs::type_index<InteractPromptState>())->changed;
    f.run([](InteractPromptManager& m) { m.set_prompt("[E] Open"); });
    // Comparing the state by value would miss a rewrite with equal content; the change tick is
    // compared to catch it.
    EXPECT_EQ(f.w().resource_ticks(engine::ecs::type_index<InteractPromptState>())->changed, changed_before);

    // Hide keeps the text child and fades it out; hiding again queues nothing.
    f.run([](InteractPromptManager& m) { m.set_prompt(std::nullopt); });
    f.t.update(5);
    EXPECT_EQ(f.w().get<ComputedTreeOpacity>(prompt)->value, 0.0f);
    EXPECT_EQ(f.texts(prompt), std::vector<std::string>{"[E] Open"});
    EXPECT_EQ(f.run([](InteractPromptManager& m) { m.set_prompt(std::nullopt); }), 0u);

    // Show the same text again: a new text child replaces the old one.
    const Entity old_badge = f.t.children(prompt).at(0);
    f.run([](InteractPromptManager& m) { m.set_prompt("[E] Open"); });
    // The text reads the same before and after, so the vanished badge entity is what tells a
    // replacement from a reuse.
    EXPECT_FALSE(f.w().contains(old_badge));
    EXPECT_EQ(f.texts(prompt), std::vector<std::string>{"[E] Open"});
}

} // namespace
