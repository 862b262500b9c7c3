// Actor ability components, cast-request texts and the icon image of a definition.
#include "engine/log/log.hpp"
#include "src/assets/renderable_image.hpp"
#include "src/gameplay/abilities/cast_request.hpp"
#include "src/gameplay/abilities/components.hpp"

#include <gtest/gtest.h>

using namespace duskmere::gameplay::abilities;
using namespace duskmere::gameplay::abilities::components;
using namespace duskmere::gameplay::abilities::cast_request;
using duskmere::gameplay::items::Renderable;

namespace components_test {

// One tick takes 1 off each entry and drops those that reach zero: fireball goes from 1 to gone,
// slam from 3 to 2. Comparing the whole map proves that the finished entry is erased and not kept
// at 0.
TEST(AbilityCooldowns, TickSetAndGet) {
    AbilityCooldowns cooldowns;
    cooldowns.set("fireball", 1);
    cooldowns.set("slam", 3);
    cooldowns.tick_ability_cooldowns();
    EXPECT_EQ(cooldowns.remaining, (std::unordered_map<std::string, std::uint32_t>{{"slam", 2}}));
    // An ability without an entry counts as ready and reads as 0 turns, so callers need not check
    // for presence first.
    EXPECT_EQ(cooldowns.get("fireball"), 0u);
    EXPECT_FALSE(cooldowns.is_on_cooldown("fireball"));
    EXPECT_TRUE(cooldowns.is_on_cooldown("slam"));
    // Ids are matched exactly, including upper and lower case.
    EXPECT_FALSE(cooldowns.is_on_cooldown("Slam"));
    // Setting a cooldown again replaces the old value even when the new one is shorter: 5 and then
    // 2 gives 2, not the larger of them and not their sum.
    cooldowns.set("slam", 5);
    cooldowns.set("slam", 2);
    EXPECT_EQ(cooldowns.get("slam"), 2u);
    // Setting 0 removes an existing entry and adds none for an unknown id, so the map keeps to
    // abilities that are still cooling down.
    cooldowns.set("slam", 0);
    cooldowns.set("never", 0);
    EXPECT_TRUE(cooldowns.remaining.empty());
    cooldowns.tick_ability_cooldowns(); // nothing to tick, nothing goes below zero
    EXPECT_TRUE(cooldowns.remaining.empty());
    // A 0 entry written directly (as reflection may) is dropped, not wrapped to the largest count.
    cooldowns.remaining = {{"zero", 0}, {"two", 2}};
    // Taking 1 from an unsigned 0 would give the largest count and lock the ability almost for
    // good, so the zero entry has to be caught before the subtraction. The entry at 2 beside it
    // still drops to 1.
    cooldowns.tick_ability_cooldowns();
    EXPECT_EQ(cooldowns.remaining, (std::unordered_map<std::string, std::uint32_t>{{"two", 1}}));
}

// One context is used again from cast to cast. Anything left over from the earlier cast would
// become a target of the next one, so each member is filled first and then checked after the
// second reset.
TEST(AbilityExecutionContext, ResetEmptiesEverythingAndNamesTheCast) {
    AbilityExecutionContext context;
    context.reset("pending_1");
    context.primary_target = engine::ecs::Entity{3, 0};
    context.selected_tile = engine::math::IVec2{1, 2};
    // A list of 64 elements certainly has storage of its own, which gives the pointer comparison
    // at the end something to compare.
    context.affected_tiles.assign(64, engine::math::IVec2{});
    context.affected_entities.push_back(engine::ecs::Entity{4, 0});
    context.traversed_tiles.push_back({});
    context.traversed_entities.push_back({});
    context.spawned_entities.push_back({});
    // Taken before the reset. Assigning a fresh vector instead of clearing this one would also
    // leave it empty, but the pointer would then no longer be sure to match.
    const auto* storage = context.affected_tiles.data();
    context.reset("pending_4");
    EXPECT_EQ(context.instance_id, "pending_4");
    // Either optional still holding a value makes the whole condition true, so one check covers
    // both.
    EXPECT_FALSE(context.primary_target || context.selected_tile);
    EXPECT_TRUE(context.affected_tiles.empty() && context.affected_entities.empty() &&
                context.traversed_tiles.empty() && context.traversed_entities.empty() &&
                context.spawned_entities.empty());
    EXPECT_EQ(context.affected_tiles.data(), storage); // storage kept for the next phase
}

// Each reason has a full name and, apart from AbilityNotFound, a short word. Callers of word()
// have to handle the missing one, which is why the table stores the word as an optional.
TEST(CastRequest, FailureReasonsAndDebugText) {
    struct Case {
        CastFailureReason reason;
        std::string_view name;
        std::optional<std::string_view> word;
    };
    const Case cases[] = {
        {CastFailureReason::AbilityNotFound, "AbilityNotFound", std::nullopt},
        {CastFailureReason::InsufficientActionPoints, "InsufficientActionPoints", "too tired"},
        {CastFailureReason::InsufficientMana, "InsufficientMana", "exhausted"},
        {CastFailureReason::InsufficientStamina, "InsufficientStamina", "winded"},
        {CastFailureReason::InsufficientHealth, "InsufficientHealth", "too weak"},
        {CastFailureReason::OnCooldown, "OnCooldown", "on cooldown"},
        {CastFailureReason::InvalidTarget, "InvalidTarget", "invalid target"},
        {CastFailureReason::OutOfRange, "OutOfRange", "out of range"},
        {CastFailureReason::NoLineOfSight, "NoLineOfSight", "no sight"},
        {CastFailureReason::PathBlocked, "PathBlocked", "blocked"},
        {CastFailureReason::Silenced, "Silenced", "silenced"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(name(c.reason), c.name);
        EXPECT_EQ(word(c.reason), c.word) << c.name;
    }
    // The quote inside the id has to come out escaped. The targeting members are given in the
    // order entity, tile, direction, so only the tile is set, and its negative coordinate is
    // printed with its sign.
    AbilityCastRequest request{"fire\"bolt", {std::nullopt, engine::math::IVec2{3, -4}, std::nullopt}, 0};
    EXPECT_EQ(debug_text(request),
              "AbilityCastRequest { ability_id: \"fire\\\"bolt\", targeting: RequestedTargeting { "
              "target_entity: None, target_tile: Some(IVec2(3, -4)), direction: None }, priority: 0 }");
    // An entity prints as its two numbers joined by a v, so 7 and 1 give 7v1. The targeting part
    // can also be printed on its own.
    request.targeting.target_entity = engine::ecs::Entity{7, 1};
    EXPECT_NE(debug_text(request.targeting).find("target_entity: Some(7v1)"), std::string::npos);
}

TEST(RenderableImageNode, KnownKeysOrTheCombatIconsFallback) {
    using duskmere::assets::setup::AssetHandles;
    using engine::asset::AssetId;
    using engine::asset::AssetIndex;
    using engine::asset::Handle;
    // Weak handles made from a bare index are enough, because only handles are compared. No image
    // or layout has to be loaded.
    auto image = [](std::uint32_t i) {
        return Handle<engine::asset::Image>::weak(AssetId<engine::asset::Image>{AssetIndex{i, 0}});
    };
    auto layout = [](std::uint32_t i) {
        return Handle<engine::asset::TextureAtlasLayout>::weak(
            AssetId<engine::asset::TextureAtlasLayout>{AssetIndex{i, 0}});
    };
    // The two sets get different numbers, 1 for combat_icons and 2 for icons, so a result shows at
    // once whether the requested art or the fallback was chosen.
    AssetHandles handles;
    handles.images.emplace("combat_icons", image(1));
    handles.atlas.emplace("combat_icons", layout(1));
    handles.images.emplace("icons", image(2));
    handles.atlas.emplace("icons", layout(2));

    auto plain =
        duskmere::assets::setup::renderable_image_node(Renderable{Renderable::Image{"icons"}}, handles);
    EXPECT_EQ(plain.image, image(2));
    EXPECT_FALSE(plain.texture_atlas);
    // The cell index is passed on unchanged. Only a handle stands behind the layout here, so there
    // is no cell count that 431 could be checked against.
    auto cell = duskmere::assets::setup::renderable_image_node(
        Renderable{Renderable::ImageAtlas{"icons", "icons", 431}}, handles);
    EXPECT_EQ(cell.image, image(2));
    ASSERT_TRUE(cell.texture_atlas);
    EXPECT_EQ(cell.texture_atlas->layout, layout(2));
    EXPECT_EQ(cell.texture_atlas->index, 431u);

    // The sink has to exist before the lookups run, or the error they log would be missed by the
    // last check.
    engine::log::CaptureSink logs;
    // In order: no icon at all, an icon holding nothing, an unknown image, an unknown image with a
    // known atlas, and a known image with an unknown atlas.
    const std::optional<Renderable> fallbacks[] = {
        std::nullopt,
        Renderable{},
        Renderable{Renderable::Image{"never_registered"}},
        Renderable{Renderable::ImageAtlas{"never_registered", "icons", 5}},
        // A data file naming an unknown atlas must not stop the game.
        Renderable{Renderable::ImageAtlas{"icons", "no_such_atlas", 5}},
    };
    // The fallback replaces image, layout and index together. In the last two cases the requested
    // index 5 must turn into 0, and the last one must not keep the known image beside the fallback
    // layout.
    for (const auto& icon : fallbacks) {
        auto node = duskmere::assets::setup::renderable_image_node(icon, handles);
        EXPECT_EQ(node.image, image(1));
        ASSERT_TRUE(node.texture_atlas);
        EXPECT_EQ(node.texture_atlas->layout, layout(1));
        EXPECT_EQ(node.texture_atlas->index, 0u);
    }
    // The log names the missing key, so a wrong icon on screen can be traced to its data file.
    EXPECT_TRUE(logs.contains(engine::log::Level::Error, "no_such_atlas"));
}

} // namespace components_test
