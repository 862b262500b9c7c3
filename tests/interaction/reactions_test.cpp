// The answers to interaction requests: the transfer request for containers, and a character's first
// bark floating up above it, fading and going away.
#include "engine/render/text/text2d.hpp"
#include "fixture.hpp"
#include "src/gameplay/interaction/transient_text.hpp"
#include "src/system/state.hpp"

namespace {

using namespace interaction_test;
using duskmere::gameplay::interaction::InteractionRequested;
using duskmere::gameplay::interaction::TransientText;
using duskmere::gameplay::items::interaction::OpenTransferScreen;
using duskmere::system::state::GameState;

// A copy of what one floating text looked like when it was read; it does not follow later frames,
// but the entity id can be used to look up more components.
struct Floating {
    Entity entity;
    std::string text;
    engine::ecs::Transform transform;
    float alpha;
};

// An entity is listed only if it has the text, transform and colour as well as the TransientText
// tag.
std::vector<Floating> floating(Interaction& x) {
    std::vector<Floating> out;
    auto& w = x.world();
    for (auto [e, text, transform, colour] :
         engine::ecs::Query<Entity, const engine::render::Text2d&, const engine::ecs::Transform&,
                            const engine::render::TextColor&, engine::ecs::With<TransientText>>(
             w, 0, w.change_tick()))
        out.push_back({e, text.text, transform, colour.color.alpha()});
    return out;
}

// No value for barks leaves the Barks component off, while an empty list adds one with no lines;
// both cases are tested. The position goes straight into the Transform and is independent of the
// grid tile (6, 5).
Entity speaker(Interaction& x, std::optional<std::vector<std::string>> barks, float px = 100.0f,
               float py = 40.0f) {
    Entity e = x.thing({6, 5, 1, 1}, InteractionKind::Talk, "Aldric the Alchemist");
    x.world().insert(e, engine::ecs::Transform::from_translation({px, py, 300.0f}));
    if (barks)
        x.world().insert(e, Barks{*barks});
    return e;
}

// Writes the request directly, so these tests need neither a target in reach nor a key press.
void request(Interaction& x, Entity target, InteractionKind kind) {
    x.world().write_message(InteractionRequested{"label", target, kind});
}

TEST(Reactions, EachKindRoutesToItsOwnReaction) {
    Interaction x;
    x.frames(1);
    const Entity chest = x.thing({6, 5, 1, 1});
    const Entity aldric = speaker(x, std::vector<std::string>{"Fine day for alchemy, traveller."});
    Collector<OpenTransferScreen> opened;
    request(x, chest, InteractionKind::OpenContainer);
    // The same request twice in one frame must give two transfer requests: repeats are not merged.
    request(x, chest, InteractionKind::OpenContainer);
    x.frames(2);
    opened.pump(x.world());
    ASSERT_EQ(opened.seen.size(), 2u);
    EXPECT_EQ(opened.seen[0].container, chest);
    EXPECT_EQ(opened.seen[1].container, chest);
    EXPECT_TRUE(floating(x).empty());

    request(x, aldric, InteractionKind::Talk);
    x.frames(1);
    // The cursor is already past the first two messages, so a count still at 2 means that talking
    // asked for no transfer.
    opened.pump(x.world());
    EXPECT_EQ(opened.seen.size(), 2u);
    auto texts = floating(x);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "Fine day for alchemy, traveller.");
    EXPECT_EQ(texts[0].transform.translation.x, 100.0f);
    // The text starts 12 above the speaker's y of 40 and keeps its x. Its z is a fixed 800, not
    // the speaker's 300.
    EXPECT_EQ(texts[0].transform.translation.y, 52.0f);
    EXPECT_EQ(texts[0].transform.translation.z, 800.0f);
    // Full alpha and an exact start height show that the animation has not advanced in the frame
    // that spawns the text.
    EXPECT_EQ(texts[0].alpha, 1.0f);
    const auto& world = x.world();
    const auto* font = world.get<engine::render::TextFont>(texts[0].entity);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->font_size, 8.0f);
    EXPECT_EQ(font->font_smoothing, engine::render::FontSmoothing::None);
    const auto* shadow = world.get<engine::render::Text2dShadow>(texts[0].entity);
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->offset, (engine::render::Vec2{0.5f, 0.5f}));

    // Each talk floats its own text, from the same place.
    request(x, aldric, InteractionKind::Talk);
    x.frames(1);
    EXPECT_EQ(floating(x).size(), 2u);
}

TEST(Reactions, TalkWithoutBarksOrSpeakerShowsNothing) {
    Interaction x;
    x.frames(1);
    request(x, speaker(x, std::vector<std::string>{}), InteractionKind::Talk);
    request(x, speaker(x, std::nullopt), InteractionKind::Talk);
    // The id outlives its entity, so the request names a speaker that no longer exists by the time
    // it is handled.
    const Entity gone = speaker(x, std::vector<std::string>{"Hello."});
    x.world().despawn(gone);
    request(x, gone, InteractionKind::Talk);
    x.frames(2);
    EXPECT_TRUE(floating(x).empty());
}

// The text lives 2 s, which is 20 frames of 0.1 s. It rises 2 units a frame throughout, and its
// alpha stays at 1 up to 1.2 s and then falls evenly to 0.
TEST(TransientText, RisesHoldsThenFadesAndGoes) {
    Interaction x;
    x.frames(1);
    request(x, speaker(x, std::vector<std::string>{"Fine day for alchemy, traveller."}),
            InteractionKind::Talk);
    x.frames(1); // spawned; the next frames advance it by 0.1 s each
    struct Step {
        int frames; // total frames of animation so far
        float alpha;
        float risen;
    };
    int done = 0;
    // After 16 frames, 4 of the 8 fading frames are left, so alpha is 4 / 8 = 0.5 and the rise is
    // 16 * 2 = 32. After 19 frames it is 1 / 8 = 0.125 and 38.
    for (const Step s : {Step{12, 1.0f, 24.0f}, Step{16, 0.5f, 32.0f}, Step{19, 0.125f, 38.0f}}) {
        // Steps hold totals, so only the difference is run: 12, then 4, then 3 frames.
        x.frames(s.frames - done);
        done = s.frames;
        auto texts = floating(x);
        ASSERT_EQ(texts.size(), 1u) << s.frames;
        EXPECT_NEAR(texts[0].alpha, s.alpha, 1e-4f) << s.frames;
        EXPECT_NEAR(texts[0].transform.translation.y - 52.0f, s.risen, 1e-3f) << s.frames;
    }
    // The frame that finishes the timer despawns it.
    x.frames(1);
    // This was frame 20, which brings the timer to 2.0 s.
    EXPECT_TRUE(floating(x).empty());
}

TEST(TransientText, StopsInCombatAndResumesAfter) {
    Interaction x;
    x.frames(1);
    request(x, speaker(x, std::vector<std::string>{"Hm."}), InteractionKind::Talk);
    // One frame spawns the text and five advance it, so 0.5 s of its 2 s have passed.
    x.frames(6);
    const float y = floating(x).at(0).transform.translation.y;
    x.set_mode(GameplayModeKind::Combat);
    // These 3 s are longer than the whole life of the text, so it survives only if its timer stops
    // along with its movement.
    x.frames(30);
    ASSERT_EQ(floating(x).size(), 1u);
    EXPECT_EQ(floating(x)[0].transform.translation.y, y);
    x.set_mode(GameplayModeKind::Explore);
    // The remaining 1.5 s need 15 frames; 20 leave some room.
    x.frames(20);
    EXPECT_TRUE(floating(x).empty());
}

TEST(TransientText, GoneOnLeavingTheGame) {
    Interaction x;
    x.frames(1);
    // A state set here takes effect during the next update, so a frame must run before it is
    // checked.
    x.world().resource_mut<engine::app::NextState<GameState>>().set(GameState::InGame);
    x.frames(1);
    ASSERT_EQ(assets_test::state_of(x.app), GameState::InGame);
    request(x, speaker(x, std::vector<std::string>{"Hm."}), InteractionKind::Talk);
    x.frames(1);
    ASSERT_EQ(floating(x).size(), 1u);
    x.world().resource_mut<engine::app::NextState<GameState>>().set(GameState::MainMenu);
    // One frame is far less than the 2 s life, so the text goes because of the state change and
    // not its timer.
    x.frames(1);
    EXPECT_TRUE(floating(x).empty());
}

} // namespace
