// Run-time type descriptions of the shell's own types, as the registry sees them.
#include "engine/reflect/dynamic.hpp"
#include "engine/reflect/reflect.hpp"
#include "engine/reflect/registry.hpp"
#include "src/actors/controls.hpp"
#include "src/actors/faction.hpp"
#include "src/app.hpp"
#include "src/system/defer.hpp"
#include "src/system/state.hpp"

#include <gtest/gtest.h>

namespace r = engine::reflect;
using namespace duskmere;

namespace shell_reflect_test {

// Checks the reflection data of the game's enums and resources in two ways: that the assembled
// app's registry finds them by full type path, and that enum values convert to and from variant
// names. The conversion test needs no app, since it calls the reflection functions directly on
// values.
TEST(ShellReflection, TypesAreRegisteredUnderTheirPaths) {
    EngineDefaults d;
    d.headless = true;
    auto app = build_app(std::move(d));
    const auto& registry = app.world().resource<r::TypeRegistry>();
    for (std::string_view path : {"duskmere::actors::controls::AdventureAction", "duskmere::actors::controls::CombatAction",
                                  "duskmere::actors::faction::Faction", "duskmere::system::state::GameState",
                                  "duskmere::system::defer::DeferredEvents"})
        EXPECT_NE(registry.get_with_type_path(path), nullptr) << path;
}

TEST(ShellReflection, EnumsConvertByVariantNameAndRefuseUnknownOnes) {
    EXPECT_EQ(r::debug_text(system::state::GameState::LevelTransition), "LevelTransition");
    EXPECT_EQ(r::from_reflect<actors::controls::AdventureAction>(r::as_ref(r::DynamicEnum("OpenInventory", 0))),
              actors::controls::AdventureAction::OpenInventory);
    // Cancel belongs to CombatAction. The index is 0 here and in the accepted OpenInventory case
    // alike, so the name decides the outcome.
    EXPECT_FALSE(r::from_reflect<actors::controls::AdventureAction>(r::as_ref(r::DynamicEnum("Cancel", 0))).has_value());

    auto faction = actors::faction::Faction::Enemy;
    auto res = r::try_apply(r::as_mut(faction), r::as_ref(r::DynamicEnum("Neutral", 0)));
    // Must stop the test here, because error() may only be read when the result holds no value.
    ASSERT_FALSE(res.has_value());
    EXPECT_NE(res.error().message().find("Neutral"), std::string::npos);
    EXPECT_EQ(faction, actors::faction::Faction::Enemy);
    // A bare integer is refused as a source for an enum.
    EXPECT_FALSE(r::try_apply(r::as_mut(faction), r::as_ref(std::int32_t{1})).has_value());
}

} // namespace shell_reflect_test
